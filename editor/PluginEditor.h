#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "PelmoraComponent.h"

class PelmoraAudioProcessor;

/** The window the host shows. It holds the fixed-size content, scales it
    uniformly to the window's width and keeps that scale in a small settings
    file, so the window reopens at the size the user left it.
*/
class WrappedPelmoraAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    static constexpr int baseWidth = 1024;
    static constexpr int baseHeight = 432;

    explicit WrappedPelmoraAudioProcessorEditor (PelmoraAudioProcessor& processor);

    /** Opens the window with settings kept wherever `settingsOptions` say.
        The product always uses makeSettingsOptions(); tests pass options that
        point into their own folders, so they never touch a real settings file.
    */
    WrappedPelmoraAudioProcessorEditor (PelmoraAudioProcessor& processor,
                                        const juce::PropertiesFile::Options& settingsOptions);

    ~WrappedPelmoraAudioProcessorEditor() override;

    void resized() final;

    /** The settings file shared by every instance of the plug-in. */
    static juce::PropertiesFile::Options makeSettingsOptions();

    /** Turns the stored text into a scale the window can take, so that a
        hand-edited or damaged file cannot open a 0 × 0 or an oversized window:
        a text that is not a finite number reads as 1.0, and a number outside
        0.5 … 1.0 is clamped into it.
    */
    static double scaleFromStoredText (const juce::String& storedText);

private:
    friend struct PelmoraEditorTestAccess;

    PelmoraComponent content;
    juce::ApplicationProperties settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WrappedPelmoraAudioProcessorEditor)
};
