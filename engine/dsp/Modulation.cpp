/*
 * Holds the one-pole coefficient helper, the envelope follower's setup and the random modulator's
 * stereo lowpass. In each chunk, beginChunk advances the three smoothers, designs one biquad from
 * their first ramp values, and reports whether all three ramps hold. filter then runs either that
 * held design or a new design for each sample from the ramps. beginChunk must come before filter
 * in each chunk, and process does both in that order.
 */
#include "Modulation.h"

#include "SimdLanes.h"

#include <algorithm>
#include <cmath>

namespace pelmora
{

float onePoleCoefficient (float omega, float rate) noexcept
{
    // With omega equal to rate, c = 1 - e^-1 ≈ 0.632. A negative ratio gives a negative c, which
    // is clamped to 0, and so is a NaN, since both comparisons fail.
    const float c = 1.0f - std::exp (-omega / rate);
    return c > 1.0f ? 1.0f : (c > 0.0f ? c : 0.0f);
}

//==============================================================================
void EnvelopeFollower::prepare (float sampleRate)
{
    sampleStep = 1.0f / sampleRate;
    // The envelope restarts from silence.
    state = 0.0f;
    attackSmoother.prepare (sampleRate);
    releaseSmoother.prepare (sampleRate);
    sensitivitySmoother.prepare (sampleRate);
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
    // Only when all three ramps are constant over the chunk does the design from ramp[0] hold for
    // every sample.
    return cutoffSmoother.rampIsConstant && resonanceSmoother.rampIsConstant && gainSmoother.rampIsConstant;
}

void RandomLowpass::process (float* left, float* right, int n) noexcept
{
    filter (left, right, n, beginChunk (n));
}

void RandomLowpass::filter (float* left, float* right, int n, bool designHolds) noexcept
{
    using simd::Double2;

    if (designHolds)
    {
        HeldRun run (*this);
        for (int k = 0; k < n; ++k)
        {
            const Double2 y = run.step (Double2{(double) left[k], (double) right[k]});
            left[k] = (float) y[0];
            right[k] = (float) y[1];
        }
        run.finish (*this);
        return;
    }

    double c[5];
    // The states are laid out as left z1, left z2, right z1, right z2, with lane 0 for left and
    // lane 1 for right.
    Double2 z1{states[0], states[2]};
    Double2 z2{states[1], states[3]};

    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k;
        // While any smoother glides, the biquad is redesigned for every sample from that sample's
        // ramp values.
        designBiquad (*this, c, cutoffSmoother.ramp[i], resonanceSmoother.ramp[i], gainSmoother.ramp[i]);

        const Double2 x{(double) left[k], (double) right[k]};
        const Double2 y = c[0] * x + z1;
        z1 = (c[1] * x + z2) - c[3] * y;
        z2 = c[2] * x - c[4] * y;
        left[k] = (float) y[0];
        right[k] = (float) y[1];
    }

    // This is the same layout that mapFrequencies reads when it runs the held design itself, so
    // either path can follow the other.
    states = {z1[0], z2[0], z1[1], z2[1]};
}

} // namespace pelmora
