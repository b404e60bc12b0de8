// The road's lane passes seen from outside: its meter followers side by side
// in lanes, and its eight-lane passes against its four-lane ones.
#include "RoadTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace
{

// The four meter followers run inside the road side by side in lanes: the
// envelope and level sources come out as the 20 Hz one-pole of what went
// in, and the level meter as 20 times their RMS.
TEST (RoadPasses, MeterSourcesAreTheirFollowersInLanes)
{
    for (bool wide : roadtest::laneWidths())
    {
        SCOPED_TRACE (wide ? "eight lanes" : "four lanes");
        roadtest::Harness h (48000.0);
        h.road->instructionSet = roadtest::setForWidth (wide);
        h.values.envSensitivity = 0.7f;
        h.settle (0.5, 48000.0, 0.05f);
        h.values.inputLevel = 0.75f; // the gain glides during the next block

        auto followers = h.road->meterFollowers;
        h.left = roadtest::noise (700, 3, 0.3f);
        h.right = roadtest::noise (700, 4, 0.3f);
        const auto left = h.left, right = h.right;
        h.processBuffers();

        const auto& chunk = h.chunk();
        const auto& gain = h.road->inputLevelSmoother.ramp;
        double sumOfSquares = 0.0;
        float sum = 0.0f;
        for (size_t k = 0; k < 700; ++k)
        {
            const float env = followers[2].state + (chunk.env[k] - followers[2].state) * followers[2].coefficient;
            followers[2].state = env;
            ASSERT_EQ (chunk.meterSources[2][k], env) << k;
            const float x = left[k] * gain[k] + right[k] * gain[k];
            const float level = followers[3].state + (x - followers[3].state) * followers[3].coefficient;
            followers[3].state = level;
            ASSERT_EQ (chunk.meterSources[3][k], level) << k;
            sum += level * level;
            sumOfSquares += (double) level * level;
        }
        EXPECT_EQ (h.road->meterFollowers[2].state, followers[2].state);
        EXPECT_EQ (h.road->meterFollowers[3].state, followers[3].state);
        EXPECT_EQ (h.meters[3].load(), 20.0f * std::sqrt (sum / 700.0f));
        EXPECT_NEAR (h.meters[3].load(), 20.0 * std::sqrt (sumOfSquares / 700.0), 1e-5);
        EXPECT_EQ (h.meters[2].load(), chunk.meterSources[2][0]);
    }
}

// The eight-lane passes are picked at run time; wherever they run, the road
// must give what its four-lane passes give, bit for bit, through glides of
// every smoothed quantity the passes read.
TEST (RoadPasses, EightLanesGiveWhatFourGive)
{
    if (pelmora::hostInstructionSet() < pelmora::InstructionSet::avx2)
        GTEST_SKIP() << "no AVX2 on this processor";

    roadtest::Harness narrow (48000.0), wide (48000.0);
    narrow.road->instructionSet = pelmora::InstructionSet::portable;
    wide.road->instructionSet = pelmora::InstructionSet::avx2;

    for (int block = 0; block < 24; ++block)
    {
        for (auto* h : {&narrow, &wide})
        {
            auto& v = h->values;
            v.envSensitivity = block % 6 < 3 ? 0.8f : 0.2f;
            v.envFlip = block % 8 < 4 ? 0.0f : 1.0f;
            v.lfoShape = block % 5 < 2 ? 0.9f : 0.1f;
            v.lfoSpeed = 0.95f;
            v.lfoWidth = block % 4 < 2 ? 1.0f : 0.3f;
            v.modLfo = block % 7 < 3 ? 1.0f : 0.4f;
            v.modRnd = 0.8f;
            v.rndSpeed = 0.9f;
            v.rndWave = block % 10 < 5 ? 0.0f : 1.0f;
            v.rndShape = block < 12 ? 0.1f : 0.6f;
            v.mainFrequency = block % 3 == 0 ? 0.9f : 0.3f;
            v.inputLevel = block % 4 == 0 ? 0.8f : 0.6f;
            h->left = roadtest::noise (1000, 100u + (unsigned) block, 0.4f);
            h->right = roadtest::noise (1000, 200u + (unsigned) block, 0.4f);
        }

        // Both draw from the one C library generator: start each from the same seed.
        std::srand (7u + (unsigned) block);
        narrow.processBuffers();
        std::srand (7u + (unsigned) block);
        wide.processBuffers();

        ASSERT_EQ (narrow.left, wide.left) << "block " << block;
        ASSERT_EQ (narrow.right, wide.right) << "block " << block;
        for (size_t c = 0; c < 2; ++c)
            for (size_t k = 0; k < 1000; ++k)
            {
                ASSERT_EQ (narrow.chunk().frequency[c][k], wide.chunk().frequency[c][k]) << "block " << block << " sample " << k;
                ASSERT_EQ (narrow.chunk().lfo[c][k], wide.chunk().lfo[c][k]) << "block " << block << " sample " << k;
            }
        for (size_t m = 0; m < 4; ++m)
            ASSERT_EQ (narrow.meters[m].load(), wide.meters[m].load()) << "meter " << m;
    }
}

} // namespace
