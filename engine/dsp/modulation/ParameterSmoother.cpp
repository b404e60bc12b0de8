#include "ParameterSmoother.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace pelmora
{

void ParameterSmoother::prepare (float newSampleRate)
{
    sampleRate = newSampleRate;
    const float c = 1.0f - std::exp (cutoffHz * -6.2831855f / sampleRate);
    coefficient = c > 1.0f ? 1.0f : (c > 0.0f ? c : 0.0f);
    current = target;
    ramp.fill (target);
    entriesHoldingCurrent = maxRampLength;
}

void ParameterSmoother::setTarget (float value)
{
    // The comparison is false for NaN, so a NaN target is never taken.
    if (std::abs (target - value) > 0.0001f)
    {
        target = value;
        active = true;
    }
}

void ParameterSmoother::process (int n)
{
    // Every caller works in chunks that fit the ramp.
    assert (n <= maxRampLength);

    rampIsConstant = true;

    if (! active)
        return;

    if (std::abs (target - current) < 0.0001f)
    {
        // A target that left and came back within one block (a synced rate
        // over the knob's, block after block) finds the ramp already full.
        const bool rampHolds = entriesHoldingCurrent >= maxRampLength && current == target
                               && std::signbit (current) == std::signbit (target);
        active = false;
        current = target;
        if (! rampHolds)
            ramp.fill (target);
        entriesHoldingCurrent = maxRampLength;
        return;
    }

    // A glide that has stalled repeats the same value sample after sample:
    // the same ramp without the serial walk.
    if (current + (target - current) * coefficient == current)
    {
        if (entriesHoldingCurrent < n)
        {
            std::fill_n (ramp.begin(), n, current);
            entriesHoldingCurrent = n;
        }
        return;
    }

    rampIsConstant = false;
    entriesHoldingCurrent = 0;
    for (int i = 0; i < n; ++i)
    {
        current += (target - current) * coefficient;
        ramp[(size_t) i] = current;
    }
}

void ParameterSmoother::restartIfNotFinite() noexcept
{
    if (std::isfinite (current) && std::isfinite (target))
        return;

    if (! std::isfinite (target))
        target = 0.0f;
    current = target;
    active = false;
    ramp.fill (target);
    rampIsConstant = true;
    entriesHoldingCurrent = maxRampLength;
}

} // namespace pelmora
