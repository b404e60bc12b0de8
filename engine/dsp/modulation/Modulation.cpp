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

} // namespace pelmora
