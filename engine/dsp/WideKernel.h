#pragma once

#include "PairKernel.h"

// The pair kernel on 8-lane vectors for processors with AVX2, picked at run
// time. A stage row of 6 or 8 stages is two vectors: a = (pairs 0 | 2) and
// b = (pairs 1 | 3), so that every shift by one stage stays a shuffle within
// 128-bit halves (pair 3 of a 6-stage row is zero padding). Each lane runs the
// same operations in the same order as the 4-lane kernel: the two give the
// same values.
#if defined(__x86_64__) || defined(__i386__)
#define PELMORA_WIDE_LANES 1
#define PELMORA_WIDE_INLINE __attribute__ ((target ("avx2"), always_inline)) inline
#define PELMORA_WIDE_ENTRY __attribute__ ((target ("avx2"), flatten, noinline))
#else
#define PELMORA_WIDE_LANES 0
#endif

#if PELMORA_WIDE_LANES

namespace pelmora::widekernel
{

using simd::Float4;
using simd::Float8;

PELMORA_WIDE_INLINE Float8 join (Float4 lo, Float4 hi) noexcept { return PELMORA_SHUFFLE (lo, hi, 0, 1, 2, 3, 4, 5, 6, 7); }
PELMORA_WIDE_INLINE Float4 lowHalf (Float8 v) noexcept { return PELMORA_SHUFFLE (v, v, 0, 1, 2, 3); }
PELMORA_WIDE_INLINE Float4 highHalf (Float8 v) noexcept { return PELMORA_SHUFFLE (v, v, 4, 5, 6, 7); }

// In each half: the upper pair of a, then the lower pair of b.
PELMORA_WIDE_INLINE Float8 highLow (Float8 a, Float8 b) noexcept { return PELMORA_SHUFFLE (a, b, 2, 3, 8, 9, 6, 7, 12, 13); }

// (0 | low half of v): a row vector moved up by two stage pairs.
PELMORA_WIDE_INLINE Float8 raised (Float8 v) noexcept { return PELMORA_SHUFFLE (v, Float8{}, 8, 9, 10, 11, 0, 1, 2, 3); }

template <int N>
struct Row
{
    static_assert (N == 6 || N == 8, "four stages stay on the 4-lane kernel");
    Float8 a, b;

    PELMORA_WIDE_INLINE static Row from (const pairkernel::StageRow<N>& r) noexcept
    {
        if constexpr (N == 8)
            return {join (r[0], r[2]), join (r[1], r[3])};
        else
            return {join (r[0], r[2]), join (r[1], Float4{})};
    }

    // Row of the base sample in half H of a two-sample row.
    template <int H>
    PELMORA_WIDE_INLINE static Row fromHalf (const pairkernel::StageRow<N, Float8>& r) noexcept
    {
        constexpr int o = 4 * H;
        const auto pick = [] (Float8 lo, Float8 hi) noexcept
        { return PELMORA_SHUFFLE (lo, hi, o, o + 1, o + 2, o + 3, o + 8, o + 9, o + 10, o + 11); };
        if constexpr (N == 8)
            return {pick (r[0], r[2]), pick (r[1], r[3])};
        else
            return {pick (r[0], r[2]), pick (r[1], Float8{})};
    }

    PELMORA_WIDE_INLINE void to (pairkernel::StageRow<N>& r) const noexcept
    {
        r[0] = lowHalf (a);
        r[1] = lowHalf (b);
        r[2] = highHalf (a);
        if constexpr (N == 8)
            r[3] = highHalf (b);
    }
};

struct Saturation
{
    Float8 offset, makeup;

    PELMORA_WIDE_INLINE static Saturation from (const pairkernel::Saturation& s) noexcept
    {
        return {join (s.offset, s.offset), join (s.makeup, s.makeup)};
    }

    template <int N>
    PELMORA_WIDE_INLINE void applyToInputs (Row<N>& x) const noexcept
    {
        Float8 ta = simd::tanhBelowBreak (x.a);
        Float8 tb = simd::tanhBelowBreak (x.b);
        if (simd::anyLane (simd::tanhNeedsExp (x.a) | simd::tanhNeedsExp (x.b)))
        {
            ta = simd::tanhAboveBreak (x.a, ta);
            tb = simd::tanhAboveBreak (x.b, tb);
        }
        x.a = (ta - offset) * makeup;
        x.b = (tb - offset) * makeup;
    }
};

template <int N>
struct Coefficients
{
    Float4 a1, b1, a2, b2, c0, a0, inputGain2, inputGainW;
    Float8 aw, bw, aw2, aw4, stateToDrive, bias;
    Row<N> fromState2, fromStateW, powersW, inputToDrive, prefixToDrive;

    Coefficients() = default;

    PELMORA_WIDE_INLINE Coefficients (const pairkernel::Coefficients<N>& p, const pairkernel::Saturation& sat) noexcept
        : a1 (p.a1)
        , b1 (p.b1)
        , a2 (p.a2)
        , b2 (p.b2)
        , c0 (p.c0)
        , a0 (p.a0)
        , inputGain2 (p.inputGain2)
        , inputGainW (p.inputGainW)
        , aw (join (p.aw, p.aw))
        , bw (join (p.bw, p.bw))
        , aw2 (join (p.aw2, p.aw2))
        , aw4 (join (p.aw4, p.aw4))
        , stateToDrive (join (p.stateToDrive, p.stateToDrive))
        , bias (join (sat.bias, sat.bias))
        , fromState2 (Row<N>::from (p.fromState2))
        , fromStateW (Row<N>::from (p.fromStateW))
        , powersW (Row<N>::from (p.powersW))
        , inputToDrive (Row<N>::from (p.inputToDrive))
        , prefixToDrive (Row<N>::from (p.prefixToDrive))
    {
    }

    // The coefficients of the base sample in half H of a two-sample set,
    // the same values as those of its split-off half.
    template <int H>
    PELMORA_WIDE_INLINE static Coefficients fromHalf (const pairkernel::Coefficients<N, Float8>& two, const pairkernel::Saturation& sat) noexcept
    {
        constexpr int o = 4 * H;
        const auto half = [] (Float8 v) noexcept
        { return PELMORA_SHUFFLE (v, v, o, o + 1, o + 2, o + 3); };
        const auto both = [] (Float8 v) noexcept
        { return PELMORA_SHUFFLE (v, v, o, o + 1, o + 2, o + 3, o, o + 1, o + 2, o + 3); };

        Coefficients c;
        c.a1 = half (two.a1);
        c.b1 = half (two.b1);
        c.a2 = half (two.a2);
        c.b2 = half (two.b2);
        c.c0 = half (two.c0);
        c.a0 = half (two.a0);
        c.inputGain2 = half (two.inputGain2);
        c.inputGainW = half (two.inputGainW);
        c.aw = both (two.aw);
        c.bw = both (two.bw);
        c.aw2 = both (two.aw2);
        c.aw4 = both (two.aw4);
        c.stateToDrive = both (two.stateToDrive);
        c.bias = join (sat.bias, sat.bias);
        c.fromState2 = Row<N>::template fromHalf<H> (two.fromState2);
        c.fromStateW = Row<N>::template fromHalf<H> (two.fromStateW);
        c.powersW = Row<N>::template fromHalf<H> (two.powersW);
        c.inputToDrive = Row<N>::template fromHalf<H> (two.inputToDrive);
        c.prefixToDrive = Row<N>::template fromHalf<H> (two.prefixToDrive);
        return c;
    }

    // One sub-sample, as pairkernel::Coefficients::step.
    PELMORA_WIDE_INLINE void step (Float4 u, Row<N>& s, Row<N>& y, const pairkernel::Saturation& sat4, const Saturation& sat) const noexcept
    {
        const auto& p = *this;
        const Float4 s12 = lowHalf (s.a);
        const Float4 s1 = PELMORA_SHUFFLE (s12, s12, 0, 1, 0, 1);
        const Float4 s2 = PELMORA_SHUFFLE (s12, s12, 2, 3, 2, 3);

        // The two loop inputs: all that the feedback reaches.
        const Float8 dot2 = fromState2.a * s.a + fromState2.b * s.b;
        const Float8 dotW = fromStateW.a * s.a + fromStateW.b * s.b;
        const Float4 input2 = (p.inputGain2 * u + p.b2 * s1) - simd::foldPairs (lowHalf (dot2) + highHalf (dot2));
        const Float4 inputW = p.inputGainW * u - simd::foldPairs (lowHalf (dotW) + highHalf (dotW));

        // The prefix sum's three doubling steps, each from the previous values.
        Float8 ta = s.a, tb = s.b;
        const Float8 shiftedA = highLow (raised (tb), ta);
        const Float8 shiftedB = highLow (ta, tb);
        ta = ta + aw * shiftedA;
        tb = tb + aw * shiftedB;
        const Float8 belowA = raised (tb);
        tb = tb + aw2 * ta;
        ta = ta + aw2 * belowA;
        ta = ta + aw4 * raised (ta);
        tb = tb + aw4 * raised (tb);

        // Saturator inputs; pairs 0 of a are stages 1 and 2, worked out apart.
        const Float4 y1 = p.a1 * u + p.b1 * s1;
        const Float4 x12 = sat4.drive * (p.c0 * PELMORA_SHUFFLE (u, y1, 0, 1, 4, 5) + p.a0 * s12) + sat4.bias;
        const Float8 inputW8 = join (inputW, inputW);
        const Float8 loopB = join (PELMORA_SHUFFLE (input2, inputW, 0, 1, 6, 7), inputW);
        const Float8 belowOfA = highLow (raised (tb), ta);
        const Float8 belowOfB = highLow (join (s12, highHalf (ta)), tb);
        const Float8 xa = inputToDrive.a * inputW8 + (prefixToDrive.a * belowOfA + (stateToDrive * s.a + bias));
        const Float8 xb = inputToDrive.b * loopB + (prefixToDrive.b * belowOfB + (stateToDrive * s.b + bias));

        // The outputs, for the tap sum only.
        const Float4 y2 = p.a2 * input2 + p.b2 * s2;
        const Float8 restA = powersW.a * inputW8 + bw * ta;
        y.a = join (PELMORA_SHUFFLE (y1, y2, 0, 1, 4, 5), highHalf (restA));
        y.b = powersW.b * inputW8 + bw * tb;

        Row<N> x{join (x12, highHalf (xa)), xb};
        sat.applyToInputs (x);
        s = x;
    }
};

// The tap sum in stage-pair order, as the 4-lane engine adds it.
template <int N>
PELMORA_WIDE_INLINE Float4 tapSum (const Row<N>& taps, const Row<N>& y) noexcept
{
    const Float8 pa = taps.a * y.a;
    const Float8 pb = taps.b * y.b;
    return ((lowHalf (pa) + lowHalf (pb)) + highHalf (pa)) + highHalf (pb);
}

} // namespace pelmora::widekernel

#endif
