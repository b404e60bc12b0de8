#pragma once

#include "SimdLanes.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

// The allpass chains of both channels as one linear map and a row of
// saturators. Once the loop is solved, every stage's saturator input is a
// weighted sum of the stage states and the chain input, and so is the tap
// average: the weights depend only on the gains and the feedback of a base
// sample. They are worked out once per base sample, and a sub-sample is then
// one matrix product, one sum tree and the saturation, so the path from the
// states to the next states stays short whatever the stage count.
//
// The saturator is (tanh (drive z + bias) - offset) makeup. Inside the
// kernel the states are carried without the makeup factor, which the weights
// of the states take over: one product less on the feedback path. The
// engine's stageStates hold them with it. The offset is taken from the
// saturator's input before the polynomial's terms are added, which takes the
// subtraction off the feedback path too; a stage at rest in silence (input
// exactly the bias, where tanh (bias) - offset is exactly 0) is set to 0 by a
// mask on the polynomial's last product, as the subtraction after the tanh
// did, so silence keeps every state at exactly 0.
//
// Row lanes run in (stage, channel) order, lane 2m + c for stage m (from 0)
// of channel c, eight lanes to a vector: four stages fill one vector, six or
// eight fill two. With AVX2 and AVX-512 the vectors are Float8; elsewhere a
// pair of Float4 stands in, every lane going through the same operations in
// the same order.
// The AVX2 code fuses its multiply-adds; so does the 4-lane code on arm64,
// and the two then give the same values. On x86 the 4-lane code (for
// processors without AVX2) keeps products and sums apart and differs by
// single-precision rounding.

namespace pelmora::stagematrix
{

using simd::Float4;
using simd::Float8;

#define PELMORA_LANE_INLINE __attribute__ ((always_inline)) inline

// Eight lanes as two 4-lane halves.
struct Halves
{
    Float4 lo, hi;
};

PELMORA_LANE_INLINE Halves operator+ (Halves a, Halves b) noexcept { return {a.lo + b.lo, a.hi + b.hi}; }
PELMORA_LANE_INLINE Halves operator- (Halves a, Halves b) noexcept { return {a.lo - b.lo, a.hi - b.hi}; }
PELMORA_LANE_INLINE Halves operator* (Halves a, Halves b) noexcept { return {a.lo * b.lo, a.hi * b.hi}; }
PELMORA_LANE_INLINE Halves multiplyAdd (Halves a, Halves b, Halves c) noexcept
{
    using simd::fourLanesFuse;
    return {simd::multiplyAddIf<fourLanesFuse> (a.lo, b.lo, c.lo), simd::multiplyAddIf<fourLanesFuse> (a.hi, b.hi, c.hi)};
}
using simd::multiplyAdd;

template <typename V>
struct Lanes;

template <>
struct Lanes<Halves>
{
    PELMORA_LANE_INLINE static Halves join (Float4 lo, Float4 hi) noexcept { return {lo, hi}; }
    PELMORA_LANE_INLINE static Float4 low (Halves v) noexcept { return v.lo; }
    PELMORA_LANE_INLINE static Float4 high (Halves v) noexcept { return v.hi; }

    // Lanes L and L + 1 (one stage, both channels) in every lane pair.
    template <int L>
    PELMORA_LANE_INLINE static Halves broadcastPair (Halves v) noexcept
    {
        constexpr int o = L % 4;
        const Float4 h = L < 4 ? v.lo : v.hi;
        const Float4 b = PELMORA_SHUFFLE (h, h, o, o + 1, o, o + 1);
        return {b, b};
    }

    // x becomes tanh (x) - offset, and exactly 0 where x equals silent.
    // (Avx512 only matters to the 8-lane code.)
    template <bool Avx512, std::size_t R>
    PELMORA_LANE_INLINE static void saturate (std::array<Halves, R>& x, const std::array<Halves, R>& silent, Halves offset) noexcept
    {
        const auto half = [] (Float4 v, Float4 quiet, Float4 off) PELMORA_LAMBDA_INLINE
        {
            return simd::tanhSeriesFrom<Float4, simd::fourLanesFuse> (v, v - off, [&] (Float4 a, Float4 b, Float4 c) PELMORA_LAMBDA_INLINE
                                                                     { return simd::select<Float4> (v != quiet, simd::multiplyAddIf<simd::fourLanesFuse> (a, b, c), Float4{}); });
        };
        std::array<Halves, R> t;
        simd::Int4 far{};
        for (std::size_t r = 0; r < R; ++r)
        {
            t[r] = {half (x[r].lo, silent[r].lo, offset.lo), half (x[r].hi, silent[r].hi, offset.hi)};
            far |= simd::tanhNeedsExp (x[r].lo) | simd::tanhNeedsExp (x[r].hi);
        }
        // Unrolled, so that the rows stay in registers on the usual path.
        if (simd::anyLane (far))
#pragma GCC unroll 2
            for (std::size_t r = 0; r < R; ++r)
                t[r] = {simd::select<Float4> (simd::tanhNeedsExp (x[r].lo), simd::tanhAbove (x[r].lo) - offset.lo, t[r].lo),
                        simd::select<Float4> (simd::tanhNeedsExp (x[r].hi), simd::tanhAbove (x[r].hi) - offset.hi, t[r].hi)};
        x = t;
    }
};

// Only ever inlined into functions built for AVX2.
template <>
struct Lanes<Float8>
{
    PELMORA_LANE_INLINE static Float8 join (Float4 lo, Float4 hi) noexcept { return PELMORA_SHUFFLE (lo, hi, 0, 1, 2, 3, 4, 5, 6, 7); }
    PELMORA_LANE_INLINE static Float4 low (Float8 v) noexcept { return PELMORA_SHUFFLE (v, v, 0, 1, 2, 3); }
    PELMORA_LANE_INLINE static Float4 high (Float8 v) noexcept { return PELMORA_SHUFFLE (v, v, 4, 5, 6, 7); }

    // A stage's pair of lanes moves as one 64-bit element: one permute by a
    // constant, with no index vector to hold.
    template <int L>
    PELMORA_LANE_INLINE static Float8 broadcastPair (Float8 v) noexcept
    {
        const auto pairs = (simd::Double4) v;
        return (Float8) PELMORA_SHUFFLE (pairs, pairs, L / 2, L / 2, L / 2, L / 2);
    }

    template <bool Avx512, std::size_t R>
    PELMORA_LANE_INLINE static void saturate (std::array<Float8, R>& x, const std::array<Float8, R>& silent, Float8 offset) noexcept
    {
        std::array<Float8, R> t;
        simd::Int8 far{};
        for (std::size_t r = 0; r < R; ++r)
        {
            const Float8 v = x[r], quiet = silent[r];
            t[r] = simd::tanhSeriesFrom<Float8, true> (v, v - offset, [&] (Float8 a, Float8 b, Float8 c) PELMORA_LAMBDA_INLINE
                                                       { return simd::multiplyAddWhereDiffers<Avx512> (v, quiet, a, b, c); });
            far |= simd::tanhNeedsExp (x[r]);
        }
        // Unrolled, so that the rows stay in registers on the usual path.
        if (simd::anyLane (far))
#pragma GCC unroll 2
            for (std::size_t r = 0; r < R; ++r)
                t[r] = simd::select<Float8> (simd::tanhNeedsExp (x[r]), simd::tanhAbove (x[r]) - offset, t[r]);
        x = t;
    }
};

template <int N>
constexpr std::size_t rowVectors = (std::size_t) (2 * N + 7) / 8;

template <int N, typename V>
using Row = std::array<V, rowVectors<N>>;

// Per-pass constants of the saturators, tanh (z + bias) - offset, with the
// drive inside the weights and the makeup inside the weights of the states.
template <int N, typename V>
struct Saturation
{
    Row<N, V> bias;
    Row<N, V> silent; // the input of a stage at rest in silence, or NaN
    V offset;
};

// The weights of two consecutive base samples: entry [h] of each pair
// belongs to sample h. Interleaved so that the weights of four samples,
// worked out together, are stored with whole-pair writes.
template <int N, typename V>
struct Weights
{
    template <typename T>
    using Two = std::array<T, 2>;
    using Rows = std::array<Two<V>, rowVectors<N>>;

    std::array<Rows, (std::size_t) N> fromState; // saturator inputs per unit of state j (without makeup)
    Rows fromInput;                              // saturator inputs per unit of input
    Rows toWet;                                  // tap average per unit of state (without makeup)
    Two<Float4> wetFromInput;                    // tap average per unit of input, (l, r, l, r)

    // One sub-sample of sample h, chain input u, (l, r, l, r): returns the
    // states' part of the tap average (add wetFromInput u for the whole),
    // (l, r, l, r), and advances the states s.
    template <bool Avx512 = false>
    PELMORA_LANE_INLINE Float4 step (std::size_t h, Float4 u, Row<N, V>& s, const Saturation<N, V>& sat) const noexcept
    {
        using L = Lanes<V>;
        constexpr std::size_t R = rowVectors<N>;
        const V wideU = L::join (u, u);

        V taps = toWet[0][h] * s[0];
        if constexpr (R == 2)
            taps = multiplyAdd (s[1], toWet[1][h], taps);
        const Float4 wet = simd::foldPairs (L::low (taps) + L::high (taps));

        // Each sum runs as short chains of fused products, started from the
        // input's part (known well ahead) or from a plain product, and then
        // added pairwise.
        const auto b = broadcasts (s, std::make_index_sequence<(std::size_t) N>{});
        Row<N, V> x;
        for (std::size_t r = 0; r < R; ++r)
        {
            const auto w = [&] (std::size_t j) PELMORA_LAMBDA_INLINE
            { return fromState[j][r][h]; };
            const auto chain = [&] (std::size_t j, V from) PELMORA_LAMBDA_INLINE
            { return multiplyAdd (b[j + 1], w (j + 1), multiplyAdd (b[j], w (j), from)); };
            const auto pair = [&] (std::size_t j) PELMORA_LAMBDA_INLINE
            { return multiplyAdd (b[j + 1], w (j + 1), b[j] * w (j)); };
            const V input = multiplyAdd (wideU, fromInput[r][h], sat.bias[r]);
            if constexpr (N == 4)
                x[r] = chain (0, input) + pair (2);
            else if constexpr (N == 6)
                x[r] = chain (0, input) + (pair (2) + pair (4));
            else
                x[r] = (chain (0, input) + pair (2)) + (pair (4) + pair (6));
        }

        L::template saturate<Avx512> (x, sat.silent, sat.offset);
        s = x;
        return wet;
    }

private:
    template <std::size_t... J>
    PELMORA_LANE_INLINE static std::array<V, (std::size_t) N> broadcasts (const Row<N, V>& s, std::index_sequence<J...>) noexcept
    {
        return {Lanes<V>::template broadcastPair<(int) (2 * J) % 8> (s[(2 * J) / 8])...};
    }
};

//==============================================================================
// Working out the weights. P is Float4 for one base sample, or Float8 or
// Float16 for two or four at once (one per 4-lane group, for the AVX2 and
// AVX-512 code). Inside, vectors hold one
// stage pair: (stage 2q left, right, stage 2q + 1 left, right).
template <int I0, int I1, int I2, int I3, typename P>
PELMORA_LANE_INLINE P shuffle4 (P a, P b) noexcept
{
    // Lane i of 4-lane group g: i < 4 picks from a, i >= 4 from b.
    constexpr int size = (int) (sizeof (P) / sizeof (float));
    constexpr auto at = [] (int g, int i) PELMORA_LAMBDA_INLINE
    { return i < 4 ? 4 * g + i : size + 4 * g + i - 4; };
    if constexpr (size == 4)
        return PELMORA_SHUFFLE (a, b, I0, I1, I2, I3);
    else if constexpr (size == 8)
        return PELMORA_SHUFFLE (a, b, at (0, I0), at (0, I1), at (0, I2), at (0, I3), at (1, I0), at (1, I1), at (1, I2), at (1, I3));
    else
        return PELMORA_SHUFFLE (a, b, at (0, I0), at (0, I1), at (0, I2), at (0, I3), at (1, I0), at (1, I1), at (1, I2), at (1, I3), at (2, I0), at (2, I1), at (2, I2), at (2, I3), at (3, I0), at (3, I1), at (3, I2), at (3, I3));
}

// The two channel sums of a stage-pair vector, repeated, in each half.
template <typename P>
PELMORA_LANE_INLINE P foldPairs (P v) noexcept
{
    return v + shuffle4<2, 3, 0, 1> (v, v);
}

template <int N, typename P>
using StagePairs = std::array<P, (std::size_t) N / 2>;

// 4-lane group G of v.
template <int G, typename P>
PELMORA_LANE_INLINE Float4 groupOf (P v) noexcept
{
    if constexpr (sizeof (P) == sizeof (Float4))
        return v;
    else
        return PELMORA_SHUFFLE (v, v, 4 * G, 4 * G + 1, 4 * G + 2, 4 * G + 3);
}

// Row vector r of group H (the base sample) of stage pairs.
template <int N, typename V, int H, typename P>
PELMORA_LANE_INLINE V rowOf (const StagePairs<N, P>& pairs, std::size_t r) noexcept
{
    const auto half = [] (P p) PELMORA_LAMBDA_INLINE
    { return groupOf<H> (p); };
    const Float4 lo = half (pairs[2 * r]);
    const Float4 hi = 2 * r + 1 < pairs.size() ? half (pairs[2 * r + 1]) : Float4{};
    return Lanes<V>::join (lo, hi);
}

// v's pair for stage index (0 or 1 within the pair), zeros elsewhere.
template <typename P>
PELMORA_LANE_INLINE P placeStage (P v, int index) noexcept
{
    return index == 0 ? shuffle4<0, 1, 4, 5> (v, P{}) : shuffle4<4, 5, 2, 3> (v, P{});
}

// Works out the weights of one base sample (P = Float4), or of two or four
// (P = Float8 or Float16, one per 4-lane group), from sample first of out on.
// gains12 = (g1 left, g1 right, g2 left, g2 right); gainW, k, drive and makeup as
// pairs; taps are the tap row divided by the tap count.
//
// With a, b, c the stage coefficients of a gain, each loop (stage 2's of
// gain g2, and the one of gain w for stages 3 .. N) gives the stage-2 input
// t = T_u u + sum T_j s_j, T_u = a - S a^N and T_j = b [j = 1] - S b a^(N - j),
// S = k / (1 + k a^(N - 1)); stage i of a loop then outputs a^(i - 1) t + b
// sum over 2 <= j <= i of a^(i - j) s_j. Stage m's saturator input is
// drive (c_m y_(m - 1) + a_m s_m) + bias, with y_0 = u.
//
// The work comes in stages (start, the columns N .. 2 in order, column 1,
// the tap average), so that the kernel can spread a batch over the
// sub-samples it runs meanwhile: the record carries what the stages share.
template <int N, typename V, typename P>
struct WeightsBatch
{
    static constexpr std::size_t pairs = (std::size_t) N / 2;
    static constexpr int groups = (int) (sizeof (P) / sizeof (Float4));

    const StagePairs<N, P>* taps;
    Weights<N, V>* out;
    std::size_t first;

    P a12, b12, c12, aW, bW, cW, feedback, driveGain, makeup;
    // The drive products with c reach the input's weights as they are and
    // the states' with the makeup (stateDrive = drive makeup).
    P loopB, scaleB, inputGain, driveA12, driveAW, driveC12, driveCW, stateDriveC12, stateDriveCW;
    std::array<P, (std::size_t) N + 1> powers;
    // Per stage pair q >= 1: how the loop input of the stage upstream reaches
    // the saturator (f), f times the loop's S b and b, and drive c b; the
    // chain of the columns so far.
    StagePairs<N, P> f, fs, fb, d, chain;

    PELMORA_LANE_INLINE static P wPart (P v) noexcept { return shuffle4<2, 3, 2, 3> (v, v); }
    PELMORA_LANE_INLINE static P lowPart (P v) noexcept { return shuffle4<0, 1, 0, 1> (v, v); }

    // Sample first + g of the batch goes to entry (first + g) % 2 of pair
    // (first + g) / 2.
    template <typename Member>
    PELMORA_LANE_INLINE void put (const StagePairs<N, P>& row, Member member) const noexcept
    {
        if constexpr (groups == 4 && sizeof (V) == sizeof (Float8))
        {
            // Four base samples (first a multiple of four) of two stage pairs
            // each: one 4-lane group per sample and pair, regrouped into the
            // two samples of each pair at once.
            for (std::size_t r = 0; r < rowVectors<N>; ++r)
            {
                const P lo = row[2 * r];
                const P hi = 2 * r + 1 < row.size() ? row[2 * r + 1 < row.size() ? 2 * r + 1 : 0] : P{};
                const P front = PELMORA_SHUFFLE (lo, hi, 0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23);
                const P back = PELMORA_SHUFFLE (lo, hi, 8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31);
                std::memcpy (member (out[first / 2])[r].data(), &front, sizeof (front));
                std::memcpy (member (out[first / 2 + 1])[r].data(), &back, sizeof (back));
            }
            return;
        }

        const auto to = [&] (std::size_t g) PELMORA_LAMBDA_INLINE -> auto& { return member (out[(first + g) / 2]); };
        for (std::size_t r = 0; r < rowVectors<N>; ++r)
        {
            to (0)[r][first % 2] = rowOf<N, V, 0> (row, r);
            if constexpr (groups > 1)
                to (1)[r][(first + 1) % 2] = rowOf<N, V, 1> (row, r);
            if constexpr (groups > 2)
            {
                to (2)[r][(first + 2) % 2] = rowOf<N, V, 2> (row, r);
                to (3)[r][(first + 3) % 2] = rowOf<N, V, 3> (row, r);
            }
        }
    }

    // The stage coefficients.
    PELMORA_LANE_INLINE void start (P gains12, P gainW, P k, P drive, P makeupGain, const StagePairs<N, P>& tapRow, Weights<N, V>* weights, std::size_t firstSample) noexcept
    {
        taps = &tapRow;
        out = weights;
        first = firstSample;
        const P one = simd::splat<P> (1.0f);

        const P d12 = one + gains12;
        a12 = (one - gains12) / d12;
        b12 = -2.0f / d12;
        c12 = (2.0f * gains12) / d12;
        const P dW = one + gainW;
        aW = (one - gainW) / dW;
        bW = -2.0f / dW;
        cW = (2.0f * gainW) / dW;
        feedback = k;
        driveGain = drive;
        makeup = makeupGain;
    }

    // The two loops: powers, feedback scale and what the drive makes of them.
    PELMORA_LANE_INLINE void loops() noexcept
    {
        const P one = simd::splat<P> (1.0f);
        const P k = feedback;
        const P drive = driveGain;

        // Both loops side by side: (stage 2 left, right, loop w left, right).
        const P loopA = shuffle4<2, 3, 4, 5> (a12, aW);
        loopB = shuffle4<2, 3, 4, 5> (b12, bW);
        // Each power from two lower ones, the squares first: three products
        // deep rather than N.
        powers[0] = one;
        powers[1] = loopA;
        powers[2] = loopA * loopA;
        powers[3] = powers[2] * loopA;
        powers[4] = powers[2] * powers[2];
        if constexpr (N >= 6)
        {
            powers[5] = powers[4] * loopA;
            powers[6] = powers[4] * powers[2];
        }
        if constexpr (N >= 8)
        {
            powers[7] = powers[4] * powers[3];
            powers[8] = powers[4] * powers[4];
        }
        const P scale = k / (one + k * powers[N - 1]);
        inputGain = loopA - scale * powers[N];
        scaleB = scale * loopB;

        const P stateDrive = drive * makeup;
        driveA12 = stateDrive * a12;
        driveAW = stateDrive * aW;
        driveC12 = drive * c12;
        driveCW = drive * cW;
        stateDriveC12 = stateDrive * c12;
        stateDriveCW = stateDrive * cW;
    }

    // The loop terms and the weights of the input.
    PELMORA_LANE_INLINE void inputWeights() noexcept
    {
        const P one = simd::splat<P> (1.0f);
        f = {};
        fs = {};
        fb = {};
        d = {};
        for (std::size_t q = 1; q < pairs; ++q)
        {
            const P upstream = q == 1 ? shuffle4<0, 1, 6, 7> (powers[1], powers[2])
                                      : shuffle4<2, 3, 6, 7> (powers[2 * q - 1], powers[2 * q]);
            f[q] = driveCW * upstream;
            const P fromState = stateDriveCW * upstream;
            fs[q] = fromState * (q == 1 ? scaleB : wPart (scaleB));
            fb[q] = fromState * (q == 1 ? loopB : bW);
            d[q] = stateDriveCW * (q == 1 ? loopB : bW);
        }

        StagePairs<N, P> row;
        row[0] = driveC12 * shuffle4<4, 5, 0, 1> (a12, one);
        for (std::size_t q = 1; q < pairs; ++q)
            row[q] = f[q] * (q == 1 ? inputGain : wPart (inputGain));
        put (row, [] (Weights<N, V>& w) PELMORA_LAMBDA_INLINE -> typename Weights<N, V>::Rows&
             { return w.fromInput; });

        // Column 1's stage pair 0, kept where no stage pair q >= 1 goes.
        d[0] = shuffle4<0, 1, 6, 7> (driveA12, stateDriveC12 * lowPart (b12));
        chain = {};
    }

    // Column J (N down to 2, in that order): the loop term, the chain from
    // stage J on (K: stage m >= J + 1 hears s_J through drive c b
    // a^(m - 1 - J)) and the state's own weight drive a_J. Stages 1 and 2
    // hear only s1 and s2.
    template <int J>
    PELMORA_LANE_INLINE void column() noexcept
    {
        constexpr auto jj = (std::size_t) J - 1;
        if constexpr (J < N)
        {
            // K_J = a K_(J + 1) + D at stage J + 1 (index J from 0).
            for (std::size_t q = (std::size_t) J / 2; q < pairs; ++q)
                chain[q] = aW * chain[q];
            chain[(std::size_t) J / 2] = chain[(std::size_t) J / 2] + placeStage (d[(std::size_t) J / 2], J % 2);
        }

        const P pw = powers[(std::size_t) (N - J)];
        StagePairs<N, P> row;
        row[0] = J == 2 ? shuffle4<4, 5, 2, 3> (driveA12, P{}) : P{};
        for (std::size_t q = 1; q < pairs; ++q)
        {
            P w = chain[q] - fs[q] * (q == 1 ? pw : wPart (pw));
            if (jj / 2 == q)
                w = w + placeStage (driveAW, (int) jj % 2);
            row[q] = w;
        }
        put (row, [] (Weights<N, V>& w) PELMORA_LAMBDA_INLINE -> typename Weights<N, V>::Rows&
             { return w.fromState[jj]; });
    }

    template <int From, int To>
    PELMORA_LANE_INLINE void columns() noexcept
    {
        column<From>();
        if constexpr (From > To)
            columns<From - 1, To>();
    }

    PELMORA_LANE_INLINE void columnOne() noexcept
    {
        StagePairs<N, P> row;
        row[0] = d[0];
        for (std::size_t q = 1; q < pairs; ++q)
            row[q] = fb[q] - fs[q] * (q == 1 ? powers[N - 1] : wPart (powers[N - 1]));
        put (row, [] (Weights<N, V>& w) PELMORA_LAMBDA_INLINE -> typename Weights<N, V>::Rows&
             { return w.fromState[0]; });
    }

    // The tap average. R_j = sum over i >= max (j, 3) of tap_i aw^(i - j)
    // collects what s_j reaches through the w loop's chain;
    // Sw = sum over i >= 3 of tap_i aw^(i - 1) weighs the w loop's input.
    PELMORA_LANE_INLINE void tapAverage() noexcept
    {
        const P zero{};
        const auto tapAt = [this] (int stage) PELMORA_LAMBDA_INLINE // from 1, as a pair
        {
            const P t = (*taps)[(std::size_t) (stage - 1) / 2];
            return (stage - 1) % 2 == 0 ? lowPart (t) : wPart (t);
        };
        std::array<P, (std::size_t) N + 1> reach{};
        reach[N] = tapAt (N);
        for (int j = N - 1; j >= 2; --j)
            reach[(std::size_t) j] = j >= 3 ? tapAt (j) + aW * reach[(std::size_t) j + 1] : aW * reach[(std::size_t) j + 1];
        const P sumW = wPart (powers[2]) * reach[3];

        // Loop terms: -(tap2 a2 S2 b2 a2^(N - j) + Sw Sw' bw aw^(N - j)).
        const P loopTaps = shuffle4<2, 3, 4, 5> (tapAt (2) * a12, sumW);
        const P loopScale = loopTaps * scaleB;
        const auto loopTerm = [&] (int j) PELMORA_LAMBDA_INLINE
        { return foldPairs (loopScale * powers[(std::size_t) (N - j)]); };

        StagePairs<N, P> row;
        for (std::size_t q = 0; q < pairs; ++q)
        {
            const int j0 = 2 * (int) q + 1, j1 = j0 + 1;
            const P chainPart = shuffle4<0, 1, 4, 5> (j0 >= 2 ? bW * reach[(std::size_t) j0] : zero, bW * reach[(std::size_t) j1]);
            row[q] = chainPart - shuffle4<0, 1, 4, 5> (loopTerm (j0), loopTerm (j1));
        }
        const P stageOneLoop = foldPairs (loopTaps * loopB);
        row[0] = row[0] + ((*taps)[0] * b12 + shuffle4<0, 1, 4, 5> (stageOneLoop, zero));
        for (auto& pair : row)
            pair = pair * makeup;
        put (row, [] (Weights<N, V>& w) PELMORA_LAMBDA_INLINE -> typename Weights<N, V>::Rows&
             { return w.toWet; });

        const P wetFromInput = lowPart ((*taps)[0] * a12) + foldPairs (loopTaps * inputGain);
        out[first / 2].wetFromInput[first % 2] = groupOf<0> (wetFromInput);
        if constexpr (groups > 1)
            out[(first + 1) / 2].wetFromInput[(first + 1) % 2] = groupOf<1> (wetFromInput);
        if constexpr (groups > 2)
        {
            out[(first + 2) / 2].wetFromInput[(first + 2) % 2] = groupOf<2> (wetFromInput);
            out[(first + 3) / 2].wetFromInput[(first + 3) % 2] = groupOf<3> (wetFromInput);
        }
    }

    // The stages after start, as the kernel spreads them: 1 the loops, 2
    // the input's weights, 3 to 6 the columns two at a time (column 1 with
    // column 2), 7 the tap average.
    PELMORA_LANE_INLINE void stage (int index) noexcept
    {
        if (index == 1)
            loops();
        else if (index == 2)
            inputWeights();
        else if (index == 3)
            columns<N, N - 1>();
        else if (index == 4)
        {
            if constexpr (N >= 6)
                columns<N - 2, N - 3>();
        }
        else if (index == 5)
        {
            if constexpr (N >= 8)
                columns<N - 4, N - 5>();
        }
        else if (index == 6)
        {
            column<2>();
            columnOne();
        }
        else if (index == 7)
            tapAverage();
    }

    // Every stage after start, in order, at once.
    PELMORA_LANE_INLINE void rest() noexcept
    {
        loops();
        inputWeights();
        columns<N, 2>();
        columnOne();
        tapAverage();
    }
};

template <int N, typename V, typename P>
PELMORA_LANE_INLINE void makeWeights (P gains12, P gainW, P k, P drive, P makeup, const StagePairs<N, P>& taps, Weights<N, V>* out, std::size_t first) noexcept
{
    WeightsBatch<N, V, P> batch;
    batch.start (gains12, gainW, k, drive, makeup, taps, out, first);
    batch.rest();
}

} // namespace pelmora::stagematrix

