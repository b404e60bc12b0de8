/*
 * Draws a JUCE linear slider as a vertical capsule outline with a crossbar and a round thumb.
 * drawLinearSlider() passes the slider's live mouse state to drawSlider(), which takes all
 * geometry from the slider's size and lineThickness; getSliderThumbRadius() sets the thumb's size.
 */
#include "SliderLookAndFeel.h"

namespace nubrak::gui
{
SliderLookAndFeel::SliderLookAndFeel() = default;
SliderLookAndFeel::~SliderLookAndFeel() = default;

// Half the width, truncated, less one line: a 20-pixel-wide slider with lineThickness 1 gets
// radius 9.
int SliderLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    // JUCE also insets the slider's travel by this radius at both ends.
    return (int) ((float) slider.getWidth() * 0.5f) - lineThickness;
}

void SliderLookAndFeel::drawLinearSlider (juce::Graphics& g,
                                          int x,
                                          int /*y*/,
                                          int width,
                                          int /*height*/,
                                          float sliderPos,
                                          float /*minSliderPos*/,
                                          float maxSliderPos,
                                          juce::Slider::SliderStyle /*style*/,
                                          juce::Slider& slider)
{
    const auto highlighted = slider.isMouseOver (false) || slider.isMouseButtonDown (false);
    drawSlider (g, x, width, sliderPos, maxSliderPos, slider, highlighted);
}

void SliderLookAndFeel::drawSlider (juce::Graphics& g,
                                    int x,
                                    int width,
                                    float sliderPos,
                                    float maxSliderPos,
                                    juce::Slider& slider,
                                    bool highlighted)
{
    using juce::MathConstants;

    const auto W = (float) slider.getWidth();
    const auto H = (float) slider.getHeight();
    const auto t = (float) lineThickness;
    // Halved in integers before the cast, so a 21-pixel-wide slider gets c = 10.
    const auto c = (float) (slider.getWidth() / 2);
    // The arc follows the middle of the stroke: with c = 10 and t = 1, r = 9.5 puts its outer edge
    // on the slider's side.
    const auto r = c - t * 0.5f;
    const auto R = (float) getSliderThumbRadius (slider);

    g.setColour (slider.findColour (juce::Slider::trackColourId, false));

    juce::Path outline;
    outline.addCentredArc (c, c, r, r, MathConstants<float>::pi * 1.5f, MathConstants<float>::pi, 0.0f, true);

    // Side lines sit half a line in, so their strokes fill the outer t pixels, running between the
    // cap centres.
    g.drawLine (t * 0.5f, c, t * 0.5f, H - c, t);
    g.drawLine (W - t * 0.5f, c, W - t * 0.5f, H - c, t);
    g.drawLine (t * 0.5f, 0.35f * H, W - t * 0.5f, 0.35f * H, t);

    // A new sub-path, so the two caps are not joined by a straight segment before both are
    // stroked.
    outline.addCentredArc (c, H - c, r, r, MathConstants<float>::halfPi, MathConstants<float>::pi, 0.0f, true);
    g.strokePath (outline, juce::PathStrokeType (t));

    // The travel runs between the two cap centres. A slider without travel
    // (no height) or too narrow for a thumb simply shows no thumb.
    if (maxSliderPos > 0.0f && R > 0.0f)
    {
        const auto thumbX = (float) x + (float) width * 0.5f;
        // With H = 100, R = 9, t = 1 and a position ratio of 0.5, the centre lands at 44.5 + 1 +
        // 0.125 = 45.625.
        const auto thumbY = (H - R - 2.0f * t) * (sliderPos / maxSliderPos) + t + (t * 0.5f) * 0.25f;

        g.setColour (slider.findColour (juce::Slider::thumbColourId, false));
        g.fillEllipse (thumbX - R, thumbY - R, 2.0f * R, 2.0f * R);
    }

    if (highlighted)
    {
        juce::Path capsule;
        capsule.addEllipse (0.0f, 0.0f, W, W);
        capsule.addEllipse (0.0f, H - W, W, W);
        // The rectangle joins the two circles; jmax keeps its height at zero when H is less than
        // 2c.
        capsule.addRectangle (0.0f, c, W, juce::jmax (0.0f, H - 2.0f * c));

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        g.fillPath (capsule);
    }
}
} // namespace nubrak::gui
