#include "PluginProcessor.h"
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new PelmoraAudioProcessor(); }
#include "PluginEditor.h"
juce::AudioProcessorEditor* PelmoraAudioProcessor::createEditor() { return new WrappedPelmoraAudioProcessorEditor (*this); }
