#pragma once

// The phaser engine written the plain way, one channel and one scalar at a
// time in the order the formulas give: the oracle that the engine's lane
// kernel is measured against. Test-only.
#include "AntiAliasFilter.h"
#include "ParameterSmoother.h"
#include "StageLayouts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace pelmora::oracle
{

struct ReferenceCoefficients
{
    struct Stage
    {
        float a = 0.0f, b = 0.0f, c = 0.0f;
    };

    struct Loop
    {
        Stage stage;
        float feedbackFromInput = 0.0f;
        std::array<float, maxStages> feedbackFromState{};
    };

    Stage first;
    Loop second;
    Loop rest;

    static Stage stageFor (float g) noexcept;
    static Loop loopFor (float g, float k, int stageCount) noexcept;
    static ReferenceCoefficients make (float g1, float g2, float w, float k, int stageCount) noexcept;
};

// One sample through a designed cascade, section by section in transposed
// direct form II, on the filter's own states.
inline double filterPlainly (AntiAliasFilter& filter, double x)
{
    for (size_t i = 0; i < filter.sections.size(); ++i)
    {
        const auto& c = filter.sections[i];
        auto& z = filter.states[i];
        const double y = c.b0 * x + z.z1;
        z.z1 = (c.b1 * x + z.z2) - c.a1 * y;
        z.z2 = c.b2 * x - c.a2 * y;
        x = y;
    }
    return x;
}

struct ReferencePhaserEngine
{
    float oversampledRate = 44100.0f;
    ParameterSmoother feedbackSmoother;
    ParameterSmoother stretchSmoother;
    ParameterSmoother mixSmoother;
    ParameterSmoother polaritySmoother;
    int stageMode = 2;
    int oversamplingFactor = 1;
    float maxCoefficient = 3.1415927f / 2.0f;
    TapRow defaultTapRow{0, 0, 0, 0, 0, 0, 0, 1};
    const float* tapRow = defaultTapRow.data();
    std::array<float, maxStages> stageOutputs{};
    std::array<float, maxStages> stageStates{};
    AntiAliasFilter upsampleFilter;
    AntiAliasFilter downsampleFilter;
    std::vector<float> oversampledBlock;
    float saturationBias = 0.0f;
    float saturationOffset = 0.0f;
    float saturationDrive = 1.0f;
    float saturationMakeup = 1.0f;

    void prepare (float sampleRate)
    {
        oversamplingFactor = (int) std::ceil (88200.0f / sampleRate);
        oversampledRate = (float) oversamplingFactor * sampleRate;
        const float passbandEdge = 0.45351472f * sampleRate;
        const float stopbandEdge = 0.49997732f * sampleRate;
        upsampleFilter.prepare (oversampledRate, passbandEdge, stopbandEdge);
        downsampleFilter.prepare (oversampledRate, passbandEdge, stopbandEdge);
        feedbackSmoother.prepare (sampleRate);
        stretchSmoother.prepare (sampleRate);
        mixSmoother.prepare (sampleRate);
        polaritySmoother.prepare (sampleRate);
        oversampledBlock.resize ((size_t) oversamplingFactor, 0.0f);
        maxCoefficient = (22000.0f / oversampledRate) * 3.1415927f;
    }

    void process (const float* input, float* output, const float* frequencyHz, int n) noexcept
    {
        feedbackSmoother.process (n);
        stretchSmoother.process (n);
        mixSmoother.process (n);
        polaritySmoother.process (n);
        if (n <= 0)
            return;
        const int count = stageCountForClass (stageMode);
        if (count == 4)
            processBlock<4> (input, output, frequencyHz, n);
        else if (count == 6)
            processBlock<6> (input, output, frequencyHz, n);
        else
            processBlock<8> (input, output, frequencyHz, n);
    }

private:
    static constexpr float pi = 3.1415927f;

    template <int N>
    void processBlock (const float* input, float* output, const float* frequencyHz, int n) noexcept;

    template <int N>
    void processStages (float u, const ReferenceCoefficients& coefficients) noexcept;

    float saturate (float z) const noexcept;
};

inline ReferenceCoefficients::Stage ReferenceCoefficients::stageFor (float g) noexcept
{
    Stage s;
    s.a = (1.0f - g) / (1.0f + g);
    s.b = -2.0f / (1.0f + g);
    s.c = (2.0f * g) / (1.0f + g);
    return s;
}

inline ReferenceCoefficients::Loop ReferenceCoefficients::loopFor (float g, float k, int stageCount) noexcept
{
    Loop loop;
    loop.stage = stageFor (g);
    const float a = loop.stage.a;

    // powers[m] = a^m
    std::array<float, maxStages + 1> powers{};
    powers[0] = 1.0f;
    for (int m = 1; m <= stageCount; ++m)
        powers[(size_t) m] = powers[(size_t) (m - 1)] * a;

    // Positive for every gain the road supplies (0 < a < 1, |k| <= 1).
    const float denominator = 1.0f + k * powers[(size_t) (stageCount - 1)];
    const float scale = k / denominator;

    loop.feedbackFromInput = scale * powers[(size_t) stageCount];
    for (int m = 1; m <= stageCount; ++m)
        loop.feedbackFromState[(size_t) (m - 1)] = scale * (loop.stage.b * powers[(size_t) (stageCount - m)]);

    return loop;
}

inline ReferenceCoefficients ReferenceCoefficients::make (float g1, float g2, float w, float k, int stageCount) noexcept
{
    ReferenceCoefficients c;
    c.first = stageFor (g1);
    c.second = loopFor (g2, k, stageCount);
    c.rest = loopFor (w, k, stageCount);
    return c;
}

template <int N>
void ReferencePhaserEngine::processBlock (const float* input, float* output, const float* frequencyHz, int n) noexcept
{
    const int factor = oversamplingFactor;
    const float zeroStuffGain = (float) factor;

    // Taps of stages beyond N are not heard; an all-zero row gives silence.
    std::array<float, N> taps{};
    float tapCount = 0.0f;
    for (int m = 0; m < N; ++m)
    {
        taps[(size_t) m] = tapRow[m];
        tapCount += tapRow[m];
    }
    const float tapDivisor = tapCount < 0.1f ? 1.0f : tapCount;

    for (int i = 0; i < n; ++i)
    {
        const auto index = (size_t) i;
        const float k = feedbackSmoother.ramp[index];
        const float stretch = stretchSmoother.ramp[index];
        const float mix = mixSmoother.ramp[index];
        const float polarity = polaritySmoother.ramp[index];

        // No prewarping: the stage gain is linear in frequency.
        const float w = frequencyHz[i] * pi / oversampledRate;

        // Stretch spreads the first two stages apart by N x octaves each way.
        const float spread = (float) N * stretch;
        const float g1 = std::min (std::exp2 (-spread) * w, maxCoefficient);
        const float g2 = std::min (std::exp2 (spread) * w, maxCoefficient);
        const auto coefficients = ReferenceCoefficients::make (g1, g2, w, k, N);

        const float in = input[i];

        for (int j = 0; j < factor; ++j)
        {
            const float stuffed = j == 0 ? zeroStuffGain * in : 0.0f;
            const float u = (float) filterPlainly (upsampleFilter, (double) stuffed);

            processStages<N> (u, coefficients);

            float tapSum = 0.0f;
            for (int m = 0; m < N; ++m)
                tapSum += taps[(size_t) m] * stageOutputs[(size_t) m];
            const float wet = tapSum / tapDivisor;

            // The dry side is the band-limited input at the oversampled rate.
            const float v = wet * polarity * mix + u * (1.0f - mix);
            oversampledBlock[(size_t) j] = (float) filterPlainly (downsampleFilter, (double) v);
        }

        // The other sub-samples only keep the downsampling filter's state running.
        output[i] = oversampledBlock[0];
    }
}

template <int N>
void ReferencePhaserEngine::processStages (float u, const ReferenceCoefficients& coefficients) noexcept
{
    static_assert (N >= 3 && N <= maxStages, "the chain has stage 1, stage 2 and at least one more");

    const auto& first = coefficients.first;
    const auto& second = coefficients.second;
    const auto& rest = coefficients.rest;
    auto& s = stageStates;
    auto& y = stageOutputs;

    // k times each loop's output for the present states: what the last stage
    // feeds back into stage 2 this sub-sample.
    float feedbackSecond = second.feedbackFromInput * u;
    float feedbackRest = rest.feedbackFromInput * u;
    for (size_t m = 0; m < (size_t) N; ++m)
    {
        feedbackSecond += second.feedbackFromState[m] * s[m];
        feedbackRest += rest.feedbackFromState[m] * s[m];
    }

    const float y1 = first.a * u + first.b * s[0];

    // Stage 2 in a loop where every stage had its gain.
    const float inputSecond = second.stage.a * u + second.stage.b * s[0] - feedbackSecond;
    const float y2 = second.stage.a * inputSecond + second.stage.b * s[1];

    // Stages 3 .. N share the loop of gain w: run it forward from its stage 2.
    float chain = rest.stage.a * u + rest.stage.b * s[0] - feedbackRest;
    chain = rest.stage.a * chain + rest.stage.b * s[1];
    for (size_t i = 2; i < (size_t) N; ++i)
    {
        chain = rest.stage.a * chain + rest.stage.b * s[i];
        y[i] = chain;
    }
    y[0] = y1;
    y[1] = y2;

    // Each state advances from its own old value and the previous stage's
    // output; stage 2's from stage 1's output alone, without the feedback.
    s[0] = saturate (first.c * u + first.a * s[0]);
    s[1] = saturate (second.stage.c * y1 + second.stage.a * s[1]);
    for (size_t m = 2; m < (size_t) N; ++m)
        s[m] = saturate (rest.stage.c * y[m - 1] + rest.stage.a * s[m]);
}

inline float ReferencePhaserEngine::saturate (float z) const noexcept
{
    // Keeps the states bounded whatever the feedback: tanh with a small bias,
    // re-centred so that 0 stays 0 and scaled back to a slope of about 1.
    return (std::tanh (saturationDrive * z + saturationBias) - saturationOffset) * saturationMakeup;
}

} // namespace pelmora::oracle
