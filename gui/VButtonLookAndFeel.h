#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nubrak::gui
{
/** Draws a button as one chevron pointing up or down. Pressing pulls it in
    from every edge; hovering lays a faint white copy of the stroke over it.
*/
class VButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit VButtonLookAndFeel (bool pointsUp);
    ~VButtonLookAndFeel() override;

    void drawButtonBackground (juce::Graphics& g,
                               juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) final;

    /** The open three-point chevron for a button of the given size. */
    juce::Path createChevron (float width, float height, bool pressed) const;

    /** Draws the chevron for an explicit mouse state; drawButtonBackground()
        calls it with the button's live mouse state.
    */
    void drawChevron (juce::Graphics& g, float width, float height, bool pressed, bool hovered);

    bool pointsUp;
    float lineThickness = 4.0f;
    juce::Colour colour;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VButtonLookAndFeel)
};
} // namespace nubrak::gui
