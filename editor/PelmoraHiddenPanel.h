#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "DrawableKnobLookAndFeel.h"
#include "SliderLookAndFeel.h"
#include "ToggleButtonLookAndFeel.h"
#include "VButtonLookAndFeel.h"

/** The secondary panel that opens from the chevron button: the input and
    output levels, two small knobs and five switches. Its two sync switches
    also choose which knob of each rate pair the main canvas shows, so it holds
    references to those four knobs; their owner outlives the panel.
*/
class PelmoraHiddenPanel final : public juce::Component
{
public:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    PelmoraHiddenPanel (juce::AudioProcessorValueTreeState& parameters,
                        juce::Slider& lfoSpeedKnob,
                        juce::Slider& lfoSyncSpeedKnob,
                        juce::Slider& rndSpeedKnob,
                        juce::Slider& rndSyncSpeedKnob);
    ~PelmoraHiddenPanel() override;

    void paint (juce::Graphics& g) final;
    void resized() final;

    /** Shows the knob of each rate pair that the sync switches choose: the
        tempo-division knob while a section's sync switch is on, else the
        free-rate knob. The switch is read, not the parameter; its attachment
        keeps the two equal.
    */
    void showRateKnobsForSyncState();

private:
    friend struct PelmoraEditorTestAccess;

    void setUpPanelSlider (juce::Slider& slider,
                           juce::Slider::SliderStyle style,
                           juce::LookAndFeel& look,
                           float initialValue);
    void swapLfoRateKnobs();
    void swapRndRateKnobs();

    juce::Colour controlColour{0xffe2c8a0};
    std::unique_ptr<juce::Drawable> background;

    nubrak::gui::SliderLookAndFeel sliderLookAndFeel;
    nubrak::gui::ToggleButtonLookAndFeel toggleLookAndFeel;
    nubrak::gui::DrawableKnobLookAndFeel knobLookAndFeel;
    nubrak::gui::VButtonLookAndFeel closeButtonLookAndFeel{false};

    juce::TextButton closeButton;
    juce::Slider inputLevelSlider;
    juce::Slider outputLevelSlider;
    juce::Slider toneStretchKnob;
    juce::Slider rndWidthKnob;

    std::unique_ptr<SliderAttachment> inputLevelAttachment;
    std::unique_ptr<SliderAttachment> outputLevelAttachment;
    std::unique_ptr<SliderAttachment> toneStretchAttachment;
    std::unique_ptr<SliderAttachment> rndWidthAttachment;
    std::unique_ptr<ButtonAttachment> lfoSyncAttachment;
    std::unique_ptr<ButtonAttachment> rndSyncAttachment;
    std::unique_ptr<ButtonAttachment> rndBounceAttachment;
    std::unique_ptr<ButtonAttachment> envFlipAttachment;
    std::unique_ptr<ButtonAttachment> rndWaveAttachment;

    juce::AudioProcessorValueTreeState& parameters;

    juce::ToggleButton lfoSyncButton;
    juce::ToggleButton rndSyncButton;
    juce::ToggleButton rndBounceButton;
    juce::ToggleButton envFlipButton;
    juce::ToggleButton rndWaveButton;

    juce::Slider& lfoSpeedKnob;
    juce::Slider& lfoSyncSpeedKnob;
    juce::Slider& rndSpeedKnob;
    juce::Slider& rndSyncSpeedKnob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelmoraHiddenPanel)
};
