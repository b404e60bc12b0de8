/*
 * Drives pelmora::BlockRoad through the roadtest Harness and checks how prepare picks the
 * processing-rate factor and latency from the host rate. It also checks that unusable rates give
 * silence and that a later usable rate recovers. Further tests cover how blocks split into chunks
 * of at most 1024 processing samples and what empty blocks, mono buffers, non-finite input and NaN
 * parameters do. Most checks read the road's internals after a process call, such as smoother
 * ramps, LFO phase, envelope state and the engines' tap rows.
 */
#include "RoadTestSupport.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{
using roadtest::Harness;
using roadtest::noise;

TEST (BlockRoad, ProcessingRateAndLatencyFollowTheHostRate)
{
    struct Case
    {
        double hostRate;
        int factor;
        int latency;
    };

    // In every row the factor is the smallest integer that brings the rate to at least 44100 Hz.
    // For example, 8000 × 5 = 40000 falls short, so 8000 takes 6, and 16000 × 3 = 48000.
    const Case cases[] = {
        {8000.0, 6, 1},
        {11025.0, 4, 1},
        {16000.0, 3, 2},
        {22050.0, 2, 2},
        {32000.0, 2, 2},
        {44100.0, 1, 4},
        {48000.0, 1, 4},
        {88200.0, 1, 0},
        {96000.0, 1, 0},
        {192000.0, 1, 0},
    };

    for (const auto& c : cases)
    {
        pelmora::BlockRoad road;
        ASSERT_TRUE (road.prepare (c.hostRate)) << c.hostRate;
        EXPECT_EQ (road.processingRateFactor, c.factor) << c.hostRate;
        EXPECT_EQ (road.latencySamples(), c.latency) << c.hostRate;

        // Everything runs at the processing rate R = factor * host rate.
        const float processingRate = (float) c.factor * (float) c.hostRate;
        EXPECT_FLOAT_EQ (road.envelope.sampleStep, 1.0f / processingRate);
        EXPECT_FLOAT_EQ (road.lfoGenerator.left.phaseStep, 1.0f / processingRate);
        EXPECT_FLOAT_EQ (road.inputLevelSmoother.sampleRate, processingRate);
        EXPECT_FLOAT_EQ (road.meterFollowers[3].rate, processingRate);
        // The lowpass period is a float reciprocal widened to double, so double equality holds
        // only with that same rounding.
        EXPECT_DOUBLE_EQ (road.rndLowpass.samplePeriod, (double) (1.0f / processingRate));
    }
}

TEST (BlockRoad, UnsupportedRatesGiveSilenceNotACrash)
{
    // Zero, negative, NaN, infinite, too slow, vanishingly small and huge rates. At 43 Hz one host
    // sample would need 1026 processing samples, more than a chunk's 1024.
    const double rates[] = {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 43.0, 1e-300, 1e300};

    for (double rate : rates)
    {
        Harness h (rate);
        EXPECT_EQ (pelmora::BlockRoad::processingRateFactorFor (rate), 0) << rate;
        EXPECT_FALSE (h.road->ready) << rate;

        // A meter value set beforehand must survive, so an unprepared road writes no meters.
        h.meters[3] = 0.25f;
        h.process (2048, 0.5f);
        for (float y : h.left)
            ASSERT_EQ (y, 0.0f) << rate;
        EXPECT_EQ (h.meters[3].load(), 0.25f);

        // A usable rate brings the road back.
        ASSERT_TRUE (h.road->prepare (44100.0));
        h.process (2048, 0.5f);
        EXPECT_NE (h.left.back(), 0.0f);
    }

    // The slowest rate at which one host sample still fits a chunk.
    EXPECT_EQ (pelmora::BlockRoad::processingRateFactorFor (44100.0 / 1024.0), 1024);
    Harness slowest (44100.0 / 1024.0);
    slowest.process (100, 0.5f);
    for (float y : slowest.left)
        EXPECT_TRUE (std::isfinite (y));
}

TEST (BlockRoad, ChunksHoldAtMost1024ProcessingSamples)
{
    // At 16 kHz (factor 3) a block of 512 runs as 341 + 171 host samples,
    // i.e. 1023 + 513 processing samples. The input level glides in from 0
    // after the first preparation, so its ramp shows where each chunk ended.
    Harness h (16000.0);
    h.process (512);

    const auto& ramp = h.road->inputLevelSmoother.ramp;
    // The ramp is written from index 0 in each chunk. After this block it holds the second chunk's
    // 513 values, followed by the first chunk's leftovers up to index 1022, which are earlier and
    // smaller points of the same glide.
    const float c = h.road->inputLevelSmoother.coefficient;

    EXPECT_EQ (ramp[1023], 0.0f);                                       // beyond the first chunk: never written
    EXPECT_GT (ramp[1022], 0.0f);                                       // last sample of the first chunk
    EXPECT_GT (ramp[512], ramp[513]);                                   // second chunk ends at 513
    EXPECT_NEAR (ramp[0], ramp[1022] + (1.0f - ramp[1022]) * c, 1e-9f); // and began where the first stopped
    // A strict rise through the second chunk shows one unbroken glide, not one restarted at the
    // chunk edge.
    for (size_t k = 1; k < 513; ++k)
        ASSERT_GT (ramp[k], ramp[k - 1]);
}

TEST (BlockRoad, EmptyBlockOnlyTakesSettings)
{
    Harness h;
    // A first block gives the smoothers, the LFO and the envelope some non-initial state to hold.
    h.process (1024, 0.2f);
    for (size_t i = 0; i < 4; ++i)
        h.meters[i] = 0.125f * (float) (i + 1);

    const float levelBefore = h.road->outputLevelSmoother.current;
    const float phaseBefore = h.road->lfoGenerator.left.phase;
    const auto envelopeBefore = h.road->envelope.state;

    h.values.toneStages = 0.0f;  // "4 :2"
    h.values.outputLevel = 0.8f; // +6 dB
    h.transport = {true, true, true, 133.0, true, true, 1.0};
    // With zero samples the settings and transport are taken in, but nothing advances: the meters,
    // the current smoother level, the LFO phase and the envelope must all stay put.
    h.process (0);

    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (h.meters[i].load(), 0.125f * (float) (i + 1));
    EXPECT_EQ (h.road->lastTempo, 133.0f);
    for (const auto& engine : h.road->phaserEngines)
    {
        EXPECT_EQ (engine.stageMode, 1);
        EXPECT_EQ (engine.tapRow, h.road->tapTable[0].data());
    }
    // 10^(6/20) ≈ 1.995, so only the target moves; the current level keeps its old value until
    // samples run.
    EXPECT_FLOAT_EQ (h.road->outputLevelSmoother.target, 1.995f);
    EXPECT_EQ (h.road->outputLevelSmoother.current, levelBefore);
    EXPECT_EQ (h.road->lfoGenerator.left.phase, phaseBefore);
    EXPECT_EQ (h.road->envelope.state, envelopeBefore);
}

TEST (BlockRoad, MonoRunsTheLeftChainAlone)
{
    const auto input = noise (4096, 7);

    Harness mono;
    mono.values.envSensitivity = 0.5f;
    mono.left = input;
    // The right buffer holds 7.0 as a marker that a one-channel call must leave untouched.
    mono.right.assign (input.size(), 7.0f);
    mono.processBuffers (1);

    Harness stereo;
    stereo.values.envSensitivity = 0.5f;
    stereo.left = input;
    // The stereo run gets a silent right channel, so its left output and meters can be compared
    // with the mono run's.
    stereo.right.assign (input.size(), 0.0f);
    stereo.processBuffers (2);

    EXPECT_EQ (mono.left, stereo.left);
    for (float y : mono.right)
        ASSERT_EQ (y, 7.0f); // the right channel is not written
    for (size_t k = 0; k < 1024; ++k)
        ASSERT_EQ (mono.chunk().channels[1][k], 0.0f);
    for (float s : mono.road->phaserEngines[1].stageStates)
        EXPECT_EQ (s, 0.0f);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (mono.meters[i].load(), stereo.meters[i].load()) << i;
}

TEST (BlockRoad, NonFiniteInputCountsAsSilence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    Harness poisoned, clean;
    for (auto* h : {&poisoned, &clean})
        h->values.envSensitivity = 1.0f;

    for (int block = 0; block < 8; ++block)
    {
        auto left = noise (777, (unsigned) block);
        auto right = noise (777, (unsigned) block + 100);

        // Both harnesses are seeded alike before each block, so any std::rand use inside the run
        // draws the same values.
        std::srand (5);
        clean.left = left;
        clean.right = right;
        // The clean run zeroes exactly the samples that the poisoned run makes non-finite. Since
        // state carries across all 8 blocks, exact equality shows each bad sample was treated as
        // 0.
        for (size_t k : {3, 100, 776})
            clean.left[k] = clean.right[k] = 0.0f;
        clean.processBuffers();

        std::srand (5);
        poisoned.left = left;
        poisoned.right = right;
        poisoned.left[3] = nan;
        poisoned.right[3] = -inf;
        poisoned.left[100] = inf;
        poisoned.right[100] = nan;
        // A NaN with its sign flipped, while the other channel stays finite at the same index.
        poisoned.left[776] = -nan;
        poisoned.right[776] = 0.0f;
        poisoned.processBuffers();

        ASSERT_EQ (poisoned.left, clean.left) << block;
        ASSERT_EQ (poisoned.right, clean.right) << block;
        for (size_t i = 0; i < 4; ++i)
            ASSERT_EQ (poisoned.meters[i].load(), clean.meters[i].load());
    }

    for (float y : poisoned.left)
        EXPECT_TRUE (std::isfinite (y));
}

TEST (BlockRoad, CorruptParameterValuesKeepTheOutputFinite)
{
    Harness h;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Every parameter in this list is set to NaN, and 20 blocks must then stay finite on both
    // channels and in the meters.
    for (float* field : {&h.values.lfoSpeed, &h.values.lfoSyncSpeed, &h.values.lfoShape, &h.values.lfoWidth, &h.values.rndSpeed, &h.values.rndSyncSpeed, &h.values.rndShape, &h.values.rndEnvTo, &h.values.envSpeed, &h.values.envSensitivity, &h.values.tonePolarimix, &h.values.toneStages, &h.values.modLfo, &h.values.modRnd, &h.values.mainFrequency, &h.values.mainFeedback, &h.values.inputLevel, &h.values.outputLevel, &h.values.toneStretch, &h.values.rndWidth, &h.values.lfoSync, &h.values.rndSync, &h.values.rndBounce, &h.values.envFlip, &h.values.rndWave})
        *field = nan;

    for (int block = 0; block < 20; ++block)
    {
        h.left = noise (1024, (unsigned) block);
        h.right = noise (1024, (unsigned) block + 1);
        h.processBuffers();
        for (size_t k = 0; k < 1024; ++k)
            ASSERT_TRUE (std::isfinite (h.left[k]) && std::isfinite (h.right[k])) << block;
    }
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE (std::isfinite (h.meters[i].load()));

    // Out-of-range choices stay inside the tables.
    h.values = roadtest::defaultValues();
    h.values.toneStages = 99.0f;
    h.values.lfoSyncSpeed = -3.0f;
    h.process (64);
    EXPECT_EQ (h.road->phaserEngines[0].tapRow, h.road->tapTable[16].data());
}

TEST (BlockRoad, LevelsFadeInOnlyAfterTheFirstPreparation)
{
    Harness h (48000.0);
    // The first block after the first prepare, with both level smoothers gliding up from 0.
    h.process (64, 0.5f);

    // The first samples are nearly silent: both gains start from 0.
    for (size_t k = 0; k < 16; ++k)
        EXPECT_LT (std::abs (h.left[k]), 1e-4f) << k;
    EXPECT_LT (h.road->inputLevelSmoother.current, 0.05f);
    EXPECT_LT (h.road->outputLevelSmoother.current, 0.05f);

    // Two half-second runs at 48 kHz let both smoothers reach their targets of 1.
    h.settle (0.5, 48000.0, 0.5f);
    h.settle (0.5, 48000.0, 0.5f);

    // A second preparation at the same rate snaps to the targets already set.
    ASSERT_TRUE (h.road->prepare (48000.0));
    EXPECT_EQ (h.road->inputLevelSmoother.current, 1.0f);
    EXPECT_EQ (h.road->outputLevelSmoother.current, 1.0f);
    h.process (64, 0.5f);
    for (size_t k = 0; k < 64; ++k)
    {
        // Every ramp entry is exactly 1, so there is no glide after the re-preparation.
        EXPECT_EQ (h.road->inputLevelSmoother.ramp[k], 1.0f);
        EXPECT_EQ (h.road->outputLevelSmoother.ramp[k], 1.0f);
    }
}

} // namespace
