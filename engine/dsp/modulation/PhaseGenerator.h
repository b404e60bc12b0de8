#pragma once

#include "ParameterSmoother.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace pelmora
{

// One channel's phase accumulator. It draws a new random value each time its
// phase completes a cycle, whether or not anyone reads the held values.
struct PhaseChannel
{
    static constexpr int maxBlockLength = ParameterSmoother::maxRampLength;

    float phaseStep = 1.0f / 44100.0f;
    ParameterSmoother rateSmoother;
    float phase = 0.0f;
    std::array<float, maxBlockLength> phaseBuffer{};
    float heldValue = 0.0f;
    std::array<float, maxBlockLength> valueBuffer{};

    // How many leading valueBuffer entries holdValues() knows to hold
    // heldValueInBuffer: a channel that did not wrap in a chunk, which is
    // nearly every chunk, then leaves its buffer as it is.
    int entriesHoldingValue = 0;
    float heldValueInBuffer = 0.0f;

    // Where the phase wrapped in the last advance, in ascending order.
    std::array<std::int16_t, maxBlockLength> wrapPositions{};

    // Advances rateSmoother by n and accumulates n phases into the buffers.
    // extraRateHz, when given, holds n rates added to the smoothed ones: the
    // free-running random modulator speeds up with the envelope this way.
    void advance (int n, const float* extraRateHz = nullptr) noexcept;

    // One sample of the accumulator: phase <- rate * step + phase, less 1
    // once it passes 1 (strictly; exactly 1 waits for the next step).
    // Returns whether it wrapped, when the channel owes a draw. A rate above
    // the sample rate would carry the phase past 2; it then keeps only its
    // fraction, so the phase stays within 0..1 whatever the rate.
    static bool nextPhase (float& phase, float rate, float step) noexcept
    {
        phase = rate * step + phase;
        if (phase > 1.0f)
        {
            phase -= 1.0f;
            if (phase > 1.0f)
                phase -= std::floor (phase);
            return true;
        }
        return false;
    }

    // A phase, held value or rate that is not finite restarts from rest.
    void restartIfNotFinite() noexcept;

    // The draws of an advance, made once its phases have run: fills
    // valueBuffer[0 .. n) with the held value, drawing a new one at each of
    // the count wrap positions (ascending sample indices). Called in the
    // order the channels' sample-by-sample draws would have happened, it
    // gives the same values.
    void holdValues (const std::int16_t* wraps, int count, int n) noexcept;
};

// The oscillator core of a modulation source: two accumulators and a smoothed
// phase offset of the right channel against the left, in cycles.
struct StereoPhaseGenerator
{
    PhaseChannel left;
    PhaseChannel right;
    ParameterSmoother widthSmoother;

    void prepare (float sampleRate);

    // Produces n samples (1 .. 1024) of both channels. All left draws of the
    // block happen before all right draws.
    void advance (int n) noexcept;

    // What advance does before the phases: the width and both rates by n.
    void advanceSmoothers (int n) noexcept;

    // Both channels and the width restart from rest where not finite.
    void restartIfNotFinite() noexcept;

    // Adds widthSmoother's ramp to the right channel's phaseBuffer. The offset
    // lives in the buffer only: the right phase wraps and draws on its own.
    void offsetRightPhases (int n) noexcept;
};

// The phases of count channels, stepped side by side for n samples, and then
// their draws, channel by channel in the order given. Each channel carries
// its own phase from sample to sample, and in one loop their latencies
// overlap; each still gets the values of the C library's sequence it would
// get running alone. extraRateAt (i) runs first in every sample and gives
// what the first takesExtraRate channels add to their smoothed rates: other
// serial work of the same samples can ride along in it.
template <std::size_t takesExtraRate, std::size_t count, typename ExtraRateAt>
void advancePhases (PhaseChannel* const (&channels)[count], int n, ExtraRateAt&& extraRateAt) noexcept
{
    static_assert (takesExtraRate <= count, "only given channels take the extra rate");

    // Working copies, which the compiler can keep in registers.
    float phase[count], step[count];
    const float* rate[count];
    float* phases[count];
    std::int16_t* wraps[count];
    int wrapCount[count];
    for (std::size_t c = 0; c < count; ++c)
    {
        phase[c] = channels[c]->phase;
        step[c] = channels[c]->phaseStep;
        rate[c] = channels[c]->rateSmoother.ramp.data();
        phases[c] = channels[c]->phaseBuffer.data();
        wraps[c] = channels[c]->wrapPositions.data();
        wrapCount[c] = 0;
    }

    for (int i = 0; i < n; ++i)
    {
        const float extraRate = extraRateAt (i);
        for (std::size_t c = 0; c < count; ++c)
        {
            float rateHz = rate[c][i];
            if (c < takesExtraRate)
                rateHz += extraRate;
            if (PhaseChannel::nextPhase (phase[c], rateHz, step[c]))
                wraps[c][wrapCount[c]++] = (std::int16_t) i;
            phases[c][i] = phase[c];
        }
    }

    for (std::size_t c = 0; c < count; ++c)
    {
        channels[c]->phase = phase[c];
        channels[c]->holdValues (wraps[c], wrapCount[c], n);
    }
}

// Maps a value of the C library's rand() to -1 .. 1 in the single-precision
// steps the modulators' held values take: 0 gives -1, 2^31 - 1 rounds to +1.
float heldValueFromRand (int r) noexcept;

namespace waveformShape
{
    constexpr int triangle = 1;
    constexpr int heldRandom = 5;
} // namespace waveformShape

// Writes n values of one channel's last advance: shape 1 is a triangle of the
// phase (+1 at 0, -1 at 0.5), shape 5 the held random values. Other shapes
// give silence.
void renderWaveform (const PhaseChannel& channel, float* out, int shape, int n) noexcept;

// Renders both channels; with held values on both sides the width ramp also
// fades a mono mix into them (width 0: both carry (L + R) / sqrt 2).
void renderWaveformBlock (const StereoPhaseGenerator& generator, float* const out[2], int leftShape, int rightShape, int n) noexcept;

} // namespace pelmora
