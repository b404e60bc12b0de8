#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

#include "DrawableKnobLookAndFeel.h"
#include "InfoPanel.h"
#include "InfoPanelLookAndFeel.h"
#include "LogoButtonLookAndFeel.h"
#include "MeterLED.h"
#include "PelmoraHiddenPanel.h"
#include "VButtonLookAndFeel.h"

class PelmoraAudioProcessor;

/** Everything the editor shows, laid out on a fixed 1024 × 432 canvas that the
    window scales: the sixteen knobs, the four meters, the chevron button with
    its hidden panel and the logo button with its information overlay.

    Member order is load-bearing: each look-and-feel is declared before the
    controls that use it, each attachment after the knob it binds, the hidden
    panel after the knobs it refers to, and the overlay last, so it lies above
    every other child and everything is destroyed before what it uses.
*/
class PelmoraComponent final : public juce::Component,
                               public juce::Timer
{
public:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    explicit PelmoraComponent (PelmoraAudioProcessor& processor);
    ~PelmoraComponent() override;

    void paint (juce::Graphics& g) final;
    void resized() final;
    void timerCallback() final;

    // Shown on the overlay.
    static constexpr const char* webAddress = "https://nubrak.invalid";
    static constexpr const char* emailAddress = "info@nubrak.invalid";
    static constexpr const char* buildIdentifier = "2effb0f";

private:
    friend struct PelmoraEditorTestAccess;

    struct KnobEntry
    {
        juce::Slider& knob;
        std::unique_ptr<SliderAttachment>& attachment;
        const char* parameterID;
        juce::Rectangle<int> bounds;
        bool big;
    };

    /** The sixteen knobs in declaration order, which is also their child order. */
    std::array<KnobEntry, 16> knobTable();

    void setUpKnob (juce::Slider& knob, juce::LookAndFeel& look);

    PelmoraAudioProcessor& processor;

    juce::Colour beige{0xffe2c8a0};
    juce::Colour darkGrey{0xff323232};
    juce::Colour coral{0xffff4a51};

    nubrak::gui::DrawableKnobLookAndFeel knobLookAndFeel;
    nubrak::gui::DrawableKnobLookAndFeel bigKnobLookAndFeel;
    nubrak::gui::VButtonLookAndFeel vButtonLookAndFeel{true};
    nubrak::gui::LogoButtonLookAndFeel logoButtonLookAndFeel;

    juce::TextButton vButton;
    juce::TextButton logoButton;

    juce::Slider lfoSpeedKnob;
    juce::Slider lfoSyncSpeedKnob;
    juce::Slider lfoShapeKnob;
    juce::Slider lfoWidthKnob;
    juce::Slider rndSpeedKnob;
    juce::Slider rndSyncSpeedKnob;
    juce::Slider rndShapeKnob;
    juce::Slider rndEnvToKnob;
    juce::Slider envSpeedKnob;
    juce::Slider envSensitivityKnob;
    juce::Slider tonePolarimixKnob;
    juce::Slider toneStagesKnob;
    juce::Slider modLfoKnob;
    juce::Slider modRndKnob;
    juce::Slider mainFrequencyKnob;
    juce::Slider mainFeedbackKnob;

    std::unique_ptr<SliderAttachment> lfoSpeedAttachment;
    std::unique_ptr<SliderAttachment> lfoSyncSpeedAttachment;
    std::unique_ptr<SliderAttachment> lfoShapeAttachment;
    std::unique_ptr<SliderAttachment> lfoWidthAttachment;
    std::unique_ptr<SliderAttachment> rndSpeedAttachment;
    std::unique_ptr<SliderAttachment> rndSyncSpeedAttachment;
    std::unique_ptr<SliderAttachment> rndShapeAttachment;
    std::unique_ptr<SliderAttachment> rndEnvToAttachment;
    std::unique_ptr<SliderAttachment> envSpeedAttachment;
    std::unique_ptr<SliderAttachment> envSensitivityAttachment;
    std::unique_ptr<SliderAttachment> tonePolarimixAttachment;
    std::unique_ptr<SliderAttachment> toneStagesAttachment;
    std::unique_ptr<SliderAttachment> modLfoAttachment;
    std::unique_ptr<SliderAttachment> modRndAttachment;
    std::unique_ptr<SliderAttachment> mainFrequencyAttachment;
    std::unique_ptr<SliderAttachment> mainFeedbackAttachment;

    std::unique_ptr<juce::Drawable> background;

    nubrak::gui::MeterLED lfoMeter;
    nubrak::gui::MeterLED rndMeter;
    nubrak::gui::MeterLED envMeter;
    nubrak::gui::MeterLED inputMeter;

    PelmoraHiddenPanel hiddenPanel;

    nubrak::gui::InfoPanelLookAndFeel infoPanelLookAndFeel;
    nubrak::gui::InfoPanel infoPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelmoraComponent)
};
