#pragma once

#include "BlockRoad.h"
#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The plug-in instance. It reads the parameter tree and the play head once
// per block and hands plain values to the audio road, which knows no JUCE.
class PelmoraAudioProcessor final : public juce::AudioProcessor
{
public:
    PelmoraAudioProcessor();
    ~PelmoraAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlock;
    // The input, delayed by the reported latency, so a host's latency
    // compensation stays right while the plug-in is bypassed.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState parameters;

    // LFO, random modulator, envelope, input level; unclamped. Written by the
    // audio thread at the end of every chunk, read by the editor's timer.
    pelmora::MeterValues meterValues{};

    // The audio road: smoothers, modulators, engines, stage tables, the
    // processing-rate factor and the last tempo.
    pelmora::BlockRoad road;

private:
    // The tree's value of every parameter, in table order, looked up once:
    // finding them by ID costs a string search each, every block.
    pelmora::ParameterValuePointers parameterValues{};

    // The last input samples of each channel, processed or bypassed: the
    // bypass delay reads them, so switching bypass in a running stream keeps
    // the timing. Four is the largest latency the road reports.
    static constexpr int bypassHistoryLength = 4;
    std::array<std::array<float, bypassHistoryLength>, 2> bypassHistory{};
    int bypassHistoryPosition = 0;

    void recordBypassHistory (const juce::AudioBuffer<float>& buffer, int numChannels) noexcept;

    // Clears the output channels that have no input; returns how many
    // channels (at most two) the road and the bypass take in place.
    int clearSurplusOutputs (juce::AudioBuffer<float>& buffer) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelmoraAudioProcessor)
};
