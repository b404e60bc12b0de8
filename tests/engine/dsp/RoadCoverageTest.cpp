#include "RoadTestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

// The road's smaller steps, each seen where it hands its result on: the DC
// blocker, the write-back to the host rate, the LFO's 200 Hz smoothing, the
// random modulator's triangle and both width offsets.
namespace
{
using roadtest::Harness;
using roadtest::noise;
using roadtest::soleDepth;

TEST (DcBlocker, SubtractsTheUpdatedState)
{
    // A step of 0.5 from rest: s_k = 0.5 (1 - (1 - c)^(k+1)), so the output is
    // 0.5 (1 - c)^(k+1) and the first sample already loses 0.5 c. Subtracting
    // the state from before its update would pass the first sample whole.
    const float c = 0.25f;

    float state = 0.0f;
    for (int k = 0; k < 8; ++k)
        EXPECT_FLOAT_EQ (pelmora::DcBlocker::step (state, 0.5f, c), 0.5f * std::pow (1.0f - c, (float) k + 1.0f)) << k;

    // Both channels side by side in lanes: each lane as the single form.
    using pelmora::simd::Float4;
    Float4 lanes{0.0f, 0.3f, 0.0f, 0.0f};
    float left = 0.0f, right = 0.3f;
    for (float x : {0.5f, -0.25f, 0.125f, 1.0f})
    {
        const Float4 y = pelmora::DcBlocker::step (lanes, Float4{x, -x, 0.0f, 0.0f}, c);
        EXPECT_EQ (y[0], pelmora::DcBlocker::step (left, x, c));
        EXPECT_EQ (y[1], pelmora::DcBlocker::step (right, -x, c));
    }

    // The road's own blocker: an 8 Hz one-pole at the processing rate.
    struct Case
    {
        double hostRate;
        double processingRate;
    };

    for (auto rates : {Case{44100.0, 44100.0}, Case{16000.0, 48000.0}, Case{96000.0, 96000.0}})
    {
        pelmora::BlockRoad road;
        ASSERT_TRUE (road.prepare (rates.hostRate));
        const double expected = 1.0 - std::exp (-50.265484 / rates.processingRate);
        // 1 - exp (-x) in single precision: good to an ulp or two of 1.0.
        EXPECT_NEAR (road.dcBlocker.coefficient, expected, 1.2e-7) << rates.hostRate;

        float fromRest = 0.0f;
        EXPECT_NEAR (pelmora::DcBlocker::step (fromRest, 0.5f, road.dcBlocker.coefficient), 0.5 * (1.0 - expected), 1e-7) << rates.hostRate;
    }
}

TEST (BlockRoad, WriteBackKeepsTheFirstSampleOfEachGroup)
{
    struct Case
    {
        double hostRate;
        size_t factor;
        size_t blockSize;
        size_t lastChunkStart;
    };

    // 16 kHz: 512 = 341 + 171 host samples; 22.05 kHz: 1024 = 512 + 512.
    for (auto c : {Case{16000.0, 3, 512, 341}, Case{22050.0, 2, 1024, 512}})
    {
        Harness h (c.hostRate);
        for (unsigned block = 0; block < 40; ++block)
        {
            h.left = noise (c.blockSize, block);
            h.right = noise (c.blockSize, block + 1000);
            h.processBuffers();
        }

        // Each host sample enters F times; the engines, the DC blocker and the
        // output ramp make the copies differ, and only the first comes out.
        size_t differing = 0;
        for (size_t i = 0; c.lastChunkStart + i < c.blockSize; ++i)
        {
            const size_t first = i * c.factor;
            for (size_t ch = 0; ch < 2; ++ch)
            {
                const auto& work = h.chunk().channels[ch];
                const auto& output = ch == 0 ? h.left : h.right;
                ASSERT_EQ (output[c.lastChunkStart + i], work[first]) << c.hostRate << " " << i;
                differing += work[first + 1] != work[first] && work[first + c.factor - 1] != work[first] ? 1 : 0;
            }
        }
        EXPECT_GT (differing, (c.blockSize - c.lastChunkStart) * 2 * 9 / 10) << c.hostRate;
    }
}

// Both sources synced at one cycle per quarter note, held still at the song
// position's phase.
void freezeSyncedSources (Harness& h, double ppq)
{
    h.values.lfoSync = 1.0f;
    h.values.lfoSyncSpeed = 9.0f;
    h.values.rndSync = 1.0f;
    h.values.rndSyncSpeed = 9.0f;
    h.transport = roadtest::frozenTransportAt (ppq);
}

// +1 at phase 0, 0 at 0.25, -1 at 0.5.
float triangle (float phase)
{
    return 2.0f * std::abs (2.0f * std::fmod (phase, 1.0f) - 1.0f) - 1.0f;
}

TEST (Lfo, DepthPathStepFollowsA200HzOnePole)
{
    struct Case
    {
        double hostRate;
        double processingRate;
        int hostSamples; // one chunk
    };

    for (auto c : {Case{44100.0, 44100.0, 1024}, Case{16000.0, 48000.0, 300}, Case{96000.0, 96000.0, 1024}})
    {
        Harness h (c.hostRate);
        freezeSyncedSources (h, 0.0); // phase 0: the LFO sits at +1
        h.values.lfoWidth = 0.0f;
        h.values.modLfo = 1.0f;
        h.values.modRnd = 0.0f;
        h.settle (1.0, c.hostRate);

        // Phase 0.5 from the next block's first sample: a step from +d to -d.
        h.transport.ppqPosition = 0.5;
        h.process (c.hostSamples);

        const double coefficient = std::clamp (1.0 - std::exp (-1256.6371 / c.processingRate), 0.0, 1.0);
        const double d = soleDepth;
        const int n = c.hostSamples * (int) (c.processingRate / c.hostRate);
        for (int k : {0, 1, 10, 100, n - 1})
        {
            const double expected = -d + 2.0 * d * std::pow (1.0 - coefficient, k + 1);
            for (size_t ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (h.chunk().lfo[ch][(size_t) k], expected, 1e-5) << c.hostRate << " sample " << k;
        }
    }
}

TEST (Lfo, WidthOffsetsTheRightChannelThroughToItsFrequency)
{
    struct Case
    {
        float width;
        float rightLfo;
        float rightHz; // frequency curve at 0.5 + 0.5 * rightLfo
    };

    // The left channel sits at phase 0 (+1); the right at half the width.
    const Case cases[] = {{0.0f, 1.0f, 19000.0f}, {0.5f, 0.0f, 510.061f}, {1.0f, -1.0f, 32.653f}};

    for (const auto& c : cases)
    {
        Harness h;
        freezeSyncedSources (h, 0.0);
        h.values.rndSync = 0.0f;
        h.values.lfoWidth = c.width;
        h.values.modLfo = 1.0f;
        h.values.modRnd = 0.0f;
        h.values.mainFrequency = 0.5f;
        h.settle (1.0);

        for (size_t k : {0, 1023})
        {
            EXPECT_NEAR (h.chunk().lfo[0][k], soleDepth, 1e-5f) << c.width;
            EXPECT_NEAR (h.chunk().lfo[1][k], c.rightLfo * soleDepth, 1e-5f) << c.width;
            EXPECT_NEAR (h.chunk().frequency[0][k], 19000.0f, 19000.0f * 1e-5f) << c.width;
            EXPECT_NEAR (h.chunk().frequency[1][k], c.rightHz, c.rightHz * 1e-5f) << c.width;
        }
    }
}

TEST (RandomModulator, WaveSwitchGivesTheTriangleThroughTheLowpass)
{
    struct Case
    {
        double ppq;
        float width;
        float left, right; // 2 |2 fmod (p, 1) - 1| - 1, the right phase offset by width / 2
    };

    const Case cases[] = {
        {0.0, 0.0f, 1.0f, 1.0f},
        {0.125, 1.0f, 0.5f, -0.5f},
        {3.25, 0.5f, 0.0f, -1.0f},
        {-0.2, 0.5f, 0.2f, 0.8f}, // phase 0.8, right 1.05
        {0.5, 0.0f, -1.0f, -1.0f},
    };

    for (const auto& c : cases)
    {
        Harness h;
        freezeSyncedSources (h, c.ppq);
        h.values.lfoSync = 0.0f;
        h.values.rndWave = 1.0f;
        h.values.rndWidth = c.width;
        h.values.rndShape = 0.0f; // 30 Hz
        h.values.modLfo = 0.0f;
        h.values.modRnd = 1.0f;
        h.settle (3.0);

        for (size_t k : {0, 1023})
        {
            EXPECT_NEAR (h.chunk().rnd[0][k], c.left * soleDepth, 1e-4f) << c.ppq;
            EXPECT_NEAR (h.chunk().rnd[1][k], c.right * soleDepth, 1e-4f) << c.ppq;
        }
        EXPECT_NEAR (h.meters[1].load(), (c.left + 1.0f) * 0.5f, 1e-4f) << c.ppq;
    }

    // Free running, stopped at 0 Hz wherever the phases were: the right
    // channel still reads its phase half a cycle on.
    {
        Harness h;
        h.values.rndWave = 1.0f;
        roadtest::holdRandomValues (h, 0.01f, 1.0f);

        const float left = triangle (h.road->rndGenerator.left.phase);
        const float right = triangle (h.road->rndGenerator.right.phase + 0.5f);
        ASSERT_GT (std::abs (left - right), 0.1f) << "phases too close to a zero of the triangle";
        EXPECT_NEAR (h.chunk().rnd[0][1023], left * soleDepth, 1e-4f);
        EXPECT_NEAR (h.chunk().rnd[1][1023], right * soleDepth, 1e-4f);
    }

    // A jump of the triangle reaches the output only through the lowpass.
    Harness h;
    freezeSyncedSources (h, 0.0);
    h.values.rndWave = 1.0f;
    h.values.rndShape = 0.0f;
    h.values.modLfo = 0.0f;
    h.values.modRnd = 1.0f;
    h.settle (3.0);
    h.transport.ppqPosition = 0.5;
    h.process (64);
    EXPECT_GT (h.chunk().rnd[0][0], 0.99f);
    EXPECT_GT (h.chunk().rnd[0][63], 0.9f);
    h.settle (3.0);
    EXPECT_NEAR (h.chunk().rnd[0][0], -soleDepth, 1e-4f);
}

TEST (RandomModulator, WidthSpreadsTheHeldValuesAcrossTheChannels)
{
    // Held values at 0 Hz: W = 2 * (width / 2); each channel keeps W of its
    // own value plus (1 - W) of the mono sum scaled by 1 / sqrt 2.
    for (float width : {0.0f, 0.5f, 1.0f})
    {
        Harness h;
        roadtest::holdRandomValues (h, 0.01f, width);

        const float heldLeft = h.road->rndGenerator.left.heldValue;
        const float heldRight = h.road->rndGenerator.right.heldValue;
        ASSERT_GT (std::abs (heldLeft - heldRight), 0.1f) << "held values too close to tell the channels apart";

        const float mid = (heldLeft + heldRight) * 0.70710677f * (1.0f - width);
        const float expected[2] = {heldLeft * width + mid, heldRight * width + mid};
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t k : {0, 1023})
                EXPECT_NEAR (h.chunk().rnd[ch][k], expected[ch] * soleDepth, 1e-4f) << width << " channel " << ch;
    }
}

} // namespace
