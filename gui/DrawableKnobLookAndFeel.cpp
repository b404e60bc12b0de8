#include "DrawableKnobLookAndFeel.h"

namespace nubrak::gui
{
DrawableKnobLookAndFeel::DrawableKnobLookAndFeel() = default;
DrawableKnobLookAndFeel::~DrawableKnobLookAndFeel() = default;

void DrawableKnobLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                                int /*x*/,
                                                int /*y*/,
                                                int width,
                                                int height,
                                                float sliderPosProportional,
                                                float /*rotaryStartAngle*/,
                                                float /*rotaryEndAngle*/,
                                                juce::Slider& slider)
{
    // The knob's own angle law applies whatever rotary parameters the slider
    // carries, and the look follows the live mouse rather than JUCE's flags,
    // so the disc stays while a drag wanders off the knob.
    const auto highlighted = slider.isMouseOver (false) || slider.isMouseButtonDown (false);
    drawKnob (g, (float) width, (float) height, sliderPosProportional, highlighted);
}

void DrawableKnobLookAndFeel::drawKnob (juce::Graphics& g,
                                        float width,
                                        float height,
                                        float sliderPosProportional,
                                        bool highlighted)
{
    if (knobImage != nullptr)
    {
        const auto angle = sliderPosProportional * angleRange - angleOffset;

        // The image is shared by every knob of this face, so its rotation is
        // set afresh on each paint before it is drawn.
        knobImage->setTransform (juce::AffineTransform::rotation (angle, width * 0.5f, height * 0.5f));
        knobImage->draw (g, 1.0f);
    }

    if (highlighted)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        g.fillEllipse (0.0f, 0.0f, width, height);
    }
}

juce::Font DrawableKnobLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return popupFont;
}

int DrawableKnobLookAndFeel::getSliderPopupPlacement (juce::Slider&)
{
    // Beside the knob, never above or below it.
    return juce::BubbleComponent::left | juce::BubbleComponent::right;
}
} // namespace nubrak::gui
