/*
 * Drives the processor the way a host does and checks what the host sees: names, buses, accepted
 * layouts, latency per sample rate, and the audio coming out of processBlock and
 * processBlockBypassed. Tests reach into the processor's road to read the rate factor, the tempo,
 * the LFO rate target and phase, and the level smoothers, and use RoadProbe to read the road's
 * last chunk. MockPlayHead feeds a chosen transport position, and ScopedAllocationCounter wraps
 * single calls to show that block processing allocates nothing. Each test builds its own processor
 * and calls prepareToPlay before processing.
 */
#include "AllocationCounter.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "RoadProbe.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// Returns whatever position the test set; an empty Optional acts as a host that reports no
// position for the block.
struct MockPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

// Adds one bus per given channel set; an empty list leaves that side with no bus, and a default
// AudioChannelSet gives a disabled bus.
Layout makeLayout (std::initializer_list<juce::AudioChannelSet> inputs, std::initializer_list<juce::AudioChannelSet> outputs)
{
    Layout layout;
    for (const auto& set : inputs)
        layout.inputBuses.add (set);
    for (const auto& set : outputs)
        layout.outputBuses.add (set);
    return layout;
}

// Sets every sample of every channel to value, giving a constant input block.
void fill (juce::AudioBuffer<float>& buffer, float value)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, buffer.getNumSamples());
}

// A fresh empty MidiBuffer for each call, as the processor neither accepts nor produces MIDI.
void processOnce (PelmoraAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

TEST (Processor, ShellAnswersTheHost)
{
    PelmoraAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Pelmora - Vellumoro");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());

    // Exactly one input and one output bus, both stereo by default; later tests switch them to
    // mono with setBusesLayout.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    // The value tree's type and version are the tag and version attribute that saved state
    // carries.
    EXPECT_EQ (processor.parameters.state.getType().toString(), "Pelmora");
    EXPECT_EQ (processor.parameters.state.getProperty ("version").toString(), "1.1.0");

    // The editor polls the meters as plain floats.
    const float first = processor.meterValues[0];
    EXPECT_EQ (first, 0.0f);
}

TEST (Processor, AcceptsMatchingMonoOrStereoOnly)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto surround = juce::AudioChannelSet::create5point1();

    struct Case
    {
        const char* name;
        Layout layout;
        bool accepted;
    };

    // Only equal mono or stereo on both sides passes; mixed channel counts, surround, a missing
    // bus and a disabled bus are all refused.
    const Case cases[] = {
        {"stereo to stereo", makeLayout ({stereo}, {stereo}), true},
        {"mono to mono", makeLayout ({mono}, {mono}), true},
        {"mono to stereo", makeLayout ({mono}, {stereo}), false},
        {"stereo to mono", makeLayout ({stereo}, {mono}), false},
        {"5.1 to 5.1", makeLayout ({surround}, {surround}), false},
        {"no output bus", makeLayout ({stereo}, {}), false},
        {"no input bus", makeLayout ({}, {stereo}), false},
        {"disabled input", makeLayout ({juce::AudioChannelSet()}, {stereo}), false},
    };

    PelmoraAudioProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.accepted) << c.name;
}

TEST (Processor, RateFactorAndLatency)
{
    struct Case
    {
        double rate;
        int factor;
        int latency;
    };

    PelmoraAudioProcessor processor;
    // In each case the rate times the factor is at least 44100, e.g. 11025 × 4 = 44100 and 16000 ×
    // 3 = 48000, while 44100 Hz and up run at factor 1; the reported latency also changes with the
    // rate, down to 0 at 88200 Hz and above.
    for (auto c : {Case{22050.0, 2, 2}, Case{32000.0, 2, 2}, Case{16000.0, 3, 2}, Case{11025.0, 4, 1}, Case{8000.0, 6, 1}, Case{44100.0, 1, 4}, Case{48000.0, 1, 4}, Case{88200.0, 1, 0}, Case{96000.0, 1, 0}})
    {
        processor.prepareToPlay (c.rate, 512);
        EXPECT_EQ (processor.road.processingRateFactor, c.factor) << c.rate;
        EXPECT_EQ (processor.getLatencySamples(), c.latency) << c.rate;
    }
}

TEST (Processor, UnsupportedRateIsSilentAndRecovers)
{
    PelmoraAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    ASSERT_EQ (processor.getLatencySamples(), 4);

    juce::AudioBuffer<float> buffer (2, 512);
    // Zero, negative, NaN and a far too low rate each count as unsupported: no latency is reported
    // and a constant 0.5 input comes out as silence.
    for (double rate : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 20.0})
    {
        processor.prepareToPlay (rate, 512);
        EXPECT_EQ (processor.getLatencySamples(), 0) << rate;
        fill (buffer, 0.5f);
        processOnce (processor, buffer);
        EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f) << rate;
    }

    // A valid rate afterwards brings back the latency and, within 20 blocks, audible output.
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 4);
    for (int block = 0; block < 20; ++block)
    {
        fill (buffer, 0.5f);
        processOnce (processor, buffer);
    }
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);
}

//==============================================================================
TEST (ProcessorBlock, NoAllocationOnTheAudioThread)
{
    PelmoraAudioProcessor processor;
    MockPlayHead playHead;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (128.0);
    info.setIsPlaying (true);
    info.setPpqPosition (3.5);
    playHead.position = info;
    processor.setPlayHead (&playHead);

    processor.prepareToPlay (44100.0, 2048);
    juce::AudioBuffer<float> buffer (2, 2048);
    fill (buffer, 0.25f);
    // The warm-up block runs before any counter exists, so only later blocks are counted.
    processOnce (processor, buffer); // warm-up

    const char* switches[] = {"LFOSync", "RNDSync", "RNDBounce", "ENVFlip", "RNDWave"};
    for (int round = 0; round < 6; ++round)
    {
        // Parameter changes come from the message thread, outside the count.
        for (const auto* id : switches)
            processor.parameters.getParameter (id)->setValueNotifyingHost (round % 2 ? 1.0f : 0.0f);
        // TONEStages steps 0, 0.2, ... 1.0 across the six rounds, so layout changes land in
        // counted blocks while the switches flip each round.
        processor.parameters.getParameter ("TONEStages")->setValueNotifyingHost ((float) round / 5.0f);
        // Dropping the position in one round puts the path with no transport inside a counted
        // block as well.
        if (round == 3)
            playHead.position = {};

        // Block lengths 2048, 1748, 1448, 1148, 0 and 548 cover shrinking and empty blocks within
        // the 2048 prepared maximum.
        const int samples = round == 4 ? 0 : 2048 - 300 * round;
        // This buffer refers to the existing channel data with a shorter length, so every round
        // reuses the same samples.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, samples);
        pelmora::testing::ScopedAllocationCounter counter;
        processOnce (processor, block);
        EXPECT_EQ (counter.count(), 0) << "round " << round;
    }

    // The play head is detached before the local MockPlayHead goes out of scope.
    processor.setPlayHead (nullptr);
}

TEST (ProcessorBlock, PlayHeadReachesTheRoad)
{
    PelmoraAudioProcessor processor;
    MockPlayHead playHead;
    processor.setPlayHead (&playHead);
    // With LFOSync on, the LFO rate target is derived from the host tempo.
    processor.parameters.getParameter ("LFOSync")->setValueNotifyingHost (1.0f);
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);

    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (150.0);
    info.setIsPlaying (true);
    info.setPpqPosition (-1.25); // "1/2": half a cycle per quarter note
    playHead.position = info;
    processOnce (processor, buffer);
    EXPECT_EQ (processor.road.lastTempo, 150.0f);
    // At 150 BPM there are 2.5 quarter notes a second, and the default "1/2" division gives 0.5
    // cycles each, so the target is 1.25.
    EXPECT_NEAR (processor.road.lfoGenerator.left.rateSmoother.target, 1.25f, 1e-5f);
    // The phase follows the song position: −1.25 quarters × 0.5 cycles = −0.625 cycles, which
    // wraps into 0..1 as 0.375.
    EXPECT_NEAR (processor.road.lfoGenerator.left.phaseBuffer[0], 0.375f, 1e-3f);

    // A host that gives no position keeps the last tempo.
    playHead.position = {};
    processOnce (processor, buffer);
    EXPECT_EQ (processor.road.lastTempo, 150.0f);

    // A broken tempo counts as none.
    info.setBpm (std::numeric_limits<double>::quiet_NaN());
    playHead.position = info;
    processOnce (processor, buffer);
    // A NaN tempo resets lastTempo to 0 instead of keeping 150.
    EXPECT_EQ (processor.road.lastTempo, 0.0f);

    processor.setPlayHead (nullptr);
    processOnce (processor, buffer);
    // With no play head at all, the tempo-synced rate target drops to 0.
    EXPECT_EQ (processor.road.lfoGenerator.left.rateSmoother.target, 0.0f);
}

TEST (ProcessorBlock, MonoLayoutProcessesOneChannel)
{
    PelmoraAudioProcessor processor;
    const auto mono = juce::AudioChannelSet::mono();
    ASSERT_TRUE (processor.setBusesLayout (makeLayout ({mono}, {mono})));
    ASSERT_EQ (processor.getTotalNumInputChannels(), 1);
    processor.prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> buffer (1, 512);
    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.5f * std::sin (0.05f * (float) (block * 512 + i)));
        processOnce (processor, buffer);
    }
    EXPECT_GT (buffer.getMagnitude (0, 0, 512), 0.01f);
    // The road's second channel must stay all zero over the first 1024 samples of its last chunk,
    // so the mono layout never feeds it.
    for (int k = 0; k < 1024; ++k)
        ASSERT_EQ (pelmora::RoadProbe::lastChunk (processor.road).channels[1][(size_t) k], 0.0f);
}

TEST (ProcessorBlock, NonFiniteInputLeavesTheOutputFinite)
{
    PelmoraAudioProcessor processor;
    processor.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);

    for (int block = 0; block < 30; ++block)
    {
        fill (buffer, 0.3f);
        // Every third block carries a NaN on the left and a negative infinity on the right; all
        // output must still be finite, and audible at the end.
        if (block % 3 == 0)
        {
            buffer.setSample (0, 17, std::numeric_limits<float>::quiet_NaN());
            buffer.setSample (1, 200, -std::numeric_limits<float>::infinity());
        }
        processOnce (processor, buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << block;
    }
    EXPECT_GT (buffer.getMagnitude (0, 256), 0.0f);
}

TEST (ProcessorBlock, LevelsFadeInOnceAfterConstruction)
{
    PelmoraAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);

    fill (buffer, 0.5f);
    processOnce (processor, buffer);
    // Right after construction, the first samples of the first block are near silent.
    EXPECT_LT (buffer.getMagnitude (0, 8), 1e-4f); // both gains start from 0

    for (int block = 0; block < 200; ++block)
    {
        fill (buffer, 0.5f);
        processOnce (processor, buffer);
    }

    // A second prepareToPlay after the fade has settled keeps both smoothers at 1.0 instead of
    // fading in again, and the next block's output ramp starts at 1.0.
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.road.inputLevelSmoother.current, 1.0f);
    EXPECT_EQ (processor.road.outputLevelSmoother.current, 1.0f);
    fill (buffer, 0.5f);
    processOnce (processor, buffer);
    EXPECT_EQ (processor.road.outputLevelSmoother.ramp[0], 1.0f);
}

TEST (ProcessorBlock, BypassDelaysTheInputByTheLatency)
{
    // Blocks alternate between processed and bypassed, some shorter than
    // the delay, so the bypassed output leans on input that came in through
    // either road. Each switch fades over 5 ms; once that is over, the
    // bypassed output is the input delayed by exactly the latency.
    struct Block
    {
        int samples;
        bool bypassed;
    };

    const Block blocks[] = {{300, false}, {257, true}, {3, true}, {0, true}, {1, false}, {2, true}, {64, false}, {2, false}, {517, true}, {100, false}, {1, true}, {700, true}};

    struct Case
    {
        double rate;
        bool mono;
    };

    // Rates from 8000 to 96000 Hz give different latencies, down to 0 at 96000, and one mono case
    // covers a single channel.
    for (const auto& c : {Case{8000.0, false}, Case{16000.0, false}, Case{22050.0, false}, Case{48000.0, false}, Case{48000.0, true}, Case{96000.0, false}})
    {
        SCOPED_TRACE (juce::String (c.rate) + (c.mono ? " mono" : " stereo"));
        PelmoraAudioProcessor processor;
        const auto set = c.mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        ASSERT_TRUE (processor.setBusesLayout (makeLayout ({set}, {set})));
        processor.prepareToPlay (c.rate, 1024);
        const int latency = processor.getLatencySamples();
        // The switch fade in samples, e.g. 0.005 × 48000 = 240 and 0.005 × 8000 = 40.
        const int fadeLength = juce::roundToInt (0.005 * c.rate);
        const int channels = set.size();

        int total = 0;
        for (const auto& block : blocks)
            total += block.samples;

        juce::AudioBuffer<float> input (channels, total);
        // The fixed seed gives the same noise input in every case.
        juce::Random random (7);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < total; ++i)
                input.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        int start = 0;
        int checked = 0;
        // Samples since the last switch to bypass, while bypassed.
        int bypassedFor = 0;
        bool wasBypassed = false;
        for (const auto& block : blocks)
        {
            SCOPED_TRACE (start);
            juce::AudioBuffer<float> buffer (channels, block.samples);
            for (int ch = 0; ch < channels; ++ch)
                buffer.copyFrom (ch, 0, input, ch, start, block.samples);

            juce::MidiBuffer midi;
            {
                pelmora::testing::ScopedAllocationCounter counter;
                if (block.bypassed)
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);
                // Both processing paths must allocate nothing, the bypassed one included.
                EXPECT_EQ (counter.count(), 0);
            }

            if (block.bypassed)
            {
                // The count restarts only when bypass begins, so it keeps running across
                // consecutive bypassed blocks, the empty one included.
                if (! wasBypassed)
                    bypassedFor = 0;

                int mismatches = 0;
                for (int i = 0; i < block.samples; ++i, ++bypassedFor)
                {
                    // bypassedFor still advances for skipped samples, so comparison starts
                    // fadeLength samples after the switch even when that falls in a later block.
                    if (bypassedFor < fadeLength)
                        continue;

                    for (int ch = 0; ch < channels; ++ch)
                    {
                        const int from = start + i - latency;
                        // Before any input has passed through the delay, the expected output is
                        // silence, e.g. with a latency of 4 the first four samples expect 0.
                        const float expected = from >= 0 ? input.getSample (ch, from) : 0.0f;
                        // The comparison is exact, so the bypass path must pass samples through
                        // unchanged apart from the delay.
                        mismatches += buffer.getSample (ch, i) != expected ? 1 : 0;
                        ++checked;
                    }
                }
                EXPECT_EQ (mismatches, 0);
            }

            wasBypassed = block.bypassed;
            start += block.samples;
        }

        // At least one sample must have got past a fade, otherwise the case would have compared
        // nothing.
        EXPECT_GT (checked, 0);
    }
}

} // namespace
