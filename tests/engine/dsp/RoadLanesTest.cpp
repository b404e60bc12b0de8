// The road's random lowpass runs both channels in vector lanes, with one
// design per chunk while its settings hold, and its LFO shaper several
// samples at a time: each must give what the plain form gives.
#include "BiquadDesigner.h"
#include "Modulation.h"
#include "RoadTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using pelmora::RandomLowpass;

// While cut-off and Q hold still the lowpass designs once per chunk; the
// output must be the per-sample design's, held or gliding.
TEST (RoadLanes, RandomLowpassMatchesAPerSampleDesign)
{
    RandomLowpass filter;
    filter.prepare (48000.0f);
    filter.states = {0.01, -0.02, 0.03, 0.005};

    RandomLowpass reference;
    reference.prepare (48000.0f);
    reference.states = filter.states;

    for (int block = 0; block < 40; ++block)
    {
        // Glide for a while, then hold: the cut-off smoother (1 Hz) stalls
        // short of its target and keeps one value.
        const float cutoff = block < 20 ? 20.0f : 3.0f;
        for (auto* f : {&filter, &reference})
        {
            f->cutoffSmoother.setTarget (cutoff);
            f->resonanceSmoother.setTarget (block % 10 < 5 ? 2.0f : 0.707f);
        }

        auto left = roadtest::noise (1024, 20u + (unsigned) block), right = roadtest::noise (1024, 40u + (unsigned) block);
        auto expectedLeft = left, expectedRight = right;
        filter.process (left.data(), right.data(), 1024);

        reference.cutoffSmoother.process (1024);
        reference.resonanceSmoother.process (1024);
        reference.gainSmoother.process (1024);
        double z[4] = {reference.states[0], reference.states[1], reference.states[2], reference.states[3]};
        for (size_t k = 0; k < 1024; ++k)
        {
            double c[5];
            pelmora::designBiquad (reference, c, reference.cutoffSmoother.ramp[k], reference.resonanceSmoother.ramp[k], reference.gainSmoother.ramp[k]);
            float* samples[2] = {&expectedLeft[k], &expectedRight[k]};
            for (int ch = 0; ch < 2; ++ch)
            {
                const double x = (double) *samples[ch];
                const double y = c[0] * x + z[2 * ch];
                z[2 * ch] = (c[1] * x + z[2 * ch + 1]) - c[3] * y;
                z[2 * ch + 1] = c[2] * x - c[4] * y;
                *samples[ch] = (float) y;
            }
        }
        reference.states = {z[0], z[1], z[2], z[3]};

        ASSERT_EQ (left, expectedLeft) << "block " << block;
        ASSERT_EQ (right, expectedRight) << "block " << block;
    }
}

// The shaper tanh(drive * triangle) / tanh(drive) runs in lanes, and the 200 Hz
// lowpass after it inside the frequency mapping; the LFO must stay within a
// few single-precision steps of the formula, at every shape and width (the
// right channel's phases pass 1 with width).
TEST (RoadLanes, LfoShaperFollowsTheFormula)
{
    for (float shape : {0.0f, 0.5f, 1.0f})
        for (float width : {0.0f, 0.5f, 1.0f})
        {
            SCOPED_TRACE (testing::Message() << "shape " << shape << " width " << width);
            roadtest::Harness h (48000.0);
            h.values.lfoShape = shape;
            h.values.lfoWidth = width;
            h.values.lfoSpeed = 0.9f;
            h.process (4096, 0.1f);
            if (shape == 0.5f)
                h.values.lfoShape = 0.8f; // the next block glides

            auto& road = *h.road;
            const auto states = road.lfoLowpass.states;
            h.process (1000, 0.1f);

            const auto& chunk = pelmora::RoadProbe::lastChunk (road);
            const pelmora::PhaseChannel* channels[2] = {&road.lfoGenerator.left, &road.lfoGenerator.right};
            for (size_t c = 0; c < 2; ++c)
            {
                double s = states[c];
                for (size_t k = 0; k < 1000; ++k)
                {
                    const double phase = std::fmod ((double) channels[c]->phaseBuffer[k], 1.0);
                    const double triangle = 2.0 * std::abs (2.0 * phase - 1.0) - 1.0;
                    const double drive = road.lfoShapeSmoother.ramp[k];
                    const double shaped = std::tanh (drive * triangle) / std::tanh (drive);
                    s = s + (shaped * road.lfoDepthSmoother.ramp[k] - s) * (double) road.lfoLowpass.coefficient;
                    ASSERT_NEAR (chunk.lfo[c][k], s, 2e-6) << "channel " << c << " sample " << k;
                }
                EXPECT_EQ (road.lfoLowpass.states[c], chunk.lfo[c][999]);
            }
        }
}

// While its design holds the random lowpass runs inside the frequency
// mapping's pass, otherwise on its own with a design per sample: either way
// the random source must be exactly the filter's output times the depth.
TEST (RoadLanes, RandomSourceIsItsLowpassTimesTheDepth)
{
    for (bool gliding : {false, true})
    {
        SCOPED_TRACE (gliding ? "gliding cut-off" : "held design");
        roadtest::Harness h (48000.0);
        h.values.rndWave = 1.0f; // the triangle keeps the source moving
        h.values.rndSpeed = 0.8f;
        h.values.envSensitivity = 0.5f;
        h.settle (6.0, 48000.0, 0.1f);
        if (gliding)
            h.values.rndShape = 0.2f;

        auto& road = *h.road;
        RandomLowpass expected = road.rndLowpass;
        h.process (1000, 0.1f);

        std::vector<float> left (1000), right (1000);
        float* const raw[2] = {left.data(), right.data()};
        pelmora::renderWaveformBlock (road.rndGenerator, raw, pelmora::waveformShape::triangle, pelmora::waveformShape::triangle, 1000);
        expected.cutoffSmoother.setTarget (road.rndLowpass.cutoffSmoother.target);
        expected.process (left.data(), right.data(), 1000);
        EXPECT_EQ (expected.cutoffSmoother.rampIsConstant, ! gliding);

        const auto& chunk = h.chunk();
        for (size_t k = 0; k < 1000; ++k)
        {
            ASSERT_EQ (chunk.rnd[0][k], left[k] * chunk.depth[k]) << k;
            ASSERT_EQ (chunk.rnd[1][k], right[k] * chunk.depth[k]) << k;
        }
        EXPECT_EQ (road.rndLowpass.states, expected.states);
    }
}
