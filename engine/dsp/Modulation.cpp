#include "Modulation.h"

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

    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k;
        const float x = std::abs (left[k] + right[k]) * sensitivitySmoother.ramp[i];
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

void RandomLowpass::process (float* left, float* right, int n) noexcept
{
    cutoffSmoother.process (n);
    resonanceSmoother.process (n);
    gainSmoother.process (n);

    double z1L = states[0], z2L = states[1], z1R = states[2], z2R = states[3];
    double c[5];

    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k;
        // Both channels share the settings, so one design serves the pair.
        designBiquad (*this, c, cutoffSmoother.ramp[i], resonanceSmoother.ramp[i], gainSmoother.ramp[i]);

        const double xL = (double) left[k];
        const double yL = c[0] * xL + z1L;
        z1L = (c[1] * xL + z2L) - c[3] * yL;
        z2L = c[2] * xL - c[4] * yL;
        left[k] = (float) yL;

        const double xR = (double) right[k];
        const double yR = c[0] * xR + z1R;
        z1R = (c[1] * xR + z2R) - c[3] * yR;
        z2R = c[2] * xR - c[4] * yR;
        right[k] = (float) yR;
    }

    states = {z1L, z2L, z1R, z2R};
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

} // namespace pelmora
