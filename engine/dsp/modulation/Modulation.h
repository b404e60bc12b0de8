#pragma once

#include "BiquadDesigner.h"
#include "OnePoleStep.h"
#include "ParameterSmoother.h"
#include "SectionStep.h"
#include "SimdLanes.h"

#include <array>

namespace pelmora
{

// Follows the rectified input sum with a one-pole whose rate (1 / time
// constant, per second) and input gain glide per sample. The record has an
// attack and a release smoother, and the road's loop
// (road/BlockRoadSources.cpp) can step with the attack rate while the input
// is at or above the state and with the release rate below it; but the road
// sets both to the one rate of ENV Speed (road/BlockRoadTargets.cpp), so the
// follower rises and falls alike. The road runs it sample by sample beside
// the phase generators.
struct EnvelopeFollower
{
    float sampleStep = 1.0f / 44100.0f;
    float state = 0.0f;
    ParameterSmoother attackSmoother;
    ParameterSmoother releaseSmoother;
    ParameterSmoother sensitivitySmoother;

    void prepare (float sampleRate);

    // One sample: the state moves towards the rectified, scaled input x at
    // rate (per second), by (x - state) rate sampleStep.
    static float follow (float state, float x, float rate, float sampleStep) noexcept
    {
        return followOnePole (state, x, rate, sampleStep);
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
    void process (float* left, float* right, int n) noexcept
    {
        process (left, right, n, [] (int) {});
    }

    // The same, with alongside (k) called after each sample k: a caller's
    // own sample-by-sample filter shares the loop, and the two filters'
    // serial paths overlap instead of adding up.
    template <typename Alongside>
    void process (float* left, float* right, int n, Alongside&& alongside) noexcept
    {
        using simd::Double2;

        cutoffSmoother.process (n);
        resonanceSmoother.process (n);
        gainSmoother.process (n);

        // Both channels share the settings, so one design serves the pair;
        // while cut-off, Q and gain hold still it serves the whole chunk.
        const bool designHolds = cutoffSmoother.rampIsConstant && resonanceSmoother.rampIsConstant && gainSmoother.rampIsConstant;
        double c[5];
        designBiquad (*this, c, cutoffSmoother.ramp[0], resonanceSmoother.ramp[0], gainSmoother.ramp[0]);

        Double2 z1{states[0], states[2]};
        Double2 z2{states[1], states[3]};

        for (int k = 0; k < n; ++k)
        {
            const auto i = (size_t) k;
            if (! designHolds)
                designBiquad (*this, c, cutoffSmoother.ramp[i], resonanceSmoother.ramp[i], gainSmoother.ramp[i]);

            Double2 y{(double) left[k], (double) right[k]};
            stepSection (y, c[0], c[1], c[2], c[3], c[4], z1, z2);
            left[k] = (float) y[0];
            right[k] = (float) y[1];
            alongside (k);
        }

        states = {z1[0], z2[0], z1[1], z2[1]};
    }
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
