/*
 * Tests for the phase generator. A PhaseChannel advances its phase each sample by the smoothed
 * rate, plus an optional extra rate, times phaseStep. Once the phase is above 1 it subtracts 1 and
 * draws a new held value from std::rand, filling phaseBuffer and valueBuffer. StereoPhaseGenerator
 * prepares both channels, advances the left channel's whole block before the right one's, and adds
 * its width only to the right phase buffer. The render functions turn those buffers into a
 * triangle or into the held values spread by width. Tests that count draws reseed rand() with the
 * seed replayRand used, so expected values come from the same sequence.
 */
#include "PhaseGenerator.h"
#include "AllocationCounter.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

using pelmora::heldValueFromRand;
using pelmora::PhaseChannel;
using pelmora::renderWaveform;
using pelmora::renderWaveformBlock;
using pelmora::StereoPhaseGenerator;

namespace
{
// A channel whose per-sample phase step is exactly `step`: rate 1 Hz, snapped.
void setStep (PhaseChannel& channel, float step)
{
    // setTarget has to come before prepare: prepare snaps the smoother to its current target, as
    // PrepareSetsStepsAndKeepsPhases shows, so the rate is exactly 1 from the first sample.
    channel.rateSmoother.setTarget (1.0f);
    channel.rateSmoother.prepare (44100.0f);
    // Set after prepare, because prepare writes phaseStep as 1 / rate and would overwrite it; with
    // a rate of 1 the per-sample increment is then step itself.
    channel.phaseStep = step;
}

// Seeds rand() and records its next count values; callers reseed with the same seed afterwards so
// the code under test draws this very sequence, and entry k is the value of draw k + 1.
std::vector<int> replayRand (unsigned seed, int count)
{
    std::srand (seed);
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back (std::rand());
    return values;
}
} // namespace

TEST (PhaseGenerator, HeldValueFromRandSpansMinusOneToOne)
{
    // heldValueFromRand maps 0 .. RAND_MAX onto -1 .. 1 with 1 << 30 as the midpoint, which only
    // works when RAND_MAX is 2^31 - 1.
    static_assert (RAND_MAX == INT_MAX, "the modulators rely on a 31-bit rand()");

    struct Case
    {
        int r;
        float expected;
    };
    // Worked point: 1 << 29 is a quarter of the range, so it lands a quarter of the way from -1 to
    // 1, at -0.5.
    for (auto c : {Case{0, -1.0f}, Case{RAND_MAX, 1.0f}, Case{1 << 30, 0.0f}, Case{1 << 29, -0.5f}})
        EXPECT_EQ (heldValueFromRand (c.r), c.expected) << "r = " << c.r;
}

TEST (PhaseGenerator, WrapsOnlyAboveOneAndDrawsOncePerWrap)
{
    struct Case
    {
        float start;
        float step;
        int samples;
        float endPhase;
        int draws;
    };
    // A wrap subtracts 1 only once the phase is strictly above 1: 0.9999 + 0.0002 = 1.0001 becomes
    // 0.0001 at once, while exactly 1.0 is kept for a sample. In the last case steps of 0.25 reach
    // 1.0 at samples 4 and 8, wrap at 5 and 9 and end at 0.25 after two draws.
    const Case cases[] = {
        {0.9999f, 0.0002f, 1, 0.0001f, 1}, // just past 1: wraps and draws
        {0.5f, 0.5f, 1, 1.0f, 0},          // lands on 1.0 exactly: no wrap yet
        {0.5f, 0.5f, 2, 0.5f, 1},          // ... and wraps on the next step
        {0.3f, 0.0f, 100, 0.3f, 0},        // rate 0: stands still, draws nothing
        {0.0f, 0.25f, 9, 0.25f, 2},        // 1.0 at samples 4 and 8 waits one step each time
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "start " << c.start << " step " << c.step << " samples " << c.samples);
        PhaseChannel channel;
        setStep (channel, c.step);
        channel.phase = c.start;
        // A known start value; with no draws it must survive unchanged to the end.
        channel.heldValue = 0.25f;

        const unsigned seed = 1234u;
        // One value more than the draws expected, so sequence[draws] is the first value the
        // channel must leave unconsumed.
        const auto sequence = replayRand (seed, c.draws + 1);
        std::srand (seed);
        channel.advance (c.samples);

        EXPECT_NEAR (channel.phase, c.endPhase, 1e-6f);
        // The last buffer entry is the phase the channel ends on.
        EXPECT_EQ (channel.phaseBuffer[(size_t) c.samples - 1], channel.phase);
        // The next value rand() gives shows how many draws the channel made.
        EXPECT_EQ (std::rand(), sequence[(size_t) c.draws]);
        const float expectedHeld = c.draws == 0 ? 0.25f : heldValueFromRand (sequence[(size_t) c.draws - 1]);
        EXPECT_EQ (channel.heldValue, expectedHeld);
        EXPECT_EQ (channel.valueBuffer[(size_t) c.samples - 1], expectedHeld);
    }
}

TEST (PhaseGenerator, RateZeroRepeatsPhaseAndHeldValue)
{
    PhaseChannel channel;
    // No target is set, so the smoother's rate is zero and advance must repeat the start phase and
    // held value in all 1024 entries.
    channel.rateSmoother.prepare (48000.0f);
    channel.phase = 0.7f;
    channel.heldValue = -0.4f;
    channel.advance (1024);
    for (size_t i = 0; i < 1024; ++i)
    {
        ASSERT_EQ (channel.phaseBuffer[i], 0.7f);
        ASSERT_EQ (channel.valueBuffer[i], -0.4f);
    }
}

TEST (PhaseGenerator, ExtraRateAddsToSmoothedRate)
{
    // The free-running random modulator adds the envelope's share per sample.
    PhaseChannel plain, boosted;
    plain.rateSmoother.setTarget (15.0f);
    boosted.rateSmoother.setTarget (10.0f);
    plain.rateSmoother.prepare (44100.0f);
    boosted.rateSmoother.prepare (44100.0f);
    plain.phaseStep = boosted.phaseStep = 1.0f / 44100.0f;

    // 15 Hz alone and 10 Hz plus an extra 5 per sample must give bit-identical phases; the same
    // seed keeps any wrap draws in step too.
    const std::vector<float> extra (512, 5.0f);
    std::srand (7);
    plain.advance (512);
    std::srand (7);
    boosted.advance (512, extra.data());
    for (size_t i = 0; i < 512; ++i)
        ASSERT_EQ (plain.phaseBuffer[i], boosted.phaseBuffer[i]) << i;
}

TEST (PhaseGenerator, PrepareSetsStepsAndKeepsPhases)
{
    StereoPhaseGenerator generator;
    generator.left.phase = 0.4f;
    generator.right.heldValue = 0.9f;
    generator.left.rateSmoother.setTarget (3.0f);
    // prepare writes phaseStep = 1 / rate into both channels and snaps the left rate smoother to
    // its target of 3, yet keeps the phase and held value set beforehand.
    generator.prepare (96000.0f);
    EXPECT_EQ (generator.left.phaseStep, 1.0f / 96000.0f);
    EXPECT_EQ (generator.right.phaseStep, 1.0f / 96000.0f);
    EXPECT_EQ (generator.left.rateSmoother.ramp[0], 3.0f);
    EXPECT_EQ (generator.left.phase, 0.4f);
    EXPECT_EQ (generator.right.heldValue, 0.9f);
}

TEST (PhaseGenerator, LeftDrawsBeforeRightAndWidthOnlyOffsetsTheBuffer)
{
    StereoPhaseGenerator generator;
    // 4410 Hz at 44.1 kHz is a step of 0.1, so each channel wraps about every ten samples and 100
    // samples give at least eight wraps.
    generator.left.rateSmoother.setTarget (4410.0f);
    generator.right.rateSmoother.setTarget (4410.0f);
    generator.widthSmoother.setTarget (0.375f);
    generator.prepare (44100.0f);

    constexpr int n = 100;
    const unsigned seed = 99u;
    const auto sequence = replayRand (seed, 64);
    std::srand (seed);
    generator.advance (n);

    // Same rate, same start: both wrap at the same samples.
    std::vector<int> wraps;
    for (int i = 0; i < n; ++i)
    {
        const float before = i == 0 ? 0.0f : generator.left.phaseBuffer[(size_t) i - 1];
        if (generator.left.phaseBuffer[(size_t) i] < before)
            wraps.push_back (i);
    }
    ASSERT_GE (wraps.size(), 8u);
    // The width offset is not stored in the right phase, which ends where the left one does.
    EXPECT_EQ (generator.right.phase, generator.left.phase);

    // The left channel takes the first draws values of the sequence and the right the next draws
    // values, so the whole left block advances before the right one starts.
    const size_t draws = wraps.size();
    for (size_t w = 0; w < draws; ++w)
    {
        const auto i = (size_t) wraps[w];
        EXPECT_EQ (generator.left.valueBuffer[i], heldValueFromRand (sequence[w]));
        EXPECT_EQ (generator.right.valueBuffer[i], heldValueFromRand (sequence[draws + w]));
        EXPECT_NE (generator.left.valueBuffer[i], generator.right.valueBuffer[i]);
    }
    // Exactly 2 * draws values were consumed, none by the width offset.
    EXPECT_EQ (std::rand(), sequence[2 * draws]);

    // The offset lands in the right buffer only and may take it past 1.
    bool pastOne = false;
    for (size_t i = 0; i < (size_t) n; ++i)
    {
        // The offset of 0.375 is added without wrapping, so left phases above 0.625 push the right
        // buffer past 1.
        ASSERT_EQ (generator.right.phaseBuffer[i], generator.left.phaseBuffer[i] + 0.375f);
        pastOne = pastOne || generator.right.phaseBuffer[i] > 1.0f;
    }
    EXPECT_TRUE (pastOne);
}

TEST (PhaseGenerator, TriangleValues)
{
    struct Case
    {
        float phase;
        float expected;
    };
    // The cases fit 4 |frac(phase) - 0.5| - 1: phase 0.3 gives 4 * 0.2 - 1 = -0.2, and 1.3 gives
    // the same since the triangle repeats every 1.
    const Case cases[] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.25f, 0.0f}, {0.5f, -1.0f}, {0.75f, 0.0f}, {0.3f, -0.2f}, {1.3f, -0.2f}, {1.75f, 0.0f}};

    PhaseChannel channel;
    for (size_t i = 0; i < std::size (cases); ++i)
        channel.phaseBuffer[i] = cases[i].phase;

    std::vector<float> out (std::size (cases), 99.0f);
    renderWaveform (channel, out.data(), 1, (int) out.size());
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR (out[i], cases[i].expected, 1e-6f) << "phase " << cases[i].phase;

    std::fill (out.begin(), out.end(), 99.0f);
    // A count of zero must leave the output untouched.
    renderWaveform (channel, out.data(), 1, 0);
    EXPECT_EQ (out[0], 99.0f);
}

TEST (PhaseGenerator, StereoSpreadFollowsWidth)
{
    struct Case
    {
        float widthRamp; // half the width parameter
        float expectedLeft;
        float expectedRight;
    };
    const float left = 0.8f, right = -0.2f;
    // mono is the channel sum scaled by 1 / sqrt 2, here 0.424. The cases fit a blend from mono at
    // ramp 0 to the raw values at ramp 0.5: at 0.25, left = 0.8 * 0.5 + 0.424 * 0.5 = 0.612.
    const float mono = (left + right) * 0.70710677f;
    const Case cases[] = {
        {0.0f, mono, mono},
        {0.5f, left, right},
        {0.25f, left * 0.5f + mono * 0.5f, right * 0.5f + mono * 0.5f},
    };

    for (const auto& c : cases)
    {
        StereoPhaseGenerator generator;
        generator.widthSmoother.setTarget (c.widthRamp);
        generator.prepare (44100.0f);
        generator.left.valueBuffer.fill (left);
        generator.right.valueBuffer.fill (right);
        generator.left.phaseBuffer.fill (0.5f);
        generator.right.phaseBuffer.fill (0.0f);

        float outL[16], outR[16];
        float* const out[2] = {outL, outR};
        // Arguments 5, 5 render the held values; the width smoother was snapped by prepare, so the
        // last sample shows the settled blend.
        renderWaveformBlock (generator, out, 5, 5, 16);
        EXPECT_NEAR (outL[15], c.expectedLeft, 1e-6f) << "width ramp " << c.widthRamp;
        EXPECT_NEAR (outR[15], c.expectedRight, 1e-6f) << "width ramp " << c.widthRamp;

        // The triangle gets no spread: width acts through the phase offset only.
        renderWaveformBlock (generator, out, 1, 1, 16);
        // Left phase 0.5 gives -1 and right phase 0 gives 1 whatever the width.
        EXPECT_EQ (outL[0], -1.0f);
        EXPECT_EQ (outR[0], 1.0f);
    }
}

TEST (PhaseGenerator, AdvanceAndRenderAllocateNothing)
{
    StereoPhaseGenerator generator;
    generator.left.rateSmoother.setTarget (3000.0f);
    generator.right.rateSmoother.setTarget (2000.0f);
    generator.widthSmoother.setTarget (0.2f);
    generator.prepare (44100.0f);
    // A new width target after prepare keeps the width smoother ramping through the counted
    // blocks.
    generator.widthSmoother.setTarget (0.4f);

    float outL[1024], outR[1024];
    float* const out[2] = {outL, outR};

    // Counts heap allocations while in scope; advancing and rendering both modes must make none.
    pelmora::testing::ScopedAllocationCounter counter;
    for (int block = 0; block < 8; ++block)
    {
        generator.advance (1024);
        renderWaveformBlock (generator, out, 5, 5, 1024);
        renderWaveformBlock (generator, out, 1, 1, 1024);
    }
    EXPECT_EQ (counter.count(), 0);
}

TEST (PhaseGenerator, HoldValuesFillsEveryChunkWithItsValues)
{
    // Chunks without a wrap may leave the buffer as it is; whatever it
    // skips, the first n entries must read as a fresh fill would.
    struct Chunk
    {
        int n;
        std::vector<std::int16_t> wraps;
        bool setHeldValue; // a value given from outside before the chunk
    };
    // The order matters: a held value set before a wrapless chunk must reach all 8 of its entries,
    // a 1024-sample chunk after short ones must show no entries left from earlier fills, and a
    // zero-length chunk must change nothing. Six wraps are drawn in all, within the 16 replayed
    // values.
    const Chunk chunks[] = {
        {16, {}, false},
        {16, {}, false},
        {8, {}, true},
        {16, {}, false},
        {10, {3}, false},
        {10, {}, false},
        {12, {0}, false},
        {24, {}, false},
        {6, {1, 4}, false},
        {20, {}, false},
        {1024, {}, false},
        {0, {}, false},
        {4, {0, 2}, false},
        {1024, {}, false},
    };

    const auto sequence = replayRand (7, 16);
    std::srand (7);
    size_t draws = 0;
    PhaseChannel channel;
    channel.heldValue = 0.25f;
    float expectedHeld = channel.heldValue;

    for (size_t c = 0; c < std::size (chunks); ++c)
    {
        const auto& chunk = chunks[c];
        if (chunk.setHeldValue)
            channel.heldValue = expectedHeld = -0.75f;

        // Each index in wraps is a sample at which a new value is drawn and held from that sample
        // on.
        channel.holdValues (chunk.wraps.data(), (int) chunk.wraps.size(), chunk.n);

        size_t w = 0;
        for (int i = 0; i < chunk.n; ++i)
        {
            // A value drawn at index i already applies at sample i, so the expected value updates
            // before the check.
            while (w < chunk.wraps.size() && chunk.wraps[w] == i)
            {
                expectedHeld = heldValueFromRand (sequence[draws++]);
                ++w;
            }
            ASSERT_EQ (channel.valueBuffer[(size_t) i], expectedHeld) << "chunk " << c << " sample " << i;
        }
        // heldValue carries the last value into the next chunk.
        EXPECT_EQ (channel.heldValue, expectedHeld);
    }
}
