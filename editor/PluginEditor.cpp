#include "PluginEditor.h"

#include "PluginProcessor.h"

WrappedPelmoraAudioProcessorEditor::WrappedPelmoraAudioProcessorEditor (PelmoraAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    setSize (1024, 432);
}
