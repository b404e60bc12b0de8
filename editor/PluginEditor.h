#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class PelmoraAudioProcessor;

// Placeholder window until the editor lands.
class WrappedPelmoraAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit WrappedPelmoraAudioProcessorEditor (PelmoraAudioProcessor& processor);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WrappedPelmoraAudioProcessorEditor)
};
