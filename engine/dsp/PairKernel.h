#pragma once

#include "SimdLanes.h"

#include <array>
#include <cstddef>

// The allpass kernel of both channels in lanes. Vector q of a stage row holds
// stages 2q and 2q + 1 (counted from 0) as (left, right, left, right); a
// "pair" vector holds one value per channel as (left, right, left, right).
// Inside the engine only: the channels stay independent lane by lane, so one
// channel's result does not depend on what runs beside it.
namespace pelmora::pairkernel
{

using simd::Float4;

template <int N, typename L = Float4>
using StageRow = std::array<L, (size_t) N / 2>;

// A shuffle of 4-lane groups: on 8-lane vectors each 128-bit half is
// shuffled alike, with its own lanes (lanes 4 .. 7 name the second vector).
template <int I0, int I1, int I2, int I3, typename L>
inline L shuffle4 (L a, L b) noexcept
{
    if constexpr (sizeof (L) == sizeof (Float4))
    {
        return PELMORA_SHUFFLE (a, b, I0, I1, I2, I3);
    }
    else
    {
        constexpr auto low = [] (int i)
        { return i < 4 ? i : i + 4; };
        constexpr auto high = [] (int i)
        { return i < 4 ? i + 4 : i + 8; };
        return PELMORA_SHUFFLE (a, b, low (I0), low (I1), low (I2), low (I3), high (I0), high (I1), high (I2), high (I3));
    }
}

// Saturation constants as pairs.
struct Saturation
{
    Float4 drive, bias, offset, makeup;

    // A whole row of saturator inputs drive z + bias at once, with one test
    // for the rare lanes that need the exponential: the states of a loud,
    // heavily fed-back chain.
    template <std::size_t V>
    void applyToInputs (std::array<Float4, V>& x) const noexcept
    {
        std::array<Float4, V> t;
        simd::Int4 far{};
        for (std::size_t q = 0; q < V; ++q)
        {
            t[q] = simd::tanhBelowBreak (x[q]);
            far |= simd::tanhNeedsExp (x[q]);
        }
        if (simd::anyLane (far))
            for (std::size_t q = 0; q < V; ++q)
                t[q] = simd::tanhAboveBreak (x[q], t[q]);
        for (std::size_t q = 0; q < V; ++q)
            x[q] = (t[q] - offset) * makeup;
    }
};

// What one base sample's gains and feedback give, for every sub-sample of it.
// Stage i of the loop of gain w outputs aw^i (aw u - k Y) + bw T_i, with
// T_i = sum over j <= i of aw^(i-j) s_j: the chain multiplied out, so that a
// prefix sum over the stage lanes replaces the stage-by-stage walk. The state
// updates are multiplied out the same way, down to the saturator's input
// drive (c y + a s) + bias: only the loop inputs, which carry the feedback,
// then stand between the states and the next states.
// L is Float4 for one base sample; Float8 works out two at once, one per
// half, for the AVX2 code (see splitHalves).
template <int N, typename L = Float4>
struct Coefficients
{
    static constexpr int V = N / 2;

    L a1, b1, a2, b2, aw, bw;
    L aw2, aw4;                            // aw^2, aw^4 for the prefix sum
    L inputGain2, inputGainW;              // a - k a^N / (1 + k a^(N-1)) of both loops
    StageRow<N, L> fromState2, fromStateW; // k b a^(N-1-j) / (1 + k a^(N-1))
    StageRow<N, L> powersW;                // aw^j
    L c0, a0;                              // next-state weights of stages 1 and 2
    StageRow<N, L> inputToDrive;           // drive c a^(j-1) (stage 3: drive c a2)
    StageRow<N, L> prefixToDrive;          // drive c b (stage 3: drive c b2)
    L stateToDrive;                        // drive a

    // gains12 = (g1 left, g1 right, g2 left, g2 right), gainW and k pairs.
    static Coefficients make (L gains12, L gainW, L k, L drive) noexcept
    {
        const L d12 = 1.0f + gains12;
        const L a12 = (1.0f - gains12) / d12;
        const L b12 = -2.0f / d12;
        const L c12 = (2.0f * gains12) / d12;
        const L dW = 1.0f + gainW;
        const L aW = (1.0f - gainW) / dW;
        const L bW = -2.0f / dW;
        const L cW = (2.0f * gainW) / dW;

        Coefficients co;
        co.a1 = shuffle4<0, 1, 0, 1> (a12, a12);
        co.b1 = shuffle4<0, 1, 0, 1> (b12, b12);
        co.a2 = shuffle4<2, 3, 2, 3> (a12, a12);
        co.b2 = shuffle4<2, 3, 2, 3> (b12, b12);
        co.aw = aW;
        co.bw = bW;
        co.c0 = c12;
        co.a0 = a12;

        // Both loops side by side: (stage 2 left, right, loop w left, right).
        const L loopA = shuffle4<2, 3, 4, 5> (a12, aW);
        const L loopB = shuffle4<2, 3, 4, 5> (b12, bW);

        std::array<L, N + 1> powers;
        powers[0] = simd::splat<L> (1.0f);
        for (int m = 1; m <= N; ++m)
            powers[(size_t) m] = powers[(size_t) m - 1] * loopA;

        const L scale = k / (1.0f + k * powers[N - 1]);
        const L inputGain = loopA - scale * powers[N];
        co.inputGain2 = shuffle4<0, 1, 0, 1> (inputGain, inputGain);
        co.inputGainW = shuffle4<2, 3, 2, 3> (inputGain, inputGain);

        const L driveC = drive * cW;
        const L prefixToDrive = driveC * bW;
        co.stateToDrive = drive * aW;

        for (size_t q = 0; q < (size_t) V; ++q)
        {
            const L even = scale * (loopB * powers[(size_t) N - 1 - 2 * q]);
            const L odd = scale * (loopB * powers[(size_t) N - 2 - 2 * q]);
            co.fromState2[q] = shuffle4<0, 1, 4, 5> (even, odd);
            co.fromStateW[q] = shuffle4<2, 3, 6, 7> (even, odd);
            co.powersW[q] = shuffle4<2, 3, 6, 7> (powers[2 * q], powers[2 * q + 1]);
            co.prefixToDrive[q] = prefixToDrive;
            if (q > 0)
                co.inputToDrive[q] = driveC * shuffle4<2, 3, 6, 7> (powers[2 * q - 1], powers[2 * q]);
        }

        // Stage 3 takes stage 2's output, from the loop of gain g2.
        co.inputToDrive[1] = shuffle4<0, 1, 6, 7> (driveC * co.a2, co.inputToDrive[1]);
        co.prefixToDrive[1] = shuffle4<0, 1, 6, 7> (driveC * co.b2, prefixToDrive);
        co.inputToDrive[0] = L{};
        co.aw2 = shuffle4<2, 3, 2, 3> (powers[2], powers[2]);
        co.aw4 = shuffle4<2, 3, 2, 3> (powers[4], powers[4]);
        return co;
    }

    // Lane sums of a row product, added as a tree: fewer steps on the
    // sub-sample's feedback path than a running sum.
    static Float4 rowDot (const StageRow<N>& a, const StageRow<N>& b) noexcept
    {
        if constexpr (V == 2)
            return a[0] * b[0] + a[1] * b[1];
        else if constexpr (V == 3)
            return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
        else
            return (a[0] * b[0] + a[1] * b[1]) + (a[2] * b[2] + a[3] * b[3]);
    }

    // One sub-sample: u is the input pair; writes the stage outputs into y
    // and advances the states s.
    void step (Float4 u, StageRow<N>& s, StageRow<N>& y, const Saturation& sat) const noexcept
    {
        const Float4 s1 = PELMORA_SHUFFLE (s[0], s[0], 0, 1, 0, 1);
        const Float4 s2 = PELMORA_SHUFFLE (s[0], s[0], 2, 3, 2, 3);

        // The two loop inputs: all that the feedback reaches.
        const Float4 input2 = (inputGain2 * u + b2 * s1) - simd::foldPairs (rowDot (fromState2, s));
        const Float4 inputW = inputGainW * u - simd::foldPairs (rowDot (fromStateW, s));

        // Prefix sum T over the stages in three doubling steps, top down so
        // that each step reads the previous step's values.
        StageRow<N> t = s;
        const Float4 zero = simd::splat (0.0f);
        for (size_t q = (size_t) V - 1; q > 0; --q)
            t[q] = t[q] + aw * PELMORA_SHUFFLE (t[q - 1], t[q], 2, 3, 4, 5);
        t[0] = t[0] + aw * PELMORA_SHUFFLE (zero, t[0], 2, 3, 4, 5);
        for (size_t q = (size_t) V - 1; q > 0; --q)
            t[q] = t[q] + aw2 * t[q - 1];
        for (size_t q = (size_t) V - 1; q > 1; --q)
            t[q] = t[q] + aw4 * t[q - 2];

        // Saturator inputs: stages 1 and 2 from u and y1; stage 3 from the
        // loop of g2; the rest from the loop of w, through T one stage down.
        const Float4 y1 = a1 * u + b1 * s1;
        StageRow<N> x;
        x[0] = sat.drive * (c0 * PELMORA_SHUFFLE (u, y1, 0, 1, 4, 5) + a0 * s[0]) + sat.bias;
        for (size_t q = 1; q < (size_t) V; ++q)
        {
            const Float4 loopInput = q == 1 ? PELMORA_SHUFFLE (input2, inputW, 0, 1, 6, 7) : inputW;
            const Float4 below = q == 1 ? PELMORA_SHUFFLE (s[0], t[1], 2, 3, 4, 5) : PELMORA_SHUFFLE (t[q - 1], t[q], 2, 3, 4, 5);
            x[q] = inputToDrive[q] * loopInput + (prefixToDrive[q] * below + (stateToDrive * s[q] + sat.bias));
        }

        // The outputs, for the tap sum only.
        const Float4 y2 = a2 * input2 + b2 * s2;
        y[0] = PELMORA_SHUFFLE (y1, y2, 0, 1, 4, 5);
        for (size_t q = 1; q < (size_t) V; ++q)
            y[q] = powersW[q] * inputW + bw * t[q];

        sat.applyToInputs (x);
        s = x;
    }
};

// The two base samples of a Float8 set, each as the kernel reads it.
template <int N>
inline void splitHalves (const Coefficients<N, simd::Float8>& two, Coefficients<N>& first, Coefficients<N>& second) noexcept
{
    const auto split = [] (simd::Float8 v, Float4& lo, Float4& hi) noexcept
    {
        lo = PELMORA_SHUFFLE (v, v, 0, 1, 2, 3);
        hi = PELMORA_SHUFFLE (v, v, 4, 5, 6, 7);
    };

    split (two.a1, first.a1, second.a1);
    split (two.b1, first.b1, second.b1);
    split (two.a2, first.a2, second.a2);
    split (two.b2, first.b2, second.b2);
    split (two.aw, first.aw, second.aw);
    split (two.bw, first.bw, second.bw);
    split (two.aw2, first.aw2, second.aw2);
    split (two.aw4, first.aw4, second.aw4);
    split (two.inputGain2, first.inputGain2, second.inputGain2);
    split (two.inputGainW, first.inputGainW, second.inputGainW);
    split (two.c0, first.c0, second.c0);
    split (two.a0, first.a0, second.a0);
    split (two.stateToDrive, first.stateToDrive, second.stateToDrive);
    for (size_t q = 0; q < (size_t) N / 2; ++q)
    {
        split (two.fromState2[q], first.fromState2[q], second.fromState2[q]);
        split (two.fromStateW[q], first.fromStateW[q], second.fromStateW[q]);
        split (two.powersW[q], first.powersW[q], second.powersW[q]);
        split (two.inputToDrive[q], first.inputToDrive[q], second.inputToDrive[q]);
        split (two.prefixToDrive[q], first.prefixToDrive[q], second.prefixToDrive[q]);
    }
}

} // namespace pelmora::pairkernel
