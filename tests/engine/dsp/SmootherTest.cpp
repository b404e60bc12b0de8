#include "ParameterSmoother.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using pelmora::ParameterSmoother;

namespace
{
constexpr int rampLength = ParameterSmoother::maxRampLength;

bool rampHolds (const ParameterSmoother& s, float value)
{
    for (float v : s.ramp)
        if (v != value)
            return false;
    return true;
}

// A prepared smoother resting at `value`.
ParameterSmoother settledAt (float value)
{
    ParameterSmoother s;
    s.setTarget (value);
    s.prepare (44100.0f);
    s.process (1);
    return s;
}
} // namespace

TEST (ParameterSmoother, CoefficientFollowsRateAndCutoff)
{
    struct Case
    {
        float cutoff;
        float rate;
        float expected;
    };
    const Case cases[] = {
        {5.0f, 44100.0f, 0.000712f},
        {5.0f, 88200.0f, 0.000356f},
        {1.0f, 44100.0f, 0.0001425f},
        {-5.0f, 44100.0f, 0.0f}, // a negative step is clamped to 0
        {5.0f, 0.0f, 1.0f},
    };

    for (const auto& c : cases)
    {
        ParameterSmoother s (c.cutoff);
        s.prepare (c.rate);
        SCOPED_TRACE ("cut-off " + std::to_string (c.cutoff) + " Hz at " + std::to_string (c.rate) + " Hz");
        EXPECT_EQ (s.sampleRate, c.rate);
        EXPECT_NEAR (s.coefficient, c.expected, 1e-6);
        // Single precision: 1 - e cancels to within one ulp of e (6e-8) near 1.
        if (c.rate > 0.0f && c.cutoff > 0.0f)
            EXPECT_NEAR (s.coefficient, 1.0 - std::exp (-2.0 * M_PI * c.cutoff / c.rate), 6e-8);
    }

    EXPECT_EQ (ParameterSmoother().cutoffHz, 5.0f);
}

TEST (ParameterSmoother, PrepareSnapsToTargetAndKeepsActivity)
{
    ParameterSmoother s;
    EXPECT_FALSE (s.active);
    EXPECT_TRUE (rampHolds (s, 0.0f));

    // A starting value given before the first preparation.
    s.setTarget (0.7f);
    s.prepare (48000.0f);
    EXPECT_EQ (s.current, 0.7f);
    EXPECT_TRUE (rampHolds (s, 0.7f));
    EXPECT_TRUE (s.active);

    s.process (64);
    EXPECT_FALSE (s.active);
    EXPECT_TRUE (rampHolds (s, 0.7f));
}

TEST (ParameterSmoother, TargetMovesOnlyBeyondThreshold)
{
    struct Case
    {
        float value;
        bool taken;
    };
    const Case cases[] = {
        {0.50005f, false},
        {0.49995f, false},
        {0.5f, false},
        {0.5002f, true},
        {0.4998f, true},
        {std::numeric_limits<float>::quiet_NaN(), false},
        {-std::numeric_limits<float>::quiet_NaN(), false},
    };

    for (const auto& c : cases)
    {
        auto s = settledAt (0.5f);
        ASSERT_FALSE (s.active);
        s.setTarget (c.value);
        SCOPED_TRACE ("value " + std::to_string (c.value));
        EXPECT_EQ (s.active, c.taken);
        EXPECT_EQ (s.target, c.taken ? c.value : 0.5f);

        s.process (rampLength);
        for (float v : s.ramp)
            ASSERT_FALSE (std::isnan (v));
    }
}

TEST (ParameterSmoother, CreepingValueMovesTargetInSteps)
{
    auto s = settledAt (0.0f);
    int accepted = 0;
    float value = 0.0f;

    for (int block = 0; block < 100; ++block)
    {
        value += 0.00004f;
        const float before = s.target;
        s.setTarget (value);
        if (s.target != before)
        {
            ++accepted;
            EXPECT_GT (std::abs (s.target - before), 0.0001f);
        }
        EXPECT_LE (std::abs (s.target - value), 0.0001f);
    }

    // 0.004 of drift in steps just over 0.0001: one accepted value per three blocks.
    EXPECT_EQ (accepted, 33);
}

TEST (ParameterSmoother, StepResponseRisesMonotonicallyWithoutOvershoot)
{
    ParameterSmoother s;
    s.prepare (44100.0f);
    s.setTarget (1.0f);
    s.process (rampLength);

    EXPECT_EQ (s.ramp[0], s.coefficient);
    EXPECT_EQ (s.current, s.ramp[rampLength - 1]);

    float previous = 0.0f;
    for (int call = 0; call < 4; ++call)
    {
        if (call > 0)
            s.process (rampLength);
        for (float v : s.ramp)
        {
            ASSERT_GT (v, previous);
            ASSERT_LT (v, 1.0f);
            previous = v;
        }
    }

    // After a time constant (1 / (2 pi 5 Hz), about 1400 samples) it has covered 1 - 1/e.
    ParameterSmoother t;
    t.prepare (44100.0f);
    t.setTarget (1.0f);
    t.process (1024);
    t.process (379);
    EXPECT_NEAR (t.ramp[378], 1.0 - std::exp (-1.0), 1e-3);
}

TEST (ParameterSmoother, SettledRampHoldsTargetInEveryEntry)
{
    ParameterSmoother s;
    s.prepare (44100.0f);
    s.setTarget (-2.0f);

    int calls = 0;
    while (s.active && calls < 1000)
    {
        s.process (100);
        ++calls;
    }

    ASSERT_FALSE (s.active);
    EXPECT_GT (calls, 130); // a distance of 2 shrinks below 0.0001 after about 13900 samples
    EXPECT_EQ (s.current, -2.0f);
    EXPECT_TRUE (rampHolds (s, -2.0f)); // all 1024 entries, though the call asked for 100

    s.process (rampLength);
    EXPECT_TRUE (rampHolds (s, -2.0f));
}

TEST (ParameterSmoother, EmptyCallSettlesOnlyWhenClose)
{
    // Far from the target: nothing changes.
    ParameterSmoother far;
    far.prepare (44100.0f);
    far.setTarget (1.0f);
    far.process (16);
    const auto rampBefore = far.ramp;
    const float currentBefore = far.current;
    far.process (0);
    EXPECT_TRUE (far.active);
    EXPECT_EQ (far.current, currentBefore);
    EXPECT_EQ (far.ramp, rampBefore);

    // Within 0.0001: settles and fills the ramp.
    auto near = settledAt (0.3f);
    near.current = 0.30005f;
    near.active = true;
    near.process (0);
    EXPECT_FALSE (near.active);
    EXPECT_EQ (near.current, 0.3f);
    EXPECT_TRUE (rampHolds (near, 0.3f));
}

// Above about 1.5 a glide stalls short of the 0.0001 window: each step rounds
// to nothing. The ramp must still be the one-pole's, step for step, and say
// that it no longer changes, so readers can skip per-sample work.
TEST (ParameterSmoother, StalledGlideKeepsTheOnePoleRampAndReportsItConstant)
{
    for (float target : {2.023f, 3.078f, 3.92141f, 8.0f, -5.5f})
    {
        SCOPED_TRACE (target);
        ParameterSmoother s;
        s.prepare (48000.0f);
        s.setTarget (target);

        float current = 0.0f;
        bool stalled = false;
        for (int call = 0; call < 600; ++call)
        {
            s.process (256);
            bool constant = true;
            for (int i = 0; i < 256; ++i)
            {
                current += (target - current) * s.coefficient;
                ASSERT_EQ (s.ramp[(size_t) i], current) << "call " << call << " sample " << i;
                constant = constant && s.ramp[(size_t) i] == s.ramp[0];
            }
            if (s.rampIsConstant)
                EXPECT_TRUE (constant) << "call " << call;
            stalled = stalled || (s.active && s.rampIsConstant);
        }
        EXPECT_TRUE (s.active || s.current == target);
        EXPECT_TRUE (stalled || ! s.active);
    }

    ParameterSmoother gliding;
    gliding.prepare (48000.0f);
    gliding.setTarget (1.0f);
    gliding.process (64);
    EXPECT_FALSE (gliding.rampIsConstant);
    EXPECT_TRUE (settledAt (0.5f).rampIsConstant);
}

// A stalled glide writes its ramp only when the entries asked for do not
// already hold its value: whatever the lengths asked for in turn, and after
// real glides in between, every entry read must hold the value.
TEST (ParameterSmoother, StalledRampHoldsItsValueForEveryLength)
{
    ParameterSmoother s;
    s.setTarget (2.0f);
    s.prepare (48000.0f);
    s.setTarget (2.0003f); // stalls at once: a step no longer moves 2.0
    s.setTarget (2.0f);
    s.setTarget (8.0f);

    // Glide towards 8 until the steps stop moving the value, then ask for
    // chunks of changing length; a new target far away glides again.
    int stalledCalls = 0;
    const int lengths[] = {100, 1024, 50, 700, 1024, 3, 512};
    for (int call = 0; call < 4000; ++call)
    {
        const int n = lengths[call % 7];
        if (call == 3000)
            s.setTarget (40.0f);
        s.process (n);
        if (! (s.active && s.rampIsConstant))
            continue;

        ++stalledCalls;
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (s.ramp[(size_t) i], s.current) << "call " << call << " sample " << i;
    }
    EXPECT_GT (stalledCalls, 100);
}

TEST (ParameterSmoother, TargetThatLeavesAndComesBackSettlesToAFullRamp)
{
    // A synced rate overrides the knob's rate every block: the target leaves
    // and returns before the next process call.
    struct Case
    {
        float settled;
        float detour;
        float back;
    };
    const Case cases[] = {
        {1.0f, 3.0f, 1.0f},
        {1.0f, 3.0f, 1.00005f}, // back within the threshold of the detour's target: taken
        {0.0f, 5.0f, -0.0f},    // the sign of a zero target is kept
    };

    for (const auto& c : cases)
    {
        auto s = settledAt (c.settled);
        s.setTarget (c.detour);
        s.setTarget (c.back);
        s.process (32);

        EXPECT_FALSE (s.active);
        EXPECT_EQ (s.current, s.target);
        EXPECT_TRUE (rampHolds (s, s.target)) << "back to " << c.back;
        EXPECT_EQ (std::signbit (s.ramp[rampLength - 1]), std::signbit (c.back)) << "back to " << c.back;
    }
}

TEST (ParameterSmoother, SettlingAfterAGlideRefillsTheWholeRamp)
{
    auto s = settledAt (1.0f);
    s.setTarget (1.01f);
    s.process (16); // ramp[0 .. 16) now glides
    // Back at the settled value, as if the glide had just returned there.
    s.target = 1.0f;
    s.current = 1.0f;
    s.process (8);
    EXPECT_FALSE (s.active);
    EXPECT_TRUE (rampHolds (s, 1.0f));
}
