#pragma once

#include "Fonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nubrak::gui
{
/** Draws a rotary slider as a vector knob face turned by the slider's value,
    with a faint white disc over it while hovered or dragged.

    One instance, and so one face image, serves every knob of that face: each
    paint sets the image's rotation anew before drawing it.
*/
class DrawableKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    DrawableKnobLookAndFeel();
    ~DrawableKnobLookAndFeel() override;

    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosProportional,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider& slider) final;

    juce::Font getSliderPopupFont (juce::Slider&) final;
    int getSliderPopupPlacement (juce::Slider&) final;

    /** Draws one knob of the given size for an explicit highlight state;
        drawRotarySlider() calls it with the slider's live mouse state.
    */
    void drawKnob (juce::Graphics& g, float width, float height, float sliderPosProportional, bool highlighted);

    std::unique_ptr<juce::Drawable> knobImage;
    float angleOffset = juce::MathConstants<float>::pi * 0.75f;
    float angleRange = juce::MathConstants<float>::pi * 1.5f;
    juce::Font popupFont = makeFont (14.0f);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawableKnobLookAndFeel)
};
} // namespace nubrak::gui
