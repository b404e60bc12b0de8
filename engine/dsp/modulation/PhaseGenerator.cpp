#include "PhaseGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pelmora
{

float heldValueFromRand (int r) noexcept
{
    // 2^-31 in single precision. The largest rand() value rounds up to 2^31
    // as a float, so the top of the range is exactly +1.
    const float scaled = (float) r * 4.656613e-10f;
    return (scaled + scaled) - 1.0f;
}

void PhaseChannel::advance (int n, const float* extraRateHz) noexcept
{
    rateSmoother.process (n);
    PhaseChannel* const channels[] = {this};
    if (extraRateHz != nullptr)
        advancePhases<1> (channels, n, [extraRateHz] (int i)
                          { return extraRateHz[i]; });
    else
        advancePhases<0> (channels, n, [] (int)
                          { return 0.0f; });
}

void PhaseChannel::holdValues (const std::int16_t* wraps, int count, int n) noexcept
{
    if (count == 0 && entriesHoldingValue >= n && heldValueInBuffer == heldValue)
        return;

    auto* values = valueBuffer.data();
    int from = 0;

    for (int w = 0; w < count; ++w)
    {
        const int at = wraps[w];
        std::fill (values + from, values + at, heldValue);
        heldValue = heldValueFromRand (std::rand());
        from = at;
    }

    std::fill (values + from, values + std::max (n, from), heldValue);

    // Entries before the last wrap hold earlier values; a wrap at sample 0
    // leaves all n holding the new one, and without a wrap the entries past
    // n still hold it if they held it before.
    const bool tailHolds = count == 0 && heldValueInBuffer == heldValue;
    entriesHoldingValue = from == 0 ? std::max (n, tailHolds ? entriesHoldingValue : 0) : 0;
    heldValueInBuffer = heldValue;
}

void PhaseChannel::restartIfNotFinite() noexcept
{
    rateSmoother.restartIfNotFinite();
    if (! (phase >= 0.0f && phase <= 1.0f))
        phase = 0.0f;
    if (! std::isfinite (heldValue))
    {
        heldValue = 0.0f;
        entriesHoldingValue = 0;
    }
}

void StereoPhaseGenerator::restartIfNotFinite() noexcept
{
    left.restartIfNotFinite();
    right.restartIfNotFinite();
    widthSmoother.restartIfNotFinite();
}

void StereoPhaseGenerator::prepare (float sampleRate)
{
    const float step = 1.0f / sampleRate;
    left.phaseStep = step;
    left.rateSmoother.prepare (sampleRate);
    right.phaseStep = step;
    right.rateSmoother.prepare (sampleRate);
    widthSmoother.prepare (sampleRate);
}

void StereoPhaseGenerator::advanceSmoothers (int n) noexcept
{
    widthSmoother.process (n);
    left.rateSmoother.process (n);
    right.rateSmoother.process (n);
}

void StereoPhaseGenerator::advance (int n) noexcept
{
    advanceSmoothers (n);
    PhaseChannel* const channels[] = {&left, &right};
    advancePhases<0> (channels, n, [] (int)
                      { return 0.0f; });
    offsetRightPhases (n);
}

void StereoPhaseGenerator::offsetRightPhases (int n) noexcept
{
    for (int i = 0; i < n; ++i)
        right.phaseBuffer[(size_t) i] += widthSmoother.ramp[(size_t) i];
}

void renderWaveform (const PhaseChannel& channel, float* out, int shape, int n) noexcept
{
    if (n <= 0)
        return;

    switch (shape)
    {
        case waveformShape::triangle:
            for (int i = 0; i < n; ++i)
            {
                // The right channel's offset phases may exceed 1.
                const float t = 2.0f * std::fmod (channel.phaseBuffer[(size_t) i], 1.0f) - 1.0f;
                out[i] = 2.0f * std::abs (t) - 1.0f;
            }
            break;

        case waveformShape::heldRandom:
            for (int i = 0; i < n; ++i)
                out[i] = channel.valueBuffer[(size_t) i];
            break;

        default:
            for (int i = 0; i < n; ++i)
                out[i] = 0.0f;
            break;
    }
}

void renderWaveformBlock (const StereoPhaseGenerator& generator, float* const out[2], int leftShape, int rightShape, int n) noexcept
{
    if (leftShape != waveformShape::heldRandom || rightShape != waveformShape::heldRandom)
    {
        renderWaveform (generator.left, out[0], leftShape, n);
        renderWaveform (generator.right, out[1], rightShape, n);
        return;
    }

    // The held values and their spread in one pass.
    const float* left = generator.left.valueBuffer.data();
    const float* right = generator.right.valueBuffer.data();
    const float* halfWidth = generator.widthSmoother.ramp.data();

    for (int i = 0; i < n; ++i)
    {
        // The smoother carries half the width: W is the full 0 .. 1 spread.
        const float w = halfWidth[i];
        const float width = w + w;
        const float mid = ((left[i] + right[i]) * 0.70710677f) * (1.0f - width);
        out[0][i] = left[i] * width + mid;
        out[1][i] = right[i] * width + mid;
    }
}

} // namespace pelmora
