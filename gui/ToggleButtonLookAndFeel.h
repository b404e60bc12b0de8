#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nubrak::gui
{
/** Draws a toggle button as a two-position switch: a disc and a ring of the
    button's height at its two ends, the disc on the right when on. Pressing
    draws both towards the middle; hovering covers the switch with a faint
    white capsule.
*/
class ToggleButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ToggleButtonLookAndFeel();
    ~ToggleButtonLookAndFeel() override;

    void drawTickBox (juce::Graphics& g,
                      juce::Component& component,
                      float x,
                      float y,
                      float w,
                      float h,
                      bool ticked,
                      bool isEnabled,
                      bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) final;

    /** Where the two circles of a switch go. `ring` is the ellipse the ring is
        stroked along (its square inset by half the line thickness).
    */
    struct Shapes
    {
        juce::Rectangle<float> disc;
        juce::Rectangle<float> ring;
    };

    Shapes computeShapes (int width, int height, bool ticked, bool pressed) const;

    /** The hover capsule: two end circles joined by a rectangle. */
    static juce::Path createHoverCapsule (int width, int height);

    /** Draws the switch for an explicit mouse state; drawTickBox() calls it
        with the component's live mouse state.
    */
    void drawSwitch (juce::Graphics& g, int width, int height, bool ticked, bool pressed, bool hovered);

    juce::Colour colour;
    float lineThickness = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleButtonLookAndFeel)
};
} // namespace nubrak::gui
