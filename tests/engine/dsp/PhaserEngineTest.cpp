/*
 * Tests for PhaserEngine, which runs each base-rate sample at an oversampled rate (twice at 44.1
 * and 48 kHz, once at 88.2 and 96 kHz). Each sub-sample goes through an upsampling lowpass, then a
 * chain of 4, 6 or 8 stages with feedback and gains from the per-sample frequency and stretch. A
 * tap-weighted wet sum is mixed with the filtered dry signal by mix and polarity, then passes a
 * downsampling lowpass, keeping one sub-sample per base sample. prepareWith sets smoother targets
 * before prepare so they start settled. SingleRateReference and spectrumAt rebuild expected
 * outputs and measure gains and notches.
 */
#include "PhaserEngine.h"
#include "AllocationCounter.h"
#include "StageLayouts.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using pelmora::AntiAliasFilter;
using pelmora::PhaserEngine;

namespace
{
constexpr double twoPi = 6.283185307179586;

// How far the engine's output may sit from the expected sum of its stage
// outputs: a few float roundings of signals near 1.
constexpr float tapSumTolerance = 1e-5f;

// The names of the "TONEStages" choices: the stage count, " :", then the heard
// stages joined by " + ". The tests read the expected layouts from them.
const char* const layoutNames[] = {"4 :2", "6 :2", "8 :2", "6 :2 + 4", "8 :2 + 4", "4 :4", "6 :4", "8 :4", "8 :2 + 6", "6 :4 + 6", "6 :6", "8 :6", "8 :6 + 8", "8 :2 + 4 + 8", "8 :2 + 6 + 8", "8 :2 + 4 + 6 + 8", "8 :8"};

// heard lists the 1-based numbers of the stages a layout hears.
struct ParsedLayout
{
    int stages = 0;
    std::vector<int> heard;
};

// Trace for "8 :2 + 4": the colon sits at 1, so stages = 8 and reading starts at 3; stoi takes 2
// and reports one character used, " + " is skipped, then 4 is read and pos reaches the end, giving
// heard = {2, 4}.
ParsedLayout parseLayout (const std::string& name)
{
    ParsedLayout layout;
    const auto colon = name.find (" :");
    layout.stages = std::stoi (name.substr (0, colon));
    size_t pos = colon + 2;
    while (pos < name.size())
    {
        size_t used = 0;
        layout.heard.push_back (std::stoi (name.substr (pos), &used));
        pos += used;
        if (name.compare (pos, 3, " + ") == 0)
            pos += 3;
    }
    return layout;
}

// Inverse of pelmora::stageCountForClass as the layout test checks it: 4 stages are class 1, 6 are
// class 2 and any other count, here 8, is class 3.
int classForStageCount (int stages) { return stages == 4 ? 1 : (stages == 6 ? 2 : 3); }

void setProcessorSaturation (PhaserEngine& engine)
{
    engine.setSaturation (PhaserEngine::defaultSaturation);
}

// Targets as the road sets them, snapped by prepare.
void prepareWith (PhaserEngine& engine, float rate, float feedback, float stretch, float mix, float polarity)
{
    engine.feedbackSmoother.setTarget (feedback);
    engine.stretchSmoother.setTarget (stretch);
    engine.mixSmoother.setTarget (mix);
    engine.polaritySmoother.setTarget (polarity);
    // Targets are set before prepare, which snaps each smoother to its target so the first sample
    // already uses them; the saturation is set after prepare.
    engine.prepare (rate);
    setProcessorSaturation (engine);
}

// The engine's own lowpasses rebuilt beside it, to follow one base sample at a
// time at a base rate that needs no oversampling (one sub-sample per sample).
struct SingleRateReference
{
    AntiAliasFilter up, down;

    explicit SingleRateReference (float rate)
    {
        // The edge factors put the passband at 20000 Hz and the stopband at 22049 Hz for a 44.1
        // kHz base rate and scale them with it, as the engine's filters in PrepareAtEachRate show.
        // Filtering at the base rate matches the engine only where its factor is 1.
        up.prepare (rate, 0.45351472f * rate, 0.49997732f * rate);
        down.prepare (rate, 0.45351472f * rate, 0.49997732f * rate);
    }

    // The output expected for input x, given the stage outputs, mix and
    // polarity the engine used for that sample. The engine sums its taps from
    // the states with weights of its own, so the two agree to single-precision
    // rounding, not bit for bit.
    float expected (const PhaserEngine& engine, float x, const ParsedLayout& layout)
    {
        // Must be called once per processed sample and in order, since both filters keep their
        // state between calls.
        const float u = (float) up.processSample ((double) x);
        float sum = 0.0f;
        for (int stage : layout.heard)
            sum += engine.stageOutputs[(size_t) stage - 1];
        const float wet = sum / (float) layout.heard.size();
        // Mix and polarity are read from the smoothers' ramps after each one-sample block.
        const float mix = engine.mixSmoother.ramp[0];
        const float v = wet * engine.polaritySmoother.ramp[0] * mix + u * (1.0f - mix);
        return (float) down.processSample ((double) v);
    }
};

// One DFT bin: the response correlated with a complex exponential at frequency, in Hz at the given
// rate, giving the block's complex gain there.
std::complex<double> spectrumAt (const std::vector<float>& response, double frequency, double rate)
{
    std::complex<double> sum;
    for (size_t i = 0; i < response.size(); ++i)
        sum += (double) response[i] * std::polar (1.0, -twoPi * frequency / rate * (double) i);
    return sum;
}
} // namespace

TEST (StageLayouts, TablesMatchTheLayoutNames)
{
    pelmora::StageClassTable classes{};
    pelmora::TapTable taps{};
    pelmora::fillStageLayoutTables (classes, taps);

    // Each row's class must match its stage count and its tap row must hold 1 at each heard stage
    // and 0 elsewhere; "6 :2 + 4" must be class 2 with taps at stages 2 and 4.
    for (size_t row = 0; row < std::size (layoutNames); ++row)
    {
        SCOPED_TRACE (layoutNames[row]);
        const auto layout = parseLayout (layoutNames[row]);
        EXPECT_EQ (classes[row], classForStageCount (layout.stages));
        EXPECT_EQ (pelmora::stageCountForClass (classes[row]), layout.stages);

        pelmora::TapRow expected{};
        for (int stage : layout.heard)
            expected[(size_t) stage - 1] = 1.0f;
        EXPECT_EQ (taps[row], expected);
    }
}

TEST (PhaserEngine, PrepareAtEachRate)
{
    struct Case
    {
        float rate;
        int factor;
        float oversampledRate;
        float maxCoefficient;
        double passbandEdge;
        double stopbandEdge;
    };
    // maxCoefficient is pi * 22000 / oversampled rate, so 44.1 and 88.2 kHz share 0.7836. The
    // filter edges scale with the base rate (20000 and 22049 Hz at 44.1 kHz), but the filters run
    // at the oversampled rate.
    const Case cases[] = {
        {44100.0f, 2, 88200.0f, 0.78361720f, 20000.0, 22049.0},
        {48000.0f, 2, 96000.0f, 0.71994835f, 21768.707, 23998.912},
        {88200.0f, 1, 88200.0f, 0.78361720f, 40000.0, 44098.0},
        {96000.0f, 1, 96000.0f, 0.71994835f, 43537.414, 47997.824},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        PhaserEngine engine;
        // Distinct nonzero states show whether prepare keeps or clears them.
        engine.stageStates = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
        const auto states = engine.stageStates;
        engine.prepare (c.rate);

        EXPECT_EQ (engine.oversamplingFactor, c.factor);
        EXPECT_EQ (engine.oversampledRate, c.oversampledRate);
        EXPECT_NEAR (engine.maxCoefficient, c.maxCoefficient, 1e-7f);
        EXPECT_EQ (engine.oversampledBlock.size(), (size_t) c.factor);
        for (const auto* filter : {&engine.upsampleFilter, &engine.downsampleFilter})
        {
            EXPECT_EQ (filter->spec.sampleRate, (double) c.oversampledRate);
            EXPECT_NEAR (filter->spec.passbandEdge, c.passbandEdge, 0.003);
            EXPECT_NEAR (filter->spec.stopbandEdge, c.stopbandEdge, 0.003);
            EXPECT_FALSE (filter->sections.empty());
        }
        // Smoothers run at the base rate; the chain carries on from its states.
        EXPECT_EQ (engine.mixSmoother.sampleRate, c.rate);
        EXPECT_EQ (engine.stageStates, states);
    }
}

TEST (PhaserEngine, DryMixIsTheInputThroughBothLowpasses)
{
    for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f})
        for (double fraction : {0.01, 0.1, 0.4})
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, tone at " << fraction << " of the rate");
            PhaserEngine engine;
            // Mix 0 hears the dry path only; feedback, stretch and polarity must not reach the
            // output.
            prepareWith (engine, rate, 0.3f, 0.5f, 0.0f, -1.0f);
            const int factor = engine.oversamplingFactor;

            constexpr int length = 8192;
            std::vector<float> input (length), output (length), frequency (length, 700.0f);
            for (int i = 0; i < length; ++i)
                input[(size_t) i] = 0.5f * (float) std::sin (twoPi * fraction * i);

            for (int start = 0; start < length; start += 1024)
                engine.process (input.data() + start, output.data() + start, frequency.data() + start, 1024);

            // Exactly the zero-stuffed input through two copies of the lowpass, picked.
            AntiAliasFilter up, down;
            up.prepare (engine.oversampledRate, 0.45351472f * rate, 0.49997732f * rate);
            down.prepare (engine.oversampledRate, 0.45351472f * rate, 0.49997732f * rate);
            for (int i = 0; i < length; ++i)
            {
                // The engine's dry path: each base sample becomes factor sub-samples, the first
                // scaled by factor to keep the gain after zero-stuffing and the rest zero; all
                // pass up then down and only the first one's output is kept. ASSERT_EQ demands the
                // same float roundings.
                float picked = 0.0f;
                for (int j = 0; j < factor; ++j)
                {
                    const float stuffed = j == 0 ? (float) factor * input[(size_t) i] : 0.0f;
                    const float u = (float) up.processSample ((double) stuffed);
                    const float v = (float) down.processSample ((double) u);
                    if (j == 0)
                        picked = v;
                }
                ASSERT_EQ (output[(size_t) i], picked) << "sample " << i;
            }

            // Unity gain but for the passband ripple of the two lowpasses.
            std::vector<float> tail (output.begin() + 4096, output.end());
            std::vector<float> reference (input.begin() + 4096, input.end());
            const double gainDb = 20.0 * std::log10 (std::abs (spectrumAt (tail, fraction * rate, rate)) / std::abs (spectrumAt (reference, fraction * rate, rate)));
            // The bounds must hold for tones up to 0.4 of the rate, e.g. 17640 Hz at 44.1 kHz,
            // inside the 20000 Hz passband.
            EXPECT_GT (gainDb, -0.025);
            EXPECT_LT (gainDb, 0.005);

            // The chain still runs underneath.
            EXPECT_NE (engine.stageStates[0], 0.0f);
        }
}

TEST (PhaserEngine, EveryLayoutHearsItsStages)
{
    // Full wet at negative polarity: the output is the negated tap average.
    pelmora::StageClassTable classes{};
    pelmora::TapTable taps{};
    pelmora::fillStageLayoutTables (classes, taps);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (size_t row = 0; row < std::size (layoutNames); ++row)
    {
        SCOPED_TRACE (layoutNames[row]);
        const auto layout = parseLayout (layoutNames[row]);
        PhaserEngine engine;
        // 88.2 kHz gives factor 1, so SingleRateReference can follow the engine sample by sample.
        prepareWith (engine, 88200.0f, 0.8f, 0.2f, 1.0f, -1.0f);
        engine.stageMode = classes[row];
        engine.tapRow = taps[row].data();
        for (size_t m = 0; m < 8; ++m)
            engine.stageStates[m] = engine.stageOutputs[m] = 0.125f * (float) (m + 1);
        const auto states = engine.stageStates;

        SingleRateReference reference (88200.0f);
        for (int i = 0; i < 300; ++i)
        {
            const float x = noise (rng);
            // The frequency sweeps from 100 Hz to 12060 Hz over the 300 samples.
            const float f = 100.0f + 40.0f * (float) i;
            float y = 0.0f;
            engine.process (&x, &y, &f, 1);
            ASSERT_NEAR (y, reference.expected (engine, x, layout), tapSumTolerance) << "sample " << i;
        }

        for (size_t m = 0; m < 8; ++m)
        {
            // Stages past the layout's count must be left untouched; all those within it must have
            // run.
            if ((int) m < layout.stages)
                EXPECT_NE (engine.stageStates[m], states[m]) << "stage " << m + 1;
            else
                EXPECT_EQ (engine.stageStates[m], states[m]) << "stage " << m + 1;
        }
    }
}

TEST (PhaserEngine, PolarityGlidesThroughZero)
{
    const auto layout = parseLayout ("8 :8");
    PhaserEngine engine;
    prepareWith (engine, 88200.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    // No tap row is set; the reference averages all eight stages, so the engine's default taps
    // must hear them all.
    engine.stageMode = 3;
    // Polarimix crosses 0.5: the wet polarity target flips.
    engine.polaritySmoother.setTarget (-1.0f);

    SingleRateReference reference (88200.0f);
    std::vector<float> polarity;
    for (int i = 0; i < 6000; ++i)
    {
        const float x = 0.5f * (float) std::sin (0.05 * i);
        const float f = 800.0f;
        float y = 0.0f;
        engine.process (&x, &y, &f, 1);
        ASSERT_NEAR (y, reference.expected (engine, x, layout), tapSumTolerance) << "sample " << i;
        polarity.push_back (engine.polaritySmoother.ramp[0]);
    }

    EXPECT_GT (polarity.front(), 0.999f);
    EXPECT_LT (polarity.back(), -0.7f);
    // The polarity must fall on every sample by less than 0.001 and pass within 0.001 of zero, so
    // the wet signal fades through silence instead of flipping sign.
    bool nearZero = false;
    for (size_t i = 1; i < polarity.size(); ++i)
    {
        ASSERT_LT (polarity[i], polarity[i - 1]);
        ASSERT_LT (polarity[i - 1] - polarity[i], 0.001f);
        nearZero = nearZero || std::abs (polarity[i]) < 0.001f;
    }
    EXPECT_TRUE (nearZero);
}

TEST (PhaserEngine, StageGainsFollowFrequencyAndStretch)
{
    // g3 .. gN = pi f / oversampled rate; stretch x moves g1 down and g2 up by
    // N x octaves, both stopping at the gain of 22 kHz.
    struct Case
    {
        float rate;
        int mode;
        float stretch;
        float frequency;
        float maxCoefficient;
    };
    // At 88.2 kHz and 1000 Hz, w = pi * 1000 / 88200 = 0.0356; mode 1 has 4 stages, so stretch
    // 0.25 is one octave and g1 = w / 2, g2 = 2w. At 96 kHz, 3000 Hz and 6 stages, w = 0.0982 and
    // stretch 0.5 gives 8w = 0.785, clamped to 0.7199.
    const Case cases[] = {
        {88200.0f, 3, 0.0f, 1000.0f, 0.78361720f},
        {88200.0f, 1, 0.25f, 1000.0f, 0.78361720f},
        {96000.0f, 2, 0.5f, 3000.0f, 0.71994835f}, // g2 meets the limit
        {88200.0f, 3, 2.0f, 19000.0f, 0.78361720f},
        {96000.0f, 3, 1.0f, 32.653f, 0.71994835f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, mode " << c.mode << ", stretch " << c.stretch << ", " << c.frequency << " Hz");
        // kernel is never prepared: it takes only the saturation, mode and states, and runs
        // processStages directly on the gains the test computes.
        PhaserEngine engine, kernel;
        prepareWith (engine, c.rate, 0.7f, c.stretch, 1.0f, 1.0f);
        setProcessorSaturation (kernel);
        engine.stageMode = kernel.stageMode = c.mode;
        engine.stageStates = kernel.stageStates = {0.3f, -0.2f, 0.5f, 1.1f, -0.9f, 0.05f, 2.0f, -1.5f};
        const int n = engine.stageCount();

        const float x = 0.3f;
        float y = 0.0f;
        engine.process (&x, &y, &c.frequency, 1);

        SingleRateReference reference (c.rate);
        // The upsample filter's output for x is what the engine feeds its stages at factor 1.
        const float u = (float) reference.up.processSample ((double) x);
        const float w = c.frequency * 3.1415927f / c.rate;
        const float g1 = std::min (std::exp2 (-(float) n * c.stretch) * w, c.maxCoefficient);
        const float g2 = std::min (std::exp2 ((float) n * c.stretch) * w, c.maxCoefficient);
        kernel.processStages (u, g1, g2, w, 0.7f);

        for (size_t m = 0; m < 8; ++m)
        {
            // EXPECT_FLOAT_EQ allows up to 4 units in the last place.
            EXPECT_FLOAT_EQ (engine.stageOutputs[m], kernel.stageOutputs[m]) << "stage " << m + 1;
            EXPECT_FLOAT_EQ (engine.stageStates[m], kernel.stageStates[m]) << "stage " << m + 1;
        }
    }
}

TEST (PhaserEngine, LongerLayoutResumesTheStatesItLeft)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> in (512), out (512), frequency (512, 400.0f);
    auto run = [&] (PhaserEngine& engine)
    {
        for (auto& x : in)
            x = noise (rng);
        engine.process (in.data(), out.data(), frequency.data(), 512);
    };

    PhaserEngine engine;
    prepareWith (engine, 44100.0f, 0.6f, 0.0f, 1.0f, 1.0f);
    engine.stageMode = 3;
    run (engine);
    const auto eightStageStates = engine.stageStates;

    // Switching to 4 stages must freeze stages 5 to 8 at the values the 8-stage run left.
    engine.stageMode = 1;
    run (engine);
    for (size_t m = 4; m < 8; ++m)
        EXPECT_EQ (engine.stageStates[m], eightStageStates[m]) << "stage " << m + 1;

    // A twin that takes up stages 5 .. 8 from zero instead must sound different.
    PhaserEngine twin;
    prepareWith (twin, 44100.0f, 0.6f, 0.0f, 1.0f, 1.0f);
    twin.stageStates = engine.stageStates;
    // The twin gets the same states for stages 1 to 4 and copies of both anti-alias filters, so
    // its stages 5 to 8, starting from zero, are what sets it apart.
    twin.upsampleFilter = engine.upsampleFilter;
    twin.downsampleFilter = engine.downsampleFilter;
    for (size_t m = 4; m < 8; ++m)
        twin.stageStates[m] = 0.0f;
    twin.stageMode = engine.stageMode = 3;

    for (auto& x : in)
        x = noise (rng);
    std::vector<float> twinOut (512);
    engine.process (in.data(), out.data(), frequency.data(), 512);
    twin.process (in.data(), twinOut.data(), frequency.data(), 512);
    EXPECT_NE (out, twinOut);
    for (size_t m = 4; m < 8; ++m)
        EXPECT_NE (engine.stageStates[m], eightStageStates[m]) << "stage " << m + 1;
}

TEST (PhaserEngine, EmptyBlockOnlyTouchesTheSmoothers)
{
    PhaserEngine engine;
    prepareWith (engine, 44100.0f, 0.5f, 0.5f, 0.5f, 1.0f);
    std::vector<float> audio (256), frequency (256, 1000.0f);
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = (float) std::sin (0.1 * (double) i);
    engine.process (audio.data(), audio.data(), frequency.data(), 256);

    const auto states = engine.stageStates;
    const auto outputs = engine.stageOutputs;
    // The block buffer and first filter-section states are copied to show a zero-length block
    // leaves them alone.
    const auto block = engine.oversampledBlock;
    const auto upState = engine.upsampleFilter.states.front().z1;
    const auto downState = engine.downsampleFilter.states.front().z1;

    // One smoother about to settle, one far from its target.
    engine.mixSmoother.target = 1.0f;
    // A value 0.00005 below target must settle in a zero-sample block: afterwards current equals
    // the target and the smoother is inactive, while the feedback smoother far from its target
    // stays active.
    engine.mixSmoother.current = 0.99995f;
    engine.mixSmoother.active = true;
    engine.feedbackSmoother.setTarget (0.9f);

    // Null pointers go with a count of 0, so nothing may be read or written through them.
    engine.process (nullptr, nullptr, nullptr, 0);

    EXPECT_FALSE (engine.mixSmoother.active);
    EXPECT_EQ (engine.mixSmoother.current, 1.0f);
    EXPECT_TRUE (engine.feedbackSmoother.active);
    EXPECT_EQ (engine.stageStates, states);
    EXPECT_EQ (engine.stageOutputs, outputs);
    EXPECT_EQ (engine.oversampledBlock, block);
    EXPECT_EQ (engine.upsampleFilter.states.front().z1, upState);
    EXPECT_EQ (engine.downsampleFilter.states.front().z1, downState);
}

TEST (PhaserEngine, NotchesSitWhereTheChainPhaseIsAnOddMultipleOfPi)
{
    // Half wet, half dry cancels where the chain turns the phase by an odd
    // multiple of pi. A stage of gain g is the bilinear image of the analog
    // allpass (s - g)/(s + g) at s = j tan(omega/2): its phase lag is
    // 2 atan(tan(omega/2) / g), so the chain of N lags (2j + 1) pi at
    // tan(omega/2) = g tan((2j + 1) pi / 2N).
    struct Case
    {
        float rate;
        const char* layout;
        // Index of the layout in layoutNames: rows 5, 16 and 10 name "4 :4", "8 :8" and "6 :6".
        int row;
        float centre;
    };
    const Case cases[] = {
        {44100.0f, "4 :4", 5, 1000.0f},
        {44100.0f, "8 :8", 16, 300.0f},
        {48000.0f, "6 :6", 10, 2500.0f},
        {96000.0f, "8 :8", 16, 800.0f},
        // High enough that a prewarped gain would move the notches by about 3 %.
        {44100.0f, "4 :4", 5, 8000.0f},
    };
    pelmora::StageClassTable classes{};
    pelmora::TapTable taps{};
    pelmora::fillStageLayoutTables (classes, taps);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.layout << ", centre " << c.centre);
        PhaserEngine engine;
        // Feedback and stretch 0 give every stage the same gain and no feedback; mix 0.5 sums
        // equal parts of wet and dry, which cancel where the wet phase is an odd multiple of pi.
        prepareWith (engine, c.rate, 0.0f, 0.0f, 0.5f, 1.0f);
        engine.stageMode = classes[(size_t) c.row];
        engine.tapRow = taps[(size_t) c.row].data();
        const int stages = engine.stageCount();

        // Small enough for the saturating states to stay linear, large enough
        // to stand well above the rounding of the saturator's bias.
        constexpr int length = 16384;
        constexpr float impulse = 0.5f;
        std::vector<float> response (length, 0.0f), frequency (length, c.centre);
        response[0] = impulse;
        for (int start = 0; start < length; start += 1024)
            engine.process (response.data() + start, response.data() + start, frequency.data() + start, 1024);

        const double rate = c.rate;
        const double oversampledRate = engine.oversampledRate;
        // Gain of every stage, pi f / oversampled rate with no prewarping, e.g. 0.0356 for 1000 Hz
        // at 88.2 kHz.
        const double g = 3.1415927 * c.centre / oversampledRate;
        auto magnitude = [&] (double f)
        { return std::abs (spectrumAt (response, f, rate)) / impulse; };

        int notches = 0;
        for (int j = 0; j < stages / 2; ++j)
        {
            const double x = g * std::tan ((2 * j + 1) * 3.141592653589793 / (2.0 * stages));
            // Inverts tan(omega / 2) = x for omega = 2 pi f / oversampled rate. For "4 :4" at 1000
            // Hz and 44.1 kHz, j = 0 gives x = 0.0356 * tan(pi / 8) = 0.0148, about 414 Hz, and j
            // = 1 gives x = 0.0860, about 2409 Hz.
            const double predicted = std::atan (x) / 3.141592653589793 * oversampledRate;
            // Notches above 0.4 of the base rate lie near the anti-alias passband edge at 0.4535
            // of the rate and are not measured.
            if (predicted > 0.4 * rate)
                continue;

            // Golden-section search for the minimum within 5 % of the prediction.
            double lo = 0.95 * predicted, hi = 1.05 * predicted;
            const double ratio = 0.6180339887498949;
            double x1 = hi - ratio * (hi - lo), x2 = lo + ratio * (hi - lo);
            double m1 = magnitude (x1), m2 = magnitude (x2);
            // Each step shrinks the window by 0.618 and reuses one interior point, so 40 steps
            // narrow the 10 % window far below the 1 % tolerance.
            for (int step = 0; step < 40; ++step)
            {
                if (m1 < m2)
                {
                    hi = x2;
                    x2 = x1;
                    m2 = m1;
                    x1 = hi - ratio * (hi - lo);
                    m1 = magnitude (x1);
                }
                else
                {
                    lo = x1;
                    x1 = x2;
                    m1 = m2;
                    x2 = lo + ratio * (hi - lo);
                    m2 = magnitude (x2);
                }
            }
            const double measured = 0.5 * (lo + hi);
            EXPECT_NEAR (measured, predicted, 0.01 * predicted) << "notch " << j;
            // A real notch, not the edge of the search window. The dry path alone
            // has unity gain; the states' slope of 0.9999 keeps notches from 0.
            EXPECT_LT (magnitude (measured), 0.05) << "notch " << j;
            // A result this close to the window's edge would mean the minimum lies outside it.
            EXPECT_GT (measured, 0.951 * predicted);
            EXPECT_LT (measured, 1.049 * predicted);
            ++notches;
        }
        // Each case must have at least two notches below the cutoff.
        EXPECT_GE (notches, 2);
    }
}

TEST (PhaserEngine, ProcessAllocatesNothing)
{
    pelmora::StageClassTable classes{};
    pelmora::TapTable taps{};
    pelmora::fillStageLayoutTables (classes, taps);

    for (float rate : {44100.0f, 96000.0f})
    {
        PhaserEngine engine;
        prepareWith (engine, rate, 0.9f, 0.4f, 0.7f, -1.0f);
        std::vector<float> audio (1024), frequency (1024, 2000.0f);
        for (size_t i = 0; i < audio.size(); ++i)
            audio[i] = (float) std::sin (0.01 * (double) i);

        pelmora::testing::ScopedAllocationCounter counter;
        // All 17 layouts, each with a new feedback target, run inside the counter at both
        // oversampling factors.
        for (size_t row = 0; row < taps.size(); ++row)
        {
            engine.stageMode = classes[row];
            engine.tapRow = taps[row].data();
            engine.feedbackSmoother.setTarget ((float) row / 17.0f);
            engine.process (audio.data(), audio.data(), frequency.data(), 1024);
        }
        EXPECT_EQ (counter.count(), 0);
    }
}
