#pragma once

#include "BiquadDesigner.h"
#include "ParameterSmoother.h"
#include "SimdLanes.h"

#include <array>

namespace pelmora
{

// One step of a one-pole lowpass: the state moves by coefficient c towards
// x, state + (x - state) c, in that order and in single precision. T and C
// are floats, or vector lanes that carry several filters side by side with
// the same arithmetic.
template <typename T, typename C>
__attribute__ ((always_inline)) inline T followOnePole (T& state, T x, C coefficient) noexcept
{
    state = state + (x - state) * coefficient;
    return state;
}

// Follows the rectified input sum with a one-pole whose attack and release
// rates (1 / time constant, per second) and input gain glide per sample. The
// road runs it sample by sample beside the phase generators.
struct EnvelopeFollower
{
    float sampleStep = 1.0f / 44100.0f;
    float state = 0.0f;
    ParameterSmoother attackSmoother;
    ParameterSmoother releaseSmoother;
    ParameterSmoother sensitivitySmoother;

    void prepare (float sampleRate);

    // One sample: the state moves towards the rectified, scaled input x at
    // rate (attack or release, per second), state + (x - state) rate
    // sampleStep, multiplied in that order: the time constant is exact to
    // the rounding of each product, which rate sampleStep worked out first
    // would not keep.
    static float follow (float state, float x, float rate, float sampleStep) noexcept
    {
        return state + (x - state) * rate * sampleStep;
    }
};

// One-pole smoothing of the LFO after its depth, one state per channel.
struct LfoLowpass
{
    float rate = 44100.0f;
    float coefficient = 0.0f;
    std::array<float, 2> states{};

    // One sample; returns the new state. T is a float, or vector lanes that
    // carry both channels side by side with the same arithmetic.
    template <typename T>
    static T step (T& state, T x, float coefficient) noexcept
    {
        return followOnePole (state, x, coefficient);
    }
};

// The random modulator's resonant lowpass: redesigned every sample so that it
// follows its gliding cut-off and Q without zipper steps. Its first members
// are the designer's settings, so the record itself is what designBiquad reads.
struct RandomLowpass : BiquadSettings
{
    ParameterSmoother cutoffSmoother{1.0f};
    ParameterSmoother resonanceSmoother;
    ParameterSmoother gainSmoother;
    // z1, z2 of the left channel, then of the right.
    std::array<double, 4> states{};

    RandomLowpass();

    void prepare (float sampleRate);

    // Advances the three smoothers by n and filters both channels in place.
    // While cut-off and Q hold still the design is the same for every
    // sample, so it is made once for the chunk.
    void process (float* left, float* right, int n) noexcept;

    // The first half of process(): advances the three smoothers by n and
    // designs for their first sample into coefficients. Returns whether that
    // design holds for the whole chunk; if it does, a caller may run the
    // filter itself, with the same arithmetic as filter(), inside a pass of
    // its own.
    bool beginChunk (int n) noexcept;
    double coefficients[5]{};

    // The second half of process(): filters both channels in place, with
    // the held design or, when it does not hold, one design per sample.
    void filter (float* left, float* right, int n, bool designHolds) noexcept;

    // The held design's filter, sample by sample, both channels side by side
    // (left, right), with filter()'s arithmetic.
    struct HeldRun
    {
        double b0, b1, b2, a1, a2;
        simd::Double2 z1;
        simd::Double2 z2;

        explicit HeldRun (const RandomLowpass& f) noexcept
            : b0 (f.coefficients[0]), b1 (f.coefficients[1]), b2 (f.coefficients[2]), a1 (f.coefficients[3]), a2 (f.coefficients[4])
            , z1{f.states[0], f.states[2]}, z2{f.states[1], f.states[3]}
        {
        }

        simd::Double2 step (simd::Double2 x) noexcept
        {
            const simd::Double2 y = b0 * x + z1;
            z1 = (b1 * x + z2) - a1 * y;
            z2 = b2 * x - a2 * y;
            return y;
        }

        // The delay values after the run.
        void finish (RandomLowpass& f) const noexcept
        {
            f.states = {z1[0], z2[0], z1[1], z2[1]};
        }
    };
};

// Removes what the saturating allpass chain leaves at DC: an 8 Hz one-pole
// lowpass subtracted from the signal.
struct DcBlocker
{
    float rate = 44100.0f;
    float coefficient = 0.0f;
    std::array<float, 2> states{};

    // One sample: the state follows x, and x loses the updated state. T is a
    // float, or vector lanes that carry both channels side by side with the
    // same arithmetic.
    template <typename T>
    static T step (T& state, T x, float coefficient) noexcept
    {
        return x - followOnePole (state, x, coefficient);
    }
};

// A 20 Hz one-pole that calms one meter's source before it is shown.
struct MeterFollower
{
    float rate = 44100.0f;
    float coefficient = 0.0f;
    float state = 0.0f;

    // One sample; returns the new state, which replaces the source sample.
    // T and C are floats, or vector lanes that carry several followers side
    // by side with the same arithmetic.
    template <typename T, typename C>
    static T step (T& state, T x, C coefficient) noexcept
    {
        return followOnePole (state, x, coefficient);
    }
};

// 1 - exp(-omega / rate), clamped to 0..1: the step of a one-pole lowpass
// whose angular cut-off is omega (2 pi times the cut-off in Hz).
float onePoleCoefficient (float omega, float rate) noexcept;

} // namespace pelmora
