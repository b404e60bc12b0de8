// The road's envelope follower and the four phase accumulators of its two
// generators run side by side in one loop, the follower without a comparison
// while attack and release share one rate, and the random draws at the wraps
// are made after the loop.
#include "RoadTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace
{

// The envelope follower and the four phase accumulators run in one loop,
// with the random draws made afterwards: the envelope must be the comparing
// one-pole, and the generators what their own advances give, drawing the same
// values of the C library's sequence.
TEST (SourcesLoop, IsTheFollowerAndThePlainAdvances)
{
    struct Case
    {
        const char* name;
        bool rndSync;
        bool flip;
        bool glidingSpeed; // attack and release glide: the comparing form
    };

    for (auto c : {Case{"free", false, false, false},
                   Case{"free, flipped", false, true, false},
                   Case{"free, gliding speed", false, false, true},
                   Case{"synced, gliding speed", true, true, true}})
    {
        SCOPED_TRACE (c.name);
        roadtest::Harness h (48000.0);
        // A tempo but no transport running: the synced rate without phase jumps.
        h.transport = {true, true, true, 240.0, false, false, 0.0};
        auto& v = h.values;
        v.rndSync = c.rndSync ? 1.0f : 0.0f;
        v.rndSyncSpeed = 16.0f; // 6 cycles a beat at 240 bpm: 24 Hz
        v.rndSpeed = 1.0f;      // 20 Hz, and up to 20 Hz more from the envelope
        v.rndEnvTo = 0.0f;
        v.lfoSpeed = 1.0f;
        v.lfoWidth = 0.7f;
        v.envSensitivity = 1.0f;
        v.envFlip = c.flip ? 1.0f : 0.0f;
        h.settle (0.3, 48000.0, 0.1f);
        int draws = 0;

        for (int block = 0; block < 30; ++block)
        {
            if (c.glidingSpeed)
                v.envSpeed = block % 2 == 0 ? 0.1f : 0.9f;

            auto& road = *h.road;
            // Copies from before the block; the targets of the previous block
            // stay, apart from the ENV Speed that the block itself sets.
            auto envelope = road.envelope;
            auto rnd = road.rndGenerator;
            auto lfo = road.lfoGenerator;

            const int n = 1000;
            const auto left = roadtest::noise ((size_t) n, 60u + (unsigned) block, 0.3f);
            const auto right = roadtest::noise ((size_t) n, 90u + (unsigned) block, 0.3f);
            h.left = left;
            h.right = right;
            std::srand (11u + (unsigned) block);
            h.processBuffers();
            const auto& chunk = h.chunk();

            envelope.attackSmoother.setTarget (road.envelope.attackSmoother.target);
            envelope.releaseSmoother.setTarget (road.envelope.releaseSmoother.target);
            envelope.attackSmoother.process (n);
            envelope.releaseSmoother.process (n);
            envelope.sensitivitySmoother.process (n);

            // The follower on the raw input sum, attack when rising.
            std::vector<float> toRate ((size_t) n);
            float state = envelope.state;
            for (size_t k = 0; k < (size_t) n; ++k)
            {
                const float x = std::abs (left[k] + right[k]) * envelope.sensitivitySmoother.ramp[k];
                const float r = x >= state ? envelope.attackSmoother.ramp[k] : envelope.releaseSmoother.ramp[k];
                state = state + (x - state) * r * envelope.sampleStep;
                const float env = c.flip ? 1.0f - state : state;
                ASSERT_EQ (chunk.env[k], env) << "block " << block << " sample " << k;

                const float share = env * road.envRateSmoother.ramp[k];
                toRate[k] = (share < 0.0f ? 0.0f : (share > 1.0f ? 1.0f : share)) * 20.0f;
            }
            EXPECT_EQ (road.envelope.state, state);

            // The plain advances, drawing in the road's order from the same seed.
            std::srand (11u + (unsigned) block);
            if (c.rndSync)
                rnd.advance (n);
            else
            {
                rnd.widthSmoother.process (n);
                rnd.left.advance (n, toRate.data());
                rnd.right.advance (n, toRate.data());
                rnd.offsetRightPhases (n);
            }
            lfo.advance (n);

            const std::pair<const pelmora::PhaseChannel*, const pelmora::PhaseChannel*> pairs[] = {
                {&road.rndGenerator.left, &rnd.left},
                {&road.rndGenerator.right, &rnd.right},
                {&road.lfoGenerator.left, &lfo.left},
                {&road.lfoGenerator.right, &lfo.right},
            };
            for (const auto& [got, expected] : pairs)
            {
                ASSERT_EQ (got->phase, expected->phase) << "block " << block;
                ASSERT_EQ (got->heldValue, expected->heldValue) << "block " << block;
                for (size_t k = 0; k < (size_t) n; ++k)
                {
                    ASSERT_EQ (got->phaseBuffer[k], expected->phaseBuffer[k]) << "block " << block << " sample " << k;
                    ASSERT_EQ (got->valueBuffer[k], expected->valueBuffer[k]) << "block " << block << " sample " << k;
                    draws += k > 0 && got->valueBuffer[k] != got->valueBuffer[k - 1] ? 1 : 0;
                }
            }
        }

        // 0.6 s of four channels at 20 Hz and more.
        EXPECT_GT (draws, 40);
    }
}

} // namespace
