#pragma once

#include "AntiAliasFilter.h"
#include "PhaserEngine.h"
#include "AllpassKernel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

// How PhaserEngine runs two channels in lanes: what a pass sets up, the
// weights worked out ahead of the kernel, and the kernel's pass over a block
// of sub-samples (8 lanes on AVX2 and AVX-512, two 4-lane halves elsewhere).
// Included by PhaserEngine.cpp.


namespace pelmora::pairrun
{
using simd::Float4;
using simd::pairOf;
using stagematrix::Halves;

constexpr float pi = 3.1415927f;

// Stretch spreads the first two stages apart by N x octaves each way:
// (2^-Nx left, right, 2^Nx left, right).
inline Float4 stretchFactors (int stageCount, float left, float right) noexcept
{
    const float spreadLeft = (float) stageCount * left;
    const float spreadRight = (float) stageCount * right;
    return Float4{std::exp2 (-spreadLeft), std::exp2 (-spreadRight), std::exp2 (spreadLeft), std::exp2 (spreadRight)};
}

inline float tapDivisor (const float* taps, int stageCount) noexcept
{
    float count = 0.0f;
    for (int m = 0; m < stageCount; ++m)
        count += taps[m];
    // An all-zero row gives silence rather than a division by zero.
    return count < 0.1f ? 1.0f : count;
}

inline void advanceSmoothers (PhaserEngine& e, int n) noexcept
{
    e.feedbackSmoother.process (n);
    e.stretchSmoother.process (n);
    e.mixSmoother.process (n);
    e.polaritySmoother.process (n);
}

inline bool canShareLanes (const PhaserEngine& l, const PhaserEngine& r) noexcept
{
    return l.oversamplingFactor == r.oversamplingFactor
           && l.stageCount() == r.stageCount()
           && l.upsampleFilter.sections.size() == r.upsampleFilter.sections.size()
           && l.downsampleFilter.sections.size() == r.downsampleFilter.sections.size()
           && l.upsampleFilter.sections.size() == l.downsampleFilter.sections.size();
}

// Stage pair q, (stage 2q left, right, stage 2q + 1 left, right), of two
// per-stage arrays.
inline Float4 stagePair (const float* l, const float* r, size_t q) noexcept
{
    return Float4{l[2 * q], r[2 * q], l[2 * q + 1], r[2 * q + 1]};
}

template <int N, typename V>
stagematrix::Row<N, V> rowOfStages (const float* l, const float* r) noexcept
{
    stagematrix::Row<N, V> row;
    for (size_t v = 0; v < row.size(); ++v)
    {
        const Float4 lo = stagePair (l, r, 2 * v);
        const Float4 hi = 2 * v + 1 < (size_t) N / 2 ? stagePair (l, r, 2 * v + 1) : Float4{};
        row[v] = stagematrix::Lanes<V>::join (lo, hi);
    }
    return row;
}

template <int N, typename V>
void storeStages (const stagematrix::Row<N, V>& row, float* l, float* r) noexcept
{
    for (size_t v = 0; v < row.size(); ++v)
    {
        const Float4 halves[2] = {stagematrix::Lanes<V>::low (row[v]), stagematrix::Lanes<V>::high (row[v])};
        for (size_t h = 0; h < 2; ++h)
            for (size_t i = 0; i < 2; ++i)
            {
                const size_t stage = 4 * v + 2 * h + i;
                if (stage < (size_t) N)
                {
                    l[stage] = halves[h][2 * i];
                    r[stage] = halves[h][2 * i + 1];
                }
            }
    }
}

// A row's states with the makeup factor taken out (times false) or put back
// (times true): the kernel carries them without it.
template <int N, typename V>
stagematrix::Row<N, V> scaledStates (stagematrix::Row<N, V> row, Float4 makeup, bool times) noexcept
{
    using L = stagematrix::Lanes<V>;
    for (auto& v : row)
        v = times ? L::join (L::low (v) * makeup, L::high (v) * makeup)
                  : L::join (L::low (v) / makeup, L::high (v) / makeup);
    return row;
}

// The stage outputs y1 .. yN of one sub-sample, straight from the closed
// form: the kernel itself only carries their tap average, so the engine
// works them out for the last sub-sample of a call.
inline void stageOutputsOf (int N, float u, const float* s, float g1, float g2, float w, float k, float* y) noexcept
{
    const auto a = [] (float g) PELMORA_LAMBDA_INLINE
    { return (1.0f - g) / (1.0f + g); };
    const auto b = [] (float g) PELMORA_LAMBDA_INLINE
    { return -2.0f / (1.0f + g); };

    y[0] = a (g1) * u + b (g1) * s[0];
    for (int i = 2; i <= N; ++i)
    {
        const float ai = a (i == 2 ? g2 : w);
        const float bi = b (i == 2 ? g2 : w);
        float loopStates = 0.0f, heard = 0.0f, power = 1.0f;
        for (int j = 1; j <= N; ++j)
            loopStates = loopStates * ai + s[j - 1];
        for (int j = 2; j <= i; ++j)
            heard = heard * ai + s[j - 1];
        for (int m = 1; m < N; ++m)
            power *= ai;
        const float loop = (power * ai * u + bi * loopStates) / (1.0f + k * power);
        const float t = ai * u + bi * s[0] - k * loop;
        float lead = 1.0f;
        for (int m = 1; m < i; ++m)
            lead *= ai;
        y[i - 1] = lead * t + bi * heard;
    }
}

// What a pass of the pair needs besides the engines themselves. V is the
// kernel's 8-lane type.
template <int N, typename V>
struct PairSetup
{
    using Row = stagematrix::Row<N, V>;

    Float4 rate, maxGain, drive, makeup;
    stagematrix::StagePairs<N, Float4> taps;
    stagematrix::Saturation<N, V> saturation;
    Row s;
    bool stretchSettled;
    Float4 settledStretch;
    // A settled feedback holds one k; settled mix and polarity hold one wet
    // gain and one dry gain.
    bool feedbackSettled;
    Float4 settledFeedback;
    bool gainsSettled;
    Float4 settledWetGain, settledDryGain;

    // The last sub-sample's input and the states it met, for the stage outputs.
    Float4 lastInput{};
    Row lastStates{};

    // Weights are worked out a batch of base samples ahead of the kernel:
    // each sample's divisions and powers would otherwise hold up its first
    // sub-sample. Base sample t's are in entry (t / 2) % lookahead, half
    // t % 2, of this ring.
    static constexpr int lookahead = 16;
    std::array<stagematrix::Weights<N, V>, lookahead> ahead;

    static constexpr int ringSamples = 2 * lookahead;

    PairSetup (const PhaserEngine& left, const PhaserEngine& right) noexcept
        : rate (pairOf (left.oversampledRate, right.oversampledRate))
        , maxGain (pairOf (left.maxCoefficient, right.maxCoefficient))
        , drive (pairOf (left.saturationDrive, right.saturationDrive))
        , makeup (pairOf (left.saturationMakeup, right.saturationMakeup))
        , s (scaledStates<N, V> (rowOfStages<N, V> (left.stageStates.data(), right.stageStates.data()), makeup, false))
        // A settled stretch holds one value in every ramp entry.
        , stretchSettled (left.stretchSmoother.rampIsConstant && right.stretchSmoother.rampIsConstant)
        , settledStretch (stretchFactors (N, left.stretchSmoother.ramp[0], right.stretchSmoother.ramp[0]))
        , feedbackSettled (left.feedbackSmoother.rampIsConstant && right.feedbackSmoother.rampIsConstant)
        , settledFeedback (feedbackAt (left, right, 0))
        , gainsSettled (left.mixSmoother.rampIsConstant && right.mixSmoother.rampIsConstant
                        && left.polaritySmoother.rampIsConstant && right.polaritySmoother.rampIsConstant)
        , settledWetGain (wetGainAt (left, right, 0))
        , settledDryGain (dryGainAt (left, right, 0))
    {
        using L = stagematrix::Lanes<V>;
        const Float4 divisor = pairOf (tapDivisor (left.tapRow, N), tapDivisor (right.tapRow, N));
        for (size_t q = 0; q < taps.size(); ++q)
            taps[q] = stagePair (left.tapRow, right.tapRow, q) / divisor;

        const Float4 bias = pairOf (left.saturationBias, right.saturationBias);
        for (auto& b : saturation.bias)
            b = L::join (bias, bias);
        const Float4 silent = pairOf (left.silentSaturatorInput(), right.silentSaturatorInput());
        for (auto& b : saturation.silent)
            b = L::join (silent, silent);
        const Float4 offset = pairOf (left.saturationOffset, right.saturationOffset);
        saturation.offset = L::join (offset, offset);
    }

    // wet polarity mix and 1 - mix of base sample index.
    static Float4 wetGainAt (const PhaserEngine& left, const PhaserEngine& right, size_t index) noexcept
    {
        const Float4 mix = pairOf (left.mixSmoother.ramp[index], right.mixSmoother.ramp[index]);
        const Float4 polarity = pairOf (left.polaritySmoother.ramp[index], right.polaritySmoother.ramp[index]);
        return polarity * mix;
    }

    static Float4 dryGainAt (const PhaserEngine& left, const PhaserEngine& right, size_t index) noexcept
    {
        return 1.0f - pairOf (left.mixSmoother.ramp[index], right.mixSmoother.ramp[index]);
    }

    // The gains of base sample index: w, the gain of the frequency (left,
    // right, left, right); gains12, stages 1 and 2 spread from it by the
    // stretch and capped at maxGain (g1 left, right, g2 left, right); and the
    // feedback k.
    void gainsAt (const PhaserEngine& left, const PhaserEngine& right, const float* const frequencyHz[2], size_t index, Float4& gains12, Float4& w, Float4& k) const noexcept
    {
        k = feedbackAt (left, right, index);
        gainsAt (left, right, frequencyHz, index, gains12, w);
    }

    static Float4 feedbackAt (const PhaserEngine& left, const PhaserEngine& right, size_t index) noexcept
    {
        return pairOf (left.feedbackSmoother.ramp[index], right.feedbackSmoother.ramp[index]);
    }

    void gainsAt (const PhaserEngine& left, const PhaserEngine& right, const float* const frequencyHz[2], size_t index, Float4& gains12, Float4& w) const noexcept
    {
        // No prewarping: the stage gain is linear in frequency.
        w = (pairOf (frequencyHz[0][index], frequencyHz[1][index]) * pi) / rate;
        const Float4 stretch = stretchSettled ? settledStretch
                                              : stretchFactors (N, left.stretchSmoother.ramp[index], right.stretchSmoother.ramp[index]);
        const Float4 spread = stretch * w;
        gains12 = simd::select (maxGain < spread, maxGain, spread);
    }

    // Writes the states back, and the stage outputs of the last sub-sample
    // of base sample lastIndex.
    void finish (PhaserEngine& left, PhaserEngine& right, const float* const frequencyHz[2], size_t lastIndex) const noexcept
    {
        Float4 gains12, w, k;
        gainsAt (left, right, frequencyHz, lastIndex, gains12, w, k);
        finish (left, right, gains12, w, k);
    }

    // The same for the last sub-sample's gains12, w and k as gainsAt gives them.
    void finish (PhaserEngine& left, PhaserEngine& right, Float4 gains12, Float4 w, Float4 k) const noexcept
    {
        storeStages<N, V> (scaledStates<N, V> (s, makeup, true), left.stageStates.data(), right.stageStates.data());

        std::array<float, maxStages> before[2];
        storeStages<N, V> (scaledStates<N, V> (lastStates, makeup, true), before[0].data(), before[1].data());
        PhaserEngine* engines[2] = {&left, &right};
        for (int c = 0; c < 2; ++c)
            stageOutputsOf (N, lastInput[c], before[c].data(), gains12[c], gains12[2 + c], w[c], k[c], engines[c]->stageOutputs.data());
    }
};

// The 4-lane groups v[0 .. groups - 1] side by side in P.
template <typename P>
PELMORA_LANE_INLINE P spreadGroups (const Float4* v) noexcept
{
    constexpr int groups = (int) (sizeof (P) / sizeof (Float4));
    if constexpr (groups == 1)
        return v[0];
    else if constexpr (groups == 2)
        return P (PELMORA_SHUFFLE (v[0], v[1], 0, 1, 2, 3, 4, 5, 6, 7));
    else
        return P (PELMORA_SHUFFLE (simd::Float8 (PELMORA_SHUFFLE (v[0], v[1], 0, 1, 2, 3, 4, 5, 6, 7)),
                                   simd::Float8 (PELMORA_SHUFFLE (v[2], v[3], 0, 1, 2, 3, 4, 5, 6, 7)),
                                   0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
}

template <typename P>
PELMORA_LANE_INLINE P repeatedGroups (Float4 v) noexcept
{
    const Float4 all[4] = {v, v, v, v};
    return spreadGroups<P> (all);
}

// What every batch of a pass shares: the tap row and the drive in P's groups.
template <int N, typename P>
struct BatchConstants
{
    stagematrix::StagePairs<N, P> taps;
    P drive, makeup;
    P settledFeedback;

    template <typename V>
    explicit BatchConstants (const PairSetup<N, V>& setup) noexcept
        : drive (repeatedGroups<P> (setup.drive))
        , makeup (repeatedGroups<P> (setup.makeup))
        , settledFeedback (repeatedGroups<P> (setup.settledFeedback))
    {
        for (size_t q = 0; q < taps.size(); ++q)
            taps[q] = repeatedGroups<P> (setup.taps[q]);
    }
};

// Starts the batch of P's groups of base samples from first on, into out
// from sample outFirst on.
template <int N, typename V, typename P>
PELMORA_LANE_INLINE void startBatch (stagematrix::WeightsBatch<N, V, P>& batch, const BatchConstants<N, P>& constants, const PairSetup<N, V>& setup, const PhaserEngine& left, const PhaserEngine& right, const float* const frequencyHz[2], int first, stagematrix::Weights<N, V>* out, int outFirst) noexcept
{
    constexpr int groups = (int) (sizeof (P) / sizeof (Float4));
    Float4 gains12[groups], w[groups];
    for (int h = 0; h < groups; ++h)
        setup.gainsAt (left, right, frequencyHz, (size_t) (first + h), gains12[h], w[h]);
    P feedback = constants.settledFeedback;
    if (! setup.feedbackSettled)
    {
        Float4 k[groups];
        for (int h = 0; h < groups; ++h)
            k[h] = PairSetup<N, V>::feedbackAt (left, right, (size_t) (first + h));
        feedback = spreadGroups<P> (k);
    }
    batch.start (spreadGroups<P> (gains12), spreadGroups<P> (w), feedback, constants.drive, constants.makeup, constants.taps, out, (size_t) outFirst);
}

// The weights of count base samples from first on, into out from sample
// outFirst (a multiple of Group) on: Group (1, 2 or 4) at a time while enough
// are left, one per 4-lane group of the vectors.
template <int N, typename V, int Group>
PELMORA_LANE_INLINE void prepareAheadBody (PairSetup<N, V>& setup, const PhaserEngine& left, const PhaserEngine& right, const float* const frequencyHz[2], int first, int count, stagematrix::Weights<N, V>* out, int outFirst) noexcept
{
    int c = 0;
    const auto batches = [&] (auto lanes) PELMORA_LAMBDA_INLINE
    {
        using P = decltype (lanes);
        constexpr int groups = (int) (sizeof (P) / sizeof (Float4));
        if (c + groups > count)
            return;
        const BatchConstants<N, P> constants (setup);
        for (; c + groups <= count; c += groups)
        {
            stagematrix::WeightsBatch<N, V, P> batch;
            startBatch (batch, constants, setup, left, right, frequencyHz, first + c, out, outFirst + c);
            batch.rest();
        }
    };

#if PELMORA_X86
    if constexpr (Group >= 4)
        batches (simd::Float16{});
    if constexpr (Group >= 2)
        batches (simd::Float8{});
#endif
    batches (Float4{});
}

template <int Group>
struct BatchLanes
{
    using type = Float4;
};

#if PELMORA_X86
template <>
struct BatchLanes<2>
{
    using type = simd::Float8;
};

template <>
struct BatchLanes<4>
{
    using type = simd::Float16;
};
#endif

// The kernel over a block of sub-samples, interleaved left and right in
// block: u in, the pair for the downsampling filter out. n is the count of
// base samples in the whole run, start a multiple of Group.
//
// Beside it go the weights of the batch after the current one, Group base
// samples to a batch, into the ring. A batch's eight stages are spread over
// the sub-samples of the batch before it: all at once, its few hundred
// operations would fill the processor's queues and hold up the feedback
// path behind them.
//
// The batches left at a run's end are worked out at once by rest, a
// function of its own: inlined here, that second copy of every weight stage
// doubled the pass's code and slowed its loop.
template <int N, typename V>
using RestOfRun = void (*) (PairSetup<N, V>&, const PhaserEngine&, const PhaserEngine&, const float* const[2], int, int, stagematrix::Weights<N, V>*, int) noexcept;

template <int N, typename V, int Group>
PELMORA_LANE_INLINE void kernelPassBody (PairSetup<N, V>& setup, const PhaserEngine& left, const PhaserEngine& right, const float* const frequencyHz[2], double* block, int start, int length, int factor, int n, RestOfRun<N, V> rest) noexcept
{
    auto s = setup.s;
    auto lastStates = setup.lastStates;
    Float4 lastInput = setup.lastInput;
    const auto saturation = setup.saturation;
    auto* const ring = setup.ahead.data();
    constexpr int ringSamples = PairSetup<N, V>::ringSamples;

    using P = typename BatchLanes<Group>::type;
    const BatchConstants<N, P> constants (setup);
    stagematrix::WeightsBatch<N, V, P> batch{};
    bool staged = false;

    for (int i = 0; i < length; ++i)
    {
        const int t = start + i;
        const auto index = (size_t) t;
        const auto& weights = ring[(t / 2) % PairSetup<N, V>::lookahead];
        const auto half = (size_t) t % 2;
        const int offset = i % Group;

        // The batch after this one: spread over this batch's base samples
        // when it is whole, else (at the end of the run) worked out at once.
        if (offset == 0)
        {
            const int after = t + Group;
            staged = after + Group <= n;
            if (! staged && after < n)
                rest (setup, left, right, frequencyHz, after, n - after, ring, after % ringSamples);
        }

        // The batch's stages go in slots, two to a base sample (one before
        // each of the usual two sub-samples). Each stage's code comes once
        // in the pass.
        const auto batchSlot = [&] (int slot) PELMORA_LAMBDA_INLINE
        {
            if (! staged)
                return;
            const int after = t - offset + Group;
            const auto start = [&]() PELMORA_LAMBDA_INLINE
            { startBatch (batch, constants, setup, left, right, frequencyHz, after, ring, after % ringSamples); };
            if constexpr (Group == 1)
            {
                if (slot == 0)
                {
                    start();
                    batch.rest();
                }
            }
            else if constexpr (Group == 2)
            {
                switch (slot)
                {
                    case 0:
                        start();
                        break;
                    case 1:
                        batch.stage (1);
                        batch.stage (2);
                        break;
                    case 2:
                        batch.stage (3);
                        batch.stage (4);
                        batch.stage (5);
                        break;
                    default:
                        batch.stage (6);
                        batch.stage (7);
                        break;
                }
            }
            else
            {
                switch (slot)
                {
                    case 0:
                        start();
                        break;
                    default:
                        batch.stage (slot);
                        break;
                }
            }
        };

        // wet polarity mix + u dry, with the input's part of wet gathered
        // with the dry signal once per base sample.
        Float4 wetGain = setup.settledWetGain, dry = setup.settledDryGain;
        if (! setup.gainsSettled)
        {
            wetGain = PairSetup<N, V>::wetGainAt (left, right, index);
            dry = PairSetup<N, V>::dryGainAt (left, right, index);
        }
        const Float4 inputGain = weights.wetFromInput[half] * wetGain + dry;

        const auto subSample = [&] (int j) PELMORA_LAMBDA_INLINE
        {
            double* const sub = block + 2 * (i * factor + j);
            simd::Double2 in;
            std::memcpy (&in, sub, sizeof (in));
            const simd::Float2 narrowed = __builtin_convertvector(in, simd::Float2);
            const Float4 u = PELMORA_SHUFFLE (narrowed, narrowed, 0, 1, 0, 1);
            if (i == length - 1 && j == factor - 1)
            {
                lastInput = u;
                lastStates = s;
            }
            const Float4 fromStates = weights.template step<Group == 4> (half, u, s, saturation);
            // The dry side is the band-limited input at the oversampled rate.
            const Float4 v = fromStates * wetGain + u * inputGain;
            const simd::Double2 out = __builtin_convertvector(simd::Float2 (PELMORA_SHUFFLE (v, v, 0, 1)), simd::Double2);
            std::memcpy (sub, &out, sizeof (out));
        };

        // Spelled out for the usual two sub-samples (44.1 and 48 kHz).
        if (factor == 2)
        {
            batchSlot (2 * offset);
            subSample (0);
            batchSlot (2 * offset + 1);
            subSample (1);
        }
        else
        {
            batchSlot (2 * offset);
            batchSlot (2 * offset + 1);
            for (int j = 0; j < factor; ++j)
                subSample (j);
        }
    }

    setup.s = s;
    setup.lastStates = lastStates;
    setup.lastInput = lastInput;
}

// Entry points: the portable code, AVX2, and AVX2 with the weights worked
// out on AVX-512. Each pass works out the weights of the batches after its
// own and hands those of a run's end to prepareRest; the first batch's
// weights come from prepareRest too, before the first pass.
template <int N>
__attribute__ ((noinline)) void prepareRest (PairSetup<N, Halves>& setup, const PhaserEngine& left, const PhaserEngine& right, const float* const f[2], int first, int count, stagematrix::Weights<N, Halves>* out, int outFirst) noexcept
{
    prepareAheadBody<N, Halves, 1> (setup, left, right, f, first, count, out, outFirst);
}

template <int N>
void prepareFirst (PairSetup<N, Halves>& setup, const PhaserEngine& left, const PhaserEngine& right, const float* const f[2], int n) noexcept
{
    prepareRest<N> (setup, left, right, f, 0, std::min (1, n), setup.ahead.data(), 0);
}

template <int N>
void kernelPass (PairSetup<N, Halves>& setup, const PhaserEngine& left, const PhaserEngine& right, const float* const f[2], double* block, int start, int length, int factor, int n) noexcept
{
    kernelPassBody<N, Halves, 1> (setup, left, right, f, block, start, length, factor, n, prepareRest<N>);
}

#if PELMORA_X86
template <int N>
PELMORA_AVX2_ENTRY void prepareRest (PairSetup<N, simd::Float8>& setup, const PhaserEngine& left, const PhaserEngine& right, const float* const f[2], int first, int count, stagematrix::Weights<N, simd::Float8>* out, int outFirst) noexcept
{
    prepareAheadBody<N, simd::Float8, 2> (setup, left, right, f, first, count, out, outFirst);
}

template <int N>
void prepareFirst (PairSetup<N, simd::Float8>& setup, const PhaserEngine& left, const PhaserEngine& right, const float* const f[2], int n) noexcept
{
    prepareRest<N> (setup, left, right, f, 0, std::min (2, n), setup.ahead.data(), 0);
}

template <int N>
PELMORA_AVX2_ENTRY void kernelPass (PairSetup<N, simd::Float8>& setup, const PhaserEngine& left, const PhaserEngine& right, const float* const f[2], double* block, int start, int length, int factor, int n) noexcept
{
    kernelPassBody<N, simd::Float8, 2> (setup, left, right, f, block, start, length, factor, n, prepareRest<N>);
}

template <int N>
PELMORA_AVX512_ENTRY void prepareRestWidest (PairSetup<N, simd::Float8>& setup, const PhaserEngine& left, const PhaserEngine& right, const float* const f[2], int first, int count, stagematrix::Weights<N, simd::Float8>* out, int outFirst) noexcept
{
    prepareAheadBody<N, simd::Float8, 4> (setup, left, right, f, first, count, out, outFirst);
}

template <int N>
void prepareFirstWidest (PairSetup<N, simd::Float8>& setup, const PhaserEngine& left, const PhaserEngine& right, const float* const f[2], int n) noexcept
{
    prepareRestWidest<N> (setup, left, right, f, 0, std::min (4, n), setup.ahead.data(), 0);
}

template <int N>
PELMORA_AVX512_ENTRY void kernelPassWidest (PairSetup<N, simd::Float8>& setup, const PhaserEngine& left, const PhaserEngine& right, const float* const f[2], double* block, int start, int length, int factor, int n) noexcept
{
    kernelPassBody<N, simd::Float8, 4> (setup, left, right, f, block, start, length, factor, n, prepareRestWidest<N>);
}
#endif

} // namespace pelmora::pairrun

