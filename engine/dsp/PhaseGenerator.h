#pragma once

#include "ParameterSmoother.h"

#include <array>
#include <cmath>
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

    // The draws of an advance whose phases were run elsewhere: fills
    // valueBuffer[0 .. n) with the held value, drawing a new one at each of
    // the count wrap positions (ascending sample indices). Called in the
    // order the channels' inline draws would have happened, it gives the
    // same values.
    void holdValues (const std::int16_t* wrapPositions, int count, int n) noexcept;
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

    // Both channels and the width restart from rest where not finite.
    void restartIfNotFinite() noexcept;

    // Adds widthSmoother's ramp to the right channel's phaseBuffer. The offset
    // lives in the buffer only: the right phase wraps and draws on its own.
    void offsetRightPhases (int n) noexcept;
};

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
