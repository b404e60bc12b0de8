#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nubrak::gui
{
/** Draws a linear slider as an outlined vertical capsule crossed at 35 % of
    its height, with a round thumb inside and a faint white capsule over the
    whole slider while hovered or dragged. Always vertical, whatever the style.
*/
class SliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SliderLookAndFeel();
    ~SliderLookAndFeel() override;

    void drawLinearSlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPos,
                           float minSliderPos,
                           float maxSliderPos,
                           juce::Slider::SliderStyle style,
                           juce::Slider& slider) final;

    int getSliderThumbRadius (juce::Slider& slider) final;

    /** Draws the slider for an explicit highlight state; drawLinearSlider()
        calls it with the slider's live mouse state.
    */
    void drawSlider (juce::Graphics& g,
                     int x,
                     int width,
                     float sliderPos,
                     float maxSliderPos,
                     juce::Slider& slider,
                     bool highlighted);

    int lineThickness = 1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderLookAndFeel)
};
} // namespace nubrak::gui
