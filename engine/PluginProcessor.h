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
    // The input, delayed by the reported latency; see the bypass members.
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

    // Bypass. While bypassed, the output is the input delayed by the reported
    // latency, so a host's latency compensation stays right; the road stays
    // idle and costs nothing. Each switch crossfades between that delayed
    // input and the processed signal over bypassFadeSeconds, and a road that
    // had gone idle restarts its audio path from rest, so nothing of the
    // signal from before the bypass comes back.
    static constexpr double bypassFadeSeconds = 0.005;
    // 5 ms at 768 kHz, the highest rate the road runs at, is 3840 samples.
    static constexpr int maxBypassFadeLength = 4096;

    // The last input samples of each channel, processed or bypassed: the
    // delay reads them, so every input sample comes out once whichever way
    // the host switches. Four is the largest latency the road reports.
    static constexpr int bypassHistoryLength = 4;
    std::array<std::array<float, bypassHistoryLength>, 2> bypassHistory{};
    int bypassHistoryPosition = 0;

    // How far the output is processed: 0 bypassed, bypassFadeLength fully
    // processed, in between while a switch fades.
    int bypassFadeLength = 1;
    int wetPosition = 0;
    // Until the first block after prepareToPlay, which takes its side
    // without a fade.
    bool bypassSideKnown = false;
    // The delayed input over the faded part of a block.
    std::array<std::array<float, maxBypassFadeLength>, 2> fadeDry{};

    using ChannelPointers = std::array<float*, 2>;

    void process (juce::AudioBuffer<float>& buffer, bool bypassed);
    void runRoad (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    // The channels the road and the bypass take; null past numChannels.
    static ChannelPointers channelPointers (juce::AudioBuffer<float>& buffer, int numChannels);
    // Replaces each channel's samples with the input delayed by the latency;
    // a null channel feeds the history silence.
    void delayThroughHistory (const ChannelPointers& channels, int numSamples) noexcept;
    // Feeds the history without changing the samples.
    void recordBypassHistory (const ChannelPointers& channels, int numSamples) noexcept;

    // Clears the output channels that have no input; returns how many
    // channels (at most two) the road and the bypass take in place.
    int clearSurplusOutputs (juce::AudioBuffer<float>& buffer) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelmoraAudioProcessor)
};
