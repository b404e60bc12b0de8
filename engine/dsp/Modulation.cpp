#include "Modulation.h"

#include "SimdLanes.h"

#include <algorithm>
#include <cmath>

namespace pelmora
{

float onePoleCoefficient (float omega, float rate) noexcept
{
    const float c = 1.0f - std::exp (-omega / rate);
    return c > 1.0f ? 1.0f : (c > 0.0f ? c : 0.0f);
}

//==============================================================================
void EnvelopeFollower::prepare (float sampleRate)
{
    sampleStep = 1.0f / sampleRate;
    state = 0.0f;
    attackSmoother.prepare (sampleRate);
    releaseSmoother.prepare (sampleRate);
    sensitivitySmoother.prepare (sampleRate);
}

void EnvelopeFollower::process (const float* left, const float* right, float* env, int n, bool flip) noexcept
{
    attackSmoother.process (n);
    releaseSmoother.process (n);
    sensitivitySmoother.process (n);

    // The road gives attack and release one rate: then the follower is a
    // plain one-pole and the comparison, which noise makes unpredictable,
    // can go.
    const bool oneRate = attackSmoother.rampIsConstant && releaseSmoother.rampIsConstant
                         && attackSmoother.ramp[0] == releaseSmoother.ramp[0];
    const float* const sensitivity = sensitivitySmoother.ramp.data();

    if (oneRate)
    {
        const float r = attackSmoother.ramp[0];
        float s = state;
        for (int k = 0; k < n; ++k)
        {
            const float x = std::abs (left[k] + right[k]) * sensitivity[k];
            s = s + (x - s) * r * sampleStep;
            env[k] = flip ? 1.0f - s : s;
        }
        state = s;
        return;
    }

    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k;
        const float x = std::abs (left[k] + right[k]) * sensitivity[k];
        const float r = x >= state ? attackSmoother.ramp[i] : releaseSmoother.ramp[i];
        state = state + (x - state) * r * sampleStep;
        env[k] = flip ? 1.0f - state : state;
    }
}

//==============================================================================
void LfoLowpass::process (float* samples, int channel, int n) noexcept
{
    float s = states[(size_t) channel];
    for (int k = 0; k < n; ++k)
    {
        s = s + (samples[k] - s) * coefficient;
        samples[k] = s;
    }
    states[(size_t) channel] = s;
}

//==============================================================================
RandomLowpass::RandomLowpass()
{
    // A newly built modulator starts from a gentle, unresonant filter and
    // glides to the knob settings on the first block.
    cutoffSmoother.setTarget (100.0f);
    resonanceSmoother.setTarget (0.707f);
}

void RandomLowpass::prepare (float sampleRate)
{
    samplePeriod = (double) (1.0f / sampleRate);
    states = {};
    cutoffSmoother.prepare (sampleRate);
    resonanceSmoother.prepare (sampleRate);
    gainSmoother.prepare (sampleRate);
}

bool RandomLowpass::beginChunk (int n) noexcept
{
    cutoffSmoother.process (n);
    resonanceSmoother.process (n);
    gainSmoother.process (n);

    // Both channels share the settings, so one design serves the pair.
    designBiquad (*this, coefficients, cutoffSmoother.ramp[0], resonanceSmoother.ramp[0], gainSmoother.ramp[0]);
    return cutoffSmoother.rampIsConstant && resonanceSmoother.rampIsConstant && gainSmoother.rampIsConstant;
}

void RandomLowpass::process (float* left, float* right, int n) noexcept
{
    filter (left, right, n, beginChunk (n));
}

void RandomLowpass::filter (float* left, float* right, int n, bool designHolds) noexcept
{
    using simd::Double2;

    double c[5];
    std::copy_n (coefficients, 5, c);

    Double2 z1{states[0], states[2]};
    Double2 z2{states[1], states[3]};

    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k;
        if (! designHolds)
            designBiquad (*this, c, cutoffSmoother.ramp[i], resonanceSmoother.ramp[i], gainSmoother.ramp[i]);

        const Double2 x{(double) left[k], (double) right[k]};
        const Double2 y = c[0] * x + z1;
        z1 = (c[1] * x + z2) - c[3] * y;
        z2 = c[2] * x - c[4] * y;
        left[k] = (float) y[0];
        right[k] = (float) y[1];
    }

    states = {z1[0], z2[0], z1[1], z2[1]};
}

//==============================================================================
void DcBlocker::process (float* samples, int channel, int n) noexcept
{
    float s = states[(size_t) channel];
    for (int k = 0; k < n; ++k)
    {
        s = s + (samples[k] - s) * coefficient;
        samples[k] = samples[k] - s;
    }
    states[(size_t) channel] = s;
}

void DcBlocker::processPair (float* left, float* right, int n) noexcept
{
    using simd::Float4;
    Float4 s{states[0], states[1], 0.0f, 0.0f};
    for (int k = 0; k < n; ++k)
    {
        const Float4 x{left[k], right[k], 0.0f, 0.0f};
        s = s + (x - s) * coefficient;
        const Float4 y = x - s;
        left[k] = y[0];
        right[k] = y[1];
    }
    states = {s[0], s[1]};
}

//==============================================================================
void MeterFollower::process (float* samples, int n) noexcept
{
    float s = state;
    for (int k = 0; k < n; ++k)
    {
        s = s + (samples[k] - s) * coefficient;
        samples[k] = s;
    }
    state = s;
}

void MeterFollower::processFour (std::array<MeterFollower, 4>& followers, float* const samples[4], int n) noexcept
{
    using simd::Float4;
    const Float4 coefficient{followers[0].coefficient, followers[1].coefficient, followers[2].coefficient, followers[3].coefficient};
    Float4 s{followers[0].state, followers[1].state, followers[2].state, followers[3].state};
    for (int k = 0; k < n; ++k)
    {
        s = s + (Float4{samples[0][k], samples[1][k], samples[2][k], samples[3][k]} - s) * coefficient;
        for (int m = 0; m < 4; ++m)
            samples[m][k] = s[m];
    }
    for (int m = 0; m < 4; ++m)
        followers[(size_t) m].state = s[m];
}

} // namespace pelmora
