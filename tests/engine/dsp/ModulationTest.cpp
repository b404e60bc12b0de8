/*
 * Tests the modulation building blocks directly: the envelope follower, the one-pole steps shared
 * by the LFO lowpass, the DC blocker and the meters, the random lowpass and onePoleCoefficient. It
 * then tests them through Harness, covering what the LFO, the random modulator and the envelope do
 * to the per-sample frequency. In the Harness tests, parameter values and transport are set first.
 * settle then runs long enough for the smoothers to reach them, and process runs blocks. chunk()
 * and meters are read afterwards. chunk() exposes the buffers of the most recent block, which is
 * why indices are taken within the last processed block.
 */
#include "Modulation.h"
#include "RoadTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace
{
using roadtest::Harness;

TEST (EnvelopeFollower, IsAOnePoleWithTheGivenTimeConstant)
{
    // ENV Speed 0.5 is a time constant of 0.255 s; ENV Sensitivity 0.5 a
    // gain of 4, so |0.1 + 0.1| * 4 = 0.8 after one time constant reads
    // 0.8 (1 - 1/e).
    const double rate = 44100.0;
    // Float, so the sample count below is rounded the way the follower's own float arithmetic is.
    const float timeConstant = 0.255f;

    for (bool flip : {false, true})
    {
        Harness h (rate);
        h.values.envSensitivity = 0.5f;
        h.values.envFlip = flip ? 1.0f : 0.0f;
        // Silence first, so the measured rise starts from a zero state and not from the smoothers'
        // travel.
        h.settle (2.0); // the smoothers reach the settings while the input is silent
        ASSERT_EQ (h.road->envelope.state, 0.0f);

        // One time constant at 44.1 kHz, about 11.2 thousand samples, rounded to the nearest
        // sample.
        const int total = (int) (timeConstant * (float) rate + 0.5f);
        // Blocks of at most 1000 samples. The last block is shorter, which is why the index below
        // is taken modulo 1000.
        for (int done = 0; done < total; done += 1000)
            h.process (std::min (1000, total - done), 0.1f);

        const float state = h.road->envelope.state;
        // 0.8 (1 - 1/e), about 0.5057.
        EXPECT_NEAR (state, 0.8f * (1.0f - std::exp (-1.0f)), 0.002f);
        const size_t last = (size_t) ((total - 1) % 1000);
        // A flipped envelope reports 1 minus the follower state, while the state itself is
        // unaffected.
        EXPECT_EQ (h.chunk().env[last], flip ? 1.0f - state : state);
    }
}

// The envelope, the LFO lowpass, the DC blocker and the meters step through
// one one-pole: (x - state) times each factor in turn, then added, in every
// width. Folding the envelope's rate and sample period first would round
// differently, so the order is part of the result.
TEST (EnvelopeFollower, StepsTheOnePoleFactorByFactor)
{
    using pelmora::simd::Float4;
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f), rate (1.0f, 2000.0f);
    const float sampleStep = 1.0f / 48000.0f;
    int foldedDiffers = 0;

    for (int i = 0; i < 2000; ++i)
    {
        const float state = value (rng), x = value (rng), r = rate (rng);
        // The product is formed as ((x - state) times rate) times step. Floats are not
        // associative, so this grouping is part of the contract.
        const float expected = state + ((x - state) * r) * sampleStep;
        ASSERT_EQ (pelmora::EnvelopeFollower::follow (state, x, r, sampleStep), expected) << i;
        // Counts the draws where folding rate and step first gives a different float, so the check
        // at the end proves the test can tell the two orders apart.
        foldedDiffers += (state + (x - state) * (r * sampleStep)) != expected;

        const float c = r * sampleStep;
        float plain = state;
        ASSERT_EQ (pelmora::LfoLowpass::step (plain, x, c), state + (x - state) * c) << i;
        ASSERT_EQ (plain, state + (x - state) * c) << i;
        float dc = state;
        // The DC blocker returns the input minus its lowpassed state, a one-pole highpass.
        ASSERT_EQ (pelmora::DcBlocker::step (dc, x, c), x - (state + (x - state) * c)) << i;

        // The lanes carry swapped and negated values, so each lane must match the scalar
        // followOnePole on its own.
        Float4 lanes = Float4{state, x, -state, -x};
        const Float4 in{x, state, -x, -state};
        const Float4 followed = pelmora::MeterFollower::step (lanes, in, Float4{c, c, c, c});
        for (int lane = 0; lane < 4; ++lane)
        {
            float one = Float4{state, x, -state, -x}[lane];
            ASSERT_EQ (followed[lane], pelmora::followOnePole (one, in[lane], c)) << i;
        }
    }
    EXPECT_GT (foldedDiffers, 0);
}

TEST (EnvelopeFollower, PrepareRestartsFromSilence)
{
    pelmora::EnvelopeFollower follower;
    follower.state = 0.7f;
    // prepare clears the state and sets the sample step to one over the rate.
    follower.prepare (96000.0f);
    EXPECT_EQ (follower.state, 0.0f);
    EXPECT_FLOAT_EQ (follower.sampleStep, 1.0f / 96000.0f);
}

TEST (RandomLowpass, UnityAtDcAndResonantOvershoot)
{
    struct Case
    {
        float q;
        float minPeak, maxPeak;
    };

    // Step response of a second-order lowpass: 4.3 % overshoot at Q 0.707,
    // about 44 % at Q 2.
    for (auto c : {Case{0.707f, 1.03f, 1.06f}, Case{2.0f, 1.40f, 1.48f}})
    {
        pelmora::RandomLowpass filter;
        filter.cutoffSmoother.setTarget (30.0f);
        filter.resonanceSmoother.setTarget (c.q);
        filter.prepare (44100.0f);

        std::vector<float> l (1024), r (1024);
        float peak = 0.0f;
        for (int block = 0; block < 200; ++block)
        {
            std::fill (l.begin(), l.end(), 1.0f);
            // The right channel gets the negated step. It must come out as the exact negative,
            // which shows both channels run the same coefficients independently.
            std::fill (r.begin(), r.end(), -1.0f);
            filter.process (l.data(), r.data(), 1024);
            for (size_t k = 0; k < 1024; ++k)
            {
                peak = std::max (peak, l[k]);
                ASSERT_FLOAT_EQ (r[k], -l[k]);
            }
        }

        EXPECT_GT (peak, c.minPeak) << "Q " << c.q;
        EXPECT_LT (peak, c.maxPeak) << "Q " << c.q;
        // After 200 blocks, about 4.6 s, the step response has settled to unity at DC.
        EXPECT_NEAR (l[1023], 1.0f, 1e-5f);
    }
}

TEST (DcBlocker, RemovesDcAndPassesAudio)
{
    // The angular cut-off is 2π times 8 Hz, in rad/s.
    const float c = pelmora::onePoleCoefficient (50.265484f, 44100.0f);
    float state = 0.0f;

    std::vector<float> x (44100, 0.5f);
    for (auto& sample : x)
        sample = pelmora::DcBlocker::step (state, sample, c);
    // Down by more than 70 dB; single precision stalls the one-pole just short of 0.
    EXPECT_NEAR (x.back(), 0.0f, 1.6e-4f);

    const float w = 2.0f * 3.14159265f * 1000.0f / 44100.0f;
    for (size_t k = 0; k < x.size(); ++k)
        x[k] = std::sin (w * (float) k);
    state = 0.0f;
    for (auto& sample : x)
        sample = pelmora::DcBlocker::step (state, sample, c);
    float peak = 0.0f;
    // Only the second half is measured, so the highpass's start-up transient is excluded. At 1
    // kHz, far above the cut-off, the gain is near 1.
    for (size_t k = x.size() / 2; k < x.size(); ++k)
        peak = std::max (peak, std::abs (x[k]));
    EXPECT_NEAR (peak, 1.0f, 0.001f);
}

TEST (OnePoleCoefficient, MatchesTheCutOffAndClamps)
{
    // The coefficient is 1 - e^{-ωc / fs}. 125.66371 rad/s is 2π times 20 Hz, and 1256.6371 is 2π
    // times 200 Hz.
    EXPECT_NEAR (pelmora::onePoleCoefficient (125.66371f, 44100.0f), 1.0 - std::exp (-2.0 * M_PI * 20.0 / 44100.0), 1e-7);
    EXPECT_NEAR (pelmora::onePoleCoefficient (1256.6371f, 48000.0f), 1.0 - std::exp (-2.0 * M_PI * 200.0 / 48000.0), 1e-7);
    // An ωc / fs this large would put the coefficient at 1 anyway. The check requires exactly 1.
    EXPECT_EQ (pelmora::onePoleCoefficient (1e9f, 1.0f), 1.0f);
}

//==============================================================================
// Through the road: what the sources do to the frequency.

TEST (RandomModulator, SpeedZeroParksItAtItsDepth)
{
    for (bool synced : {false, true})
    {
        Harness h;
        h.values.rndSpeed = 0.0f;
        h.values.rndSync = synced ? 1.0f : 0.0f;
        h.transport = {true, true, true, 120.0, true, true, 3.3};
        h.settle (3.0);

        // The default depths: "MODRnd" 0.25 weighted against "MODLfo" 0.5.
        const float depth = 0.1318f;
        for (size_t k = 0; k < 1024; k += 101)
        {
            EXPECT_NEAR (h.chunk().rnd[0][k], depth, 1e-4f) << "synced " << synced;
            EXPECT_NEAR (h.chunk().rnd[1][k], depth, 1e-4f) << "synced " << synced;
        }
        // The random meter maps -1..1 onto 0..1, so the parked value of 1.0 reads 1.
        EXPECT_NEAR (h.meters[1].load(), 1.0f, 1e-4f);
    }
}

TEST (RandomModulator, OnlySpeedsBelowTheLowestStepParkIt)
{
    struct Case
    {
        float speed;
        bool parked;
    };

    // 0.01 runs at 0 Hz like 0.00 but keeps the values it holds; only what
    // lies below it is parked at 1.0.
    for (auto c : {Case{0.0f, true}, Case{0.005f, true}, Case{0.01f, false}})
    {
        Harness h;
        roadtest::holdRandomValues (h, c.speed, 0.0f);

        const auto& left = h.road->rndGenerator.left;
        const auto& right = h.road->rndGenerator.right;
        const float phase = left.phase;
        const float held = left.heldValue;
        // All three speeds run at 0 Hz: neither the phase nor the held value moves over 4096
        // samples.
        h.process (4096);
        EXPECT_EQ (left.phase, phase) << c.speed;
        EXPECT_EQ (left.heldValue, held) << c.speed;

        // RND Width 0: both channels carry the mono sum of the held values.
        const float mono = (left.heldValue + right.heldValue) * 0.70710677f;
        // Guards against held values that happen to land near 1.0, where parked and unparked cases
        // could not be told apart.
        ASSERT_GT (std::abs (mono - 1.0f), 0.1f) << "held values too close to the parked value";
        const float expected = c.parked ? 1.0f : mono;

        for (size_t k : {0, 511, 1023})
            for (size_t ch = 0; ch < 2; ++ch)
                EXPECT_NEAR (h.chunk().rnd[ch][k], expected * roadtest::soleDepth, 1e-4f) << c.speed;
        // The meter maps a value v in -1..1 to (v + 1) / 2.
        EXPECT_NEAR (h.meters[1].load(), (expected + 1.0f) * 0.5f, 1e-4f) << c.speed;
    }
}

TEST (RandomModulator, FlippedSilentEnvelopeGivesFullShares)
{
    struct Case
    {
        float envTo;
        bool flip;
        float extraRateHz;
        float depth;
    };

    // Both depth knobs at 0 share the depth curve's point 0 equally.
    const float knobDepth = 0.0000005f;
    const Case cases[] = {
        {0.25f, true, 15.0f, 0.25f + knobDepth},
        {0.0f, true, 20.0f, knobDepth},
        {1.0f, true, 0.0f, 1.0f},
        {0.25f, false, 0.0f, knobDepth},
    };

    for (const auto& c : cases)
    {
        Harness h;
        h.values.rndSpeed = 0.0f; // no speed of its own, held at 1.0
        h.values.modLfo = 0.0f;
        h.values.modRnd = 0.0f;
        h.values.envSensitivity = 0.0f;
        h.values.envFlip = c.flip ? 1.0f : 0.0f;
        h.values.rndEnvTo = c.envTo;
        h.settle (3.0);

        const float before = h.road->rndGenerator.left.phase;
        h.process (1024);
        // Adding 1 before fmod wraps a phase that passed 1 back into 0..1.
        const float advance = std::fmod (h.road->rndGenerator.left.phase - before + 1.0f, 1.0f);

        // The phase advance is rate times 1024 / 44100: 15 Hz gives about 0.3483 and 20 Hz about
        // 0.4644, while 0 Hz gives 0.
        EXPECT_NEAR (advance, std::fmod (c.extraRateHz * 1024.0f / 44100.0f, 1.0f), 1e-4f) << c.envTo << " " << c.flip;
        EXPECT_NEAR (h.chunk().rnd[0][500], c.depth, 1e-4f) << c.envTo << " " << c.flip;
        // A silent input gives an envelope of 0, which reads 1 once flipped.
        EXPECT_NEAR (h.meters[2].load(), c.flip ? 1.0f : 0.0f, 1e-4f);
    }
}

TEST (Frequency, ZeroDepthsLeaveMainFrequencyAlone)
{
    struct Case
    {
        float main;
        float expectedHz; // points of the frequency curve
    };

    // With both depths at 0, the frequency is the curve value at the main setting on every sample
    // of both channels.
    const Case cases[] = {{0.0f, 32.653f}, {0.25f, 98.746f}, {0.5f, 510.061f}, {0.68f, 1847.877f}, {0.9f, 9154.548f}, {0.99f, 17661.49f}, {1.0f, 19000.0f}};

    for (auto [main, expected] : cases)
    {
        Harness h;
        h.values.modLfo = 0.0f;
        h.values.modRnd = 0.0f;
        h.values.mainFrequency = main;
        h.values.lfoSpeed = 1.0f;
        h.values.rndSpeed = 1.0f;
        h.settle (2.0);

        for (size_t c = 0; c < 2; ++c)
            for (size_t k = 0; k < 1024; k += 7)
                ASSERT_NEAR (h.chunk().frequency[c][k], expected, expected * 1e-5f) << main;
    }
}

TEST (Frequency, StaysWithinTheCurveAndReachesItsEnds)
{
    struct Case
    {
        float main;
        float expectedExtreme;
    };

    for (auto c : {Case{1.0f, 19000.0f}, Case{0.0f, 32.653f}})
    {
        Harness h;
        h.values.mainFrequency = c.main;
        h.values.modLfo = 1.0f;
        h.values.modRnd = 1.0f;
        h.values.lfoSpeed = 1.0f;
        h.values.lfoShape = 1.0f;
        h.values.rndSpeed = 1.0f;
        h.values.rndBounce = 1.0f;
        h.values.rndWidth = 1.0f;
        h.values.envSensitivity = 1.0f;

        float lowest = 1e9f, highest = 0.0f;
        for (int block = 0; block < 200; ++block)
        {
            // Blocks alternate between +0.9 and -0.9 input, so the envelope keeps moving and the
            // frequency is driven to both ends.
            h.process (1024, block % 2 ? 0.9f : -0.9f);
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t k = 0; k < 1024; ++k)
                {
                    lowest = std::min (lowest, h.chunk().frequency[ch][k]);
                    highest = std::max (highest, h.chunk().frequency[ch][k]);
                }
        }

        EXPECT_GE (lowest, 32.653f);
        EXPECT_LE (highest, 19000.0f);
        // A high main setting must hit the top of the curve exactly, and a low one the bottom, so
        // the clamp lands on the end points rather than near them.
        EXPECT_EQ (c.main > 0.5f ? highest : lowest, c.expectedExtreme);
    }
}

TEST (Lfo, ShapeRunsFromRoundedTriangleToNearSquare)
{
    struct Case
    {
        float shape;
        float minShareNearPeak, maxShareNearPeak;
    };

    // Share of the time the LFO spends above 95 % of its swing.
    for (auto c : {Case{0.0f, 0.0f, 0.15f}, Case{1.0f, 0.85f, 1.0f}})
    {
        Harness h;
        h.values.lfoShape = c.shape;
        h.values.lfoSpeed = 0.5f; // about 3 Hz
        h.values.modLfo = 1.0f;
        h.values.modRnd = 0.0f;
        h.settle (1.0);

        // Counts the samples whose magnitude exceeds 0.95, the share of time spent near either
        // peak.
        int near = 0, total = 0;
        float top = -2.0f, bottom = 2.0f;
        for (int block = 0; block < 64; ++block)
        {
            h.process (1024);
            for (size_t k = 0; k < 1024; ++k)
            {
                const float v = h.chunk().lfo[0][k];
                near += std::abs (v) > 0.95f ? 1 : 0;
                ++total;
                top = std::max (top, v);
                bottom = std::min (bottom, v);
            }
        }

        const float share = (float) near / (float) total;
        EXPECT_GE (share, c.minShareNearPeak) << c.shape;
        EXPECT_LE (share, c.maxShareNearPeak) << c.shape;
        // Both shapes must still reach the full ±1 swing, so only the time spent near the peaks
        // differs between them.
        EXPECT_NEAR (top, 1.0f, 0.01f);
        EXPECT_NEAR (bottom, -1.0f, 0.01f);
    }
}

} // namespace
