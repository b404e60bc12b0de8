// The whole plug-in as a host drives it: PelmoraAudioProcessor::processBlock
// on stereo blocks of 512 samples at the four rates the road treats
// differently (22.05 kHz runs at twice the rate, 44.1 and 48 kHz oversample the
// chains, 96 kHz does not), with the defaults and with the heaviest setting.
// Reports frame_time: CPU time per stereo frame at the host rate.
#include "Parameters.h"
#include "PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace
{
constexpr int blockSize = 512;

using Settings = std::vector<std::pair<const char*, float>>; // ID, plain value

const Settings defaults{};

// "8 :2 + 4 + 6 + 8" (eight stages, four taps), feedback k = 0.9, stretch,
// tempo-synced LFO, deep modulation, envelope at full sensitivity and the
// resonant random lowpass.
const Settings heavy{
    {pelmora::ParameterIDs::toneStages, 15.0f},
    {pelmora::ParameterIDs::mainFeedback, 0.95f},
    {pelmora::ParameterIDs::toneStretch, 0.5f},
    {pelmora::ParameterIDs::lfoSync, 1.0f},
    {pelmora::ParameterIDs::modLfo, 0.9f},
    {pelmora::ParameterIDs::modRnd, 0.9f},
    {pelmora::ParameterIDs::envSensitivity, 1.0f},
    {pelmora::ParameterIDs::rndBounce, 1.0f},
};

// A DAW's transport: 120 bpm, playing, moving on by one block per call, so the
// synced LFO runs as it would in a session.
class PlayingTransport final : public juce::AudioPlayHead
{
public:
    explicit PlayingTransport (double sampleRateIn)
        : sampleRate (sampleRateIn)
    {
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo position;
        position.setBpm (120.0);
        position.setIsPlaying (true);
        position.setTimeInSamples (samples);
        position.setPpqPosition ((double) samples / sampleRate * 2.0);
        samples += blockSize;
        return position;
    }

private:
    double sampleRate;
    mutable juce::int64 samples = 0;
};

void processBlock (benchmark::State& state, const Settings& settings)
{
    const juce::ScopedJuceInitialiser_GUI juceLifetime; // the parameter tree needs a message manager
    const double sampleRate = (double) state.range (0);

    PelmoraAudioProcessor processor;

    for (const auto& [id, plainValue] : settings)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    PlayingTransport transport (sampleRate);
    processor.setPlayHead (&transport);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // One second of noise, fed block after block, so the envelope and the
    // chains see a steady programme rather than one repeated block.
    juce::AudioBuffer<float> programme (2, (int) sampleRate);
    juce::Random random (1);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < programme.getNumSamples(); ++i)
            programme.setSample (ch, i, 0.25f * (random.nextFloat() * 2.0f - 1.0f));

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    const auto nextBlock = [&]
    {
        if (position + blockSize > programme.getNumSamples())
            position = 0;

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, programme, ch, position, blockSize);

        position += blockSize;
        processor.processBlock (block, midi);
    };

    // Let the smoothed values reach the setting before timing.
    for (int i = 0; i < (int) sampleRate / blockSize; ++i)
        nextBlock();

    for (auto _ : state)
    {
        nextBlock();
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    // Frames per second of CPU time, inverted: the time per stereo frame,
    // printed with its SI prefix (e.g. "290n" for 290 ns).
    state.counters["frame_time"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    processor.setPlayHead (nullptr);
}

void BM_ProcessBlockDefaults (benchmark::State& state) { processBlock (state, defaults); }
void BM_ProcessBlockHeavy (benchmark::State& state) { processBlock (state, heavy); }

BENCHMARK (BM_ProcessBlockDefaults)->Arg (22050)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessBlockHeavy)->Arg (22050)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);

} // namespace
