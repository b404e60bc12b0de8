#include "PhaserEngine.h"

#include <algorithm>
#include <cmath>

namespace pelmora
{

namespace
{
    constexpr float pi = 3.1415927f;

    // The chain runs at the smallest multiple of the base rate reaching this.
    constexpr float minimumOversampledRate = 88200.0f;

    // Stretched gains of stages 1 and 2 stop at the gain of this frequency.
    constexpr float maxStretchedFrequency = 22000.0f;

    // Anti-aliasing band edges as fractions of the base rate: 20000 and 22049 Hz at 44.1 kHz.
    constexpr float passbandFraction = 0.45351472f;
    constexpr float stopbandFraction = 0.49997732f;
} // namespace

//==============================================================================
StageCoefficients::Stage StageCoefficients::stageFor (float g) noexcept
{
    Stage s;
    s.a = (1.0f - g) / (1.0f + g);
    s.b = -2.0f / (1.0f + g);
    s.c = (2.0f * g) / (1.0f + g);
    return s;
}

StageCoefficients::Loop StageCoefficients::loopFor (float g, float k, int stageCount) noexcept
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

StageCoefficients StageCoefficients::make (float g1, float g2, float w, float k, int stageCount) noexcept
{
    StageCoefficients c;
    c.first = stageFor (g1);
    c.second = loopFor (g2, k, stageCount);
    c.rest = loopFor (w, k, stageCount);
    return c;
}

//==============================================================================
void PhaserEngine::prepare (float sampleRate)
{
    oversamplingFactor = (int) std::ceil (minimumOversampledRate / sampleRate);
    oversampledRate = (float) oversamplingFactor * sampleRate;

    const float passbandEdge = passbandFraction * sampleRate;
    const float stopbandEdge = stopbandFraction * sampleRate;
    upsampleFilter.prepare (oversampledRate, passbandEdge, stopbandEdge);
    downsampleFilter.prepare (oversampledRate, passbandEdge, stopbandEdge);

    // The smoothers give one value per base sample, not per sub-sample.
    feedbackSmoother.prepare (sampleRate);
    stretchSmoother.prepare (sampleRate);
    mixSmoother.prepare (sampleRate);
    polaritySmoother.prepare (sampleRate);

    oversampledBlock.resize ((size_t) oversamplingFactor, 0.0f);

    maxCoefficient = (maxStretchedFrequency / oversampledRate) * pi;
}

void PhaserEngine::process (const float* input, float* output, const float* frequencyHz, int n) noexcept
{
    feedbackSmoother.process (n);
    stretchSmoother.process (n);
    mixSmoother.process (n);
    polaritySmoother.process (n);

    if (n <= 0)
        return;

    switch (stageCount())
    {
        case 4:
            processBlock<4> (input, output, frequencyHz, n);
            break;
        case 6:
            processBlock<6> (input, output, frequencyHz, n);
            break;
        default:
            processBlock<8> (input, output, frequencyHz, n);
            break;
    }
}

void PhaserEngine::processStages (float u, float g1, float g2, float w, float k) noexcept
{
    const int count = stageCount();
    const auto coefficients = StageCoefficients::make (g1, g2, w, k, count);

    switch (count)
    {
        case 4:
            processStages<4> (u, coefficients);
            break;
        case 6:
            processStages<6> (u, coefficients);
            break;
        default:
            processStages<8> (u, coefficients);
            break;
    }
}

//==============================================================================
template <int N>
void PhaserEngine::processBlock (const float* input, float* output, const float* frequencyHz, int n) noexcept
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
        const auto coefficients = StageCoefficients::make (g1, g2, w, k, N);

        const float in = input[i];

        for (int j = 0; j < factor; ++j)
        {
            const float stuffed = j == 0 ? zeroStuffGain * in : 0.0f;
            const float u = (float) upsampleFilter.processSample ((double) stuffed);

            processStages<N> (u, coefficients);

            float tapSum = 0.0f;
            for (int m = 0; m < N; ++m)
                tapSum += taps[(size_t) m] * stageOutputs[(size_t) m];
            const float wet = tapSum / tapDivisor;

            // The dry side is the band-limited input at the oversampled rate.
            const float v = wet * polarity * mix + u * (1.0f - mix);
            oversampledBlock[(size_t) j] = (float) downsampleFilter.processSample ((double) v);
        }

        // The other sub-samples only keep the downsampling filter's state running.
        output[i] = oversampledBlock[0];
    }
}

template <int N>
void PhaserEngine::processStages (float u, const StageCoefficients& coefficients) noexcept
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

float PhaserEngine::saturate (float z) const noexcept
{
    // Keeps the states bounded whatever the feedback: tanh with a small bias,
    // re-centred so that 0 stays 0 and scaled back to a slope of about 1.
    return (std::tanh (saturationDrive * z + saturationBias) - saturationOffset) * saturationMakeup;
}

} // namespace pelmora
