/*
 * Tests the engine's chain of trapezoidal allpass stages against a double-precision reference
 * built from the same coefficients. Each test prepares a PhaserEngine, sets its saturation and
 * stage mode, and fills its states. It then calls processStages once per sample and checks
 * stageOutputs and stageStates. ReferenceChain solves the feedback loop by linearity and advances
 * states through the same biased tanh saturator as the engine. The tests cover closed forms,
 * random cases, the stretch of the first two gains, boundedness at full negative feedback,
 * silence, and untouched slots past the chain.
 */
#include "PhaserEngine.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using pelmora::PhaserEngine;

namespace
{
// These are the stage modes each sweep covers; engine.stageCount() turns each one into a chain
// length.
constexpr int stageModes[] = {1, 2, 3};

// The saturation the road writes after preparing its engines.
void setProcessorSaturation (PhaserEngine& engine)
{
    engine.setSaturation (PhaserEngine::defaultSaturation);
}

// These are the coefficients of a trapezoidal allpass at gain g: the output is a·input + b·state,
// and the next state is c·input + a·state before saturation. At g = 0.05, a ≈ 0.9048.
double stageA (double g) { return (1.0 - g) / (1.0 + g); }
double stageB (double g) { return -2.0 / (1.0 + g); }
double stageC (double g) { return 2.0 * g / (1.0 + g); }
// The bias is taken back out, so saturate(0) is exactly 0. Because tanh stays inside (−1, 1), the
// result stays between about −3.3667 and 3.3000, the bounds the full-feedback test checks.
double saturate (double z) { return (std::tanh (0.3 * z + 0.01) - std::tanh (0.01)) / 0.3; }

// A textbook chain of N trapezoidal allpasses, all of gain g, with k times the
// last output subtracted from stage 2's input, the loop solved by linearity.
// States advance as the engine's do: stage 2's from stage 1's output alone.
struct ReferenceChain
{
    std::vector<double> outputs;
    std::vector<double> nextStates;

    // Each output is linear in the extra term added at stage 2. So two runs give the last output
    // as open + slope·extra, and setting extra = −k·last gives last = open/(1 + k·slope). A third
    // run with that extra gives every output. With zero states and u = 1, open = aⁿ and slope =
    // aⁿ⁻¹.
    ReferenceChain (int stages, double g, double k, double u, const float* states)
    {
        const double a = stageA (g), b = stageB (g), c = stageC (g);
        auto run = [&] (double stage2Extra)
        {
            std::vector<double> y ((size_t) stages);
            double in = u;
            for (int i = 0; i < stages; ++i)
            {
                if (i == 1)
                    in += stage2Extra;
                y[(size_t) i] = a * in + b * states[i];
                in = y[(size_t) i];
            }
            return y;
        };

        const double open = run (0.0).back();
        const double slope = run (1.0).back() - open;
        const double last = open / (1.0 + k * slope);
        outputs = run (-k * last);

        nextStates.resize ((size_t) stages);
        for (int m = 0; m < stages; ++m)
        {
            // Stage 2's state takes stage 1's output without the feedback term, so the loop only
            // moves outputs, not the inputs that states see.
            const double in = m == 0 ? u : outputs[(size_t) m - 1];
            nextStates[(size_t) m] = saturate (c * in + a * states[m]);
        }
    }
};

struct RandomState
{
    // The fixed seed makes every trial reproducible; each call to uniform builds a fresh
    // distribution but draws from this shared generator.
    std::mt19937 rng{20240611u};

    float uniform (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (rng); }

    void fillStates (PhaserEngine& engine, float range)
    {
        for (auto& s : engine.stageStates)
            s = uniform (-range, range);
    }
};
} // namespace

TEST (AllpassKernel, ZeroStatesUnitInputClosedForm)
{
    struct Gains
    {
        float g1, g2, w;
    };
    const Gains gains[] = {{0.05f, 0.05f, 0.05f}, {0.01f, 0.6f, 0.1f}, {0.7f, 0.002f, 0.3f}};
    const float feedbacks[] = {-1.0f, -0.6f, 0.0f, 0.45f, 1.0f};

    for (int mode : stageModes)
        for (const auto& g : gains)
            for (float k : feedbacks)
            {
                PhaserEngine engine;
                setProcessorSaturation (engine);
                engine.stageMode = mode;
                const int n = engine.stageCount();
                SCOPED_TRACE (testing::Message() << "N " << n << " g " << g.g1 << "/" << g.g2 << "/" << g.w << " k " << k);

                // Across these tests the arguments run: input, first gain, second gain, gain of
                // the remaining stages, then feedback.
                engine.processStages (1.0f, g.g1, g.g2, g.w, k);

                EXPECT_NEAR (engine.stageOutputs[0], stageA (g.g1), 1e-6);
                for (int i = 2; i <= n; ++i)
                {
                    const double gi = i == 2 ? g.g2 : g.w;
                    const double a = stageA (gi);
                    // With zero states the chain solution gives stage i ≥ 2 as a^i/(1 +
                    // k·a^(n−1)). For example, a = 0.9, n = 4 and k = 1 give stage 2 = 0.81/1.729
                    // ≈ 0.4685.
                    const double denominator = 1.0 + k * std::pow (a, n - 1);
                    const double expected = std::pow (a, i) / denominator;
                    // Rounding a in single precision moves a small loop denominator relatively more.
                    const double tolerance = (2e-6 + n * 1e-7 / denominator) * (1.0 + std::abs (expected));
                    EXPECT_NEAR (engine.stageOutputs[(size_t) i - 1], expected, tolerance) << "stage " << i;
                }
            }
}

TEST (AllpassKernel, WithoutStretchMatchesReferenceChain)
{
    // k = 0 is the plain cascade; other k must match the one solved loop.
    RandomState random;
    int cases = 0;
    for (int mode : stageModes)
        for (float k : {0.0f, -1.0f, -0.7f, 0.3f, 1.0f})
            for (int trial = 0; trial < 300; ++trial)
            {
                PhaserEngine engine;
                setProcessorSaturation (engine);
                engine.stageMode = mode;
                const int n = engine.stageCount();
                random.fillStates (engine, 3.3f);
                // The states are copied first, because processStages overwrites them and the
                // reference needs the old values.
                const auto before = engine.stageStates;
                const float u = random.uniform (-2.0f, 2.0f);
                // A log-uniform draw spreads gains evenly per octave between 0.01 and 0.75, so
                // small gains are tested as often as large ones.
                const float w = std::exp (random.uniform (std::log (0.01f), std::log (0.75f)));

                engine.processStages (u, w, w, w, k);

                const ReferenceChain reference (n, w, k, u, before.data());
                for (int i = 0; i < n; ++i)
                {
                    const double y = reference.outputs[(size_t) i];
                    const double s = reference.nextStates[(size_t) i];
                    ASSERT_NEAR (engine.stageOutputs[(size_t) i], y, 2e-5 * (1.0 + std::abs (y)))
                        << "N " << n << " k " << k << " w " << w << " stage " << i + 1;
                    ASSERT_NEAR (engine.stageStates[(size_t) i], s, 2e-5 * (1.0 + std::abs (s)))
                        << "N " << n << " k " << k << " w " << w << " stage " << i + 1;
                }
                ++cases;
            }
    // This count guards against a loop cut short: 3 modes × 5 feedbacks × 300 trials.
    EXPECT_EQ (cases, 3 * 5 * 300);
}

TEST (AllpassKernel, StretchMovesOnlyTheFirstTwoStages)
{
    RandomState random;
    for (int mode : stageModes)
        for (float stretch : {0.1f, 0.5f, 2.0f})
            for (int trial = 0; trial < 50; ++trial)
            {
                PhaserEngine plain, stretched;
                setProcessorSaturation (plain);
                setProcessorSaturation (stretched);
                plain.stageMode = stretched.stageMode = mode;
                const int n = plain.stageCount();
                random.fillStates (plain, 3.0f);
                stretched.stageStates = plain.stageStates;
                const auto before = plain.stageStates;

                const float u = random.uniform (-1.0f, 1.0f);
                const float w = random.uniform (0.005f, 0.4f);
                const float k = random.uniform (-1.0f, 1.0f);
                // The stretch scales g1 down and g2 up by 2^(n·stretch); for example, n = 4 and
                // stretch 0.5 give a factor of 4. g2 is capped.
                const float g1 = std::exp2 (-(float) n * stretch) * w;
                const float g2 = std::min (std::exp2 ((float) n * stretch) * w, 0.78361720f);

                plain.processStages (u, w, w, w, k);
                stretched.processStages (u, g1, g2, w, k);

                SCOPED_TRACE (testing::Message() << "N " << n << " stretch " << stretch << " w " << w << " k " << k);
                // Exact equality is required here. Outputs from stage 3 on, and states from the
                // fourth on, must not depend on g1 or g2 at all. The third state must differ,
                // because it is fed by stage 2's output.
                for (int i = 2; i < n; ++i)
                    ASSERT_EQ (stretched.stageOutputs[(size_t) i], plain.stageOutputs[(size_t) i]) << "stage " << i + 1;
                for (int m = 3; m < n; ++m)
                    ASSERT_EQ (stretched.stageStates[(size_t) m], plain.stageStates[(size_t) m]) << "state " << m + 1;
                for (int m = 0; m < 3; ++m)
                    ASSERT_NE (stretched.stageStates[(size_t) m], plain.stageStates[(size_t) m]) << "state " << m + 1;

                // Stage 1 stands alone; stage 2 is stage 2 of a loop run wholly at g2.
                const double y1 = stageA (g1) * u + stageB (g1) * before[0];
                EXPECT_NEAR (stretched.stageOutputs[0], y1, 1e-5 * (1.0 + std::abs (y1)));
                const ReferenceChain loop2 (n, g2, k, u, before.data());
                EXPECT_NEAR (stretched.stageOutputs[1], loop2.outputs[1], 2e-5 * (1.0 + std::abs (loop2.outputs[1])));
                const double s2 = saturate (stageC (g2) * y1 + stageA (g2) * before[1]);
                EXPECT_NEAR (stretched.stageStates[1], s2, 2e-5 * (1.0 + std::abs (s2)));
            }
}

TEST (AllpassKernel, StatesStayBoundedAtFullNegativeFeedback)
{
    // The lowest frequency the road supplies, at the lowest oversampled rate.
    const float w = 32.653f * 3.1415927f / 88200.0f;
    struct Case
    {
        int mode;
        double denominator;
    };
    for (auto c : {Case{1, 0.00695}, Case{2, 0.01156}, Case{3, 0.01615}})
    {
        PhaserEngine engine;
        setProcessorSaturation (engine);
        engine.stageMode = c.mode;
        const int n = engine.stageCount();
        SCOPED_TRACE (testing::Message() << "N " << n);
        // With a ≈ 0.99768 here, 1 − a^(n−1) ≈ (n−1)·0.00232. The three expected denominators
        // therefore pin n − 1 at 3, 5 and 7 for modes 1, 2 and 3.
        EXPECT_NEAR (1.0 - std::pow (stageA (w), n - 1), c.denominator, 0.00002);

        RandomState random;
        float lowest = 0.0f, highest = 0.0f, loudestOutput = 0.0f;
        // The square wave flips every 22050 samples, and the noise keeps each run from settling
        // into a fixed cycle.
        for (int t = 0; t < 400000; ++t)
        {
            // A loud square wave at 2 Hz with noise on top: its edges ring the loop.
            const float u = ((t / 22050) % 2 == 0 ? 24.0f : -24.0f) + random.uniform (-6.0f, 6.0f);
            engine.processStages (u, w, w, w, -1.0f);
            for (int m = 0; m < n; ++m)
            {
                lowest = std::min (lowest, engine.stageStates[(size_t) m]);
                highest = std::max (highest, engine.stageStates[(size_t) m]);
                loudestOutput = std::max (loudestOutput, std::abs (engine.stageOutputs[(size_t) m]));
            }
        }
        // Both bounds come from the saturator's range, so neither can hold unless every state
        // passes through it.
        EXPECT_GE (lowest, -3.3667f);
        EXPECT_LE (highest, 3.30001f);
        // The run really drove the states into the saturator, and the outputs far past the input.
        EXPECT_LT (lowest, -3.0f);
        EXPECT_GT (highest, 3.0f);
        // The input never exceeds 30 in magnitude, so outputs past 300 show the near-singular loop
        // amplifying it more than tenfold.
        EXPECT_GT (loudestOutput, 10.0f * 30.0f);
        EXPECT_TRUE (std::isfinite (loudestOutput));
    }
}

TEST (AllpassKernel, SilenceKeepsZeroStatesAtZero)
{
    // The biased saturator must map 0 to exactly 0, or silence would creep.
    for (int mode : stageModes)
    {
        PhaserEngine engine;
        setProcessorSaturation (engine);
        engine.stageMode = mode;
        for (int t = 0; t < 1000; ++t)
            engine.processStages (0.0f, 0.01f, 0.2f, 0.05f, 0.9f);
        for (float s : engine.stageStates)
            EXPECT_EQ (s, 0.0f);
    }
}

TEST (AllpassKernel, ShorterChainsLeaveLaterStagesAlone)
{
    // Only these modes leave slots free below the eight that the checks below walk; mode 3's chain
    // fills all eight.
    for (int mode : {1, 2})
    {
        PhaserEngine engine;
        setProcessorSaturation (engine);
        engine.stageMode = mode;
        const int n = engine.stageCount();
        // The slots past the chain get NaN states and outputs of 7. Finding them unchanged
        // afterwards shows the engine neither reads nor writes them.
        for (size_t m = (size_t) n; m < 8; ++m)
        {
            // NaN states would poison every output if they were read.
            engine.stageStates[m] = std::nanf ("");
            engine.stageOutputs[m] = 7.0f;
        }

        RandomState random;
        for (int t = 0; t < 2000; ++t)
            engine.processStages (random.uniform (-1.0f, 1.0f), 0.01f, 0.3f, 0.05f, -0.8f);

        for (size_t m = 0; m < (size_t) n; ++m)
        {
            EXPECT_TRUE (std::isfinite (engine.stageOutputs[m])) << m;
            EXPECT_TRUE (std::isfinite (engine.stageStates[m])) << m;
        }
        for (size_t m = (size_t) n; m < 8; ++m)
        {
            EXPECT_TRUE (std::isnan (engine.stageStates[m])) << m;
            EXPECT_EQ (engine.stageOutputs[m], 7.0f) << m;
        }
    }
}
