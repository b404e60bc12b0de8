#pragma once

#include "PairKernel.h"
#include "PhaserEngine.h"
#include "WideKernel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

// How PhaserEngine runs two channels in lanes: what a pass sets up, the
// coefficients worked out ahead of the kernel, and the kernel's pass over a
// block of sub-samples (4 lanes, or 8 on AVX2). Included by PhaserEngine.cpp.
namespace pelmora::pairrun
{
using simd::Float4;
using simd::pairOf;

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

inline pairkernel::Saturation saturationOf (const PhaserEngine& l, const PhaserEngine& r) noexcept
{
    return {pairOf (l.saturationDrive, r.saturationDrive),
            pairOf (l.saturationBias, r.saturationBias),
            pairOf (l.saturationOffset, r.saturationOffset),
            pairOf (l.saturationMakeup, r.saturationMakeup)};
}

// Stage row vector q from two per-stage arrays.
inline Float4 stagePair (const float* l, const float* r, size_t q) noexcept
{
    return Float4{l[2 * q], r[2 * q], l[2 * q + 1], r[2 * q + 1]};
}

inline void storeStagePair (Float4 v, float* l, float* r, size_t q) noexcept
{
    l[2 * q] = v[0];
    r[2 * q] = v[1];
    l[2 * q + 1] = v[2];
    r[2 * q + 1] = v[3];
}

// What a pass of the pair needs besides the engines themselves.
template <int N>
struct PairSetup
{
    Float4 rate, maxGain, divisor;
    pairkernel::Saturation saturation;
    pairkernel::StageRow<N> taps, s, y;
    bool stretchSettled;
    Float4 settledStretch;

    PairSetup (const PhaserEngine& left, const PhaserEngine& right) noexcept
        : rate (pairOf (left.oversampledRate, right.oversampledRate))
        , maxGain (pairOf (left.maxCoefficient, right.maxCoefficient))
        , divisor (pairOf (tapDivisor (left.tapRow, N), tapDivisor (right.tapRow, N)))
        , saturation (saturationOf (left, right))
        // A settled stretch holds one value in every ramp entry.
        , stretchSettled (left.stretchSmoother.rampIsConstant && right.stretchSmoother.rampIsConstant)
        , settledStretch (stretchFactors (N, left.stretchSmoother.ramp[0], right.stretchSmoother.ramp[0]))
    {
        // Taps of stages beyond N are not heard; only rows of N stages are loaded.
        for (size_t q = 0; q < taps.size(); ++q)
        {
            taps[q] = stagePair (left.tapRow, right.tapRow, q);
            s[q] = stagePair (left.stageStates.data(), right.stageStates.data(), q);
            y[q] = stagePair (left.stageOutputs.data(), right.stageOutputs.data(), q);
        }
    }

    void storeStages (PhaserEngine& left, PhaserEngine& right) const noexcept
    {
        for (size_t q = 0; q < s.size(); ++q)
        {
            storeStagePair (s[q], left.stageStates.data(), right.stageStates.data(), q);
            storeStagePair (y[q], left.stageOutputs.data(), right.stageOutputs.data(), q);
        }
    }

    // Coefficients are worked out for a run of base samples ahead of the
    // kernel: each sample's divisions and powers would otherwise hold up
    // its first sub-sample, as the kernel's own feedback path leaves no
    // room to look that far ahead.
    static constexpr int lookahead = 16;
    std::array<pairkernel::Coefficients<N>, lookahead> ahead;
#if PELMORA_WIDE_LANES
    // Six and eight stages on AVX2: the same coefficients, laid out as the
    // wide kernel reads them.
    using WideCoefficients = std::conditional_t<N == 4, char, widekernel::Coefficients<N>>;
    std::array<WideCoefficients, lookahead> aheadWide;
#endif

    void prepareAhead (const PhaserEngine& left, const PhaserEngine& right, const float* const frequencyHz[2], int first, int count, bool wide) noexcept
    {
#if PELMORA_WIDE_LANES
        if (wide)
        {
            prepareAheadWide (left, right, frequencyHz, first, count);
            return;
        }
#else
        (void) wide;
#endif
        for (int c = 0; c < count; ++c)
            ahead[(size_t) c] = coefficientsAt (left, right, frequencyHz, (size_t) (first + c));
    }

#if PELMORA_WIDE_LANES
    // prepareAhead on AVX2: two base samples per pass, one in each half.
    PELMORA_WIDE_ENTRY void prepareAheadWide (const PhaserEngine& left, const PhaserEngine& right, const float* const frequencyHz[2], int first, int count) noexcept
    {
        using simd::Float8;
        using widekernel::join;
        const Float8 rate8 = join (rate, rate);
        const Float8 maxGain8 = join (maxGain, maxGain);
        const Float8 drive8 = join (saturation.drive, saturation.drive);
        const auto& kLeft = left.feedbackSmoother.ramp;
        const auto& kRight = right.feedbackSmoother.ramp;

        int c = 0;
        for (; c + 1 < count; c += 2)
        {
            const auto i = (size_t) (first + c);
            const auto j = i + 1;
            const Float8 k{kLeft[i], kRight[i], kLeft[i], kRight[i], kLeft[j], kRight[j], kLeft[j], kRight[j]};
            const Float8 f{frequencyHz[0][i], frequencyHz[1][i], frequencyHz[0][i], frequencyHz[1][i], frequencyHz[0][j], frequencyHz[1][j], frequencyHz[0][j], frequencyHz[1][j]};

            const Float8 w = (f * pi) / rate8;
            const Float8 stretch = stretchSettled ? join (settledStretch, settledStretch)
                                                  : join (stretchFactors (N, left.stretchSmoother.ramp[i], right.stretchSmoother.ramp[i]),
                                                          stretchFactors (N, left.stretchSmoother.ramp[j], right.stretchSmoother.ramp[j]));
            const Float8 spread = stretch * w;
            const Float8 gains12 = simd::select (maxGain8 < spread, maxGain8, spread);
            const auto two = pairkernel::Coefficients<N, Float8>::make (gains12, w, k, drive8);
            if constexpr (N == 4)
            {
                pairkernel::splitHalves (two, ahead[(size_t) c], ahead[(size_t) c + 1]);
            }
            else
            {
                aheadWide[(size_t) c] = widekernel::Coefficients<N>::template fromHalf<0> (two, saturation);
                aheadWide[(size_t) c + 1] = widekernel::Coefficients<N>::template fromHalf<1> (two, saturation);
            }
        }

        if (c < count)
        {
            ahead[(size_t) c] = coefficientsAt (left, right, frequencyHz, (size_t) (first + c));
            if constexpr (N != 4)
                aheadWide[(size_t) c] = widekernel::Coefficients<N> (ahead[(size_t) c], saturation);
        }
    }
#endif

    // The kernel's coefficients for base sample index.
    pairkernel::Coefficients<N> coefficientsAt (const PhaserEngine& left, const PhaserEngine& right, const float* const frequencyHz[2], size_t index) const noexcept
    {
        const Float4 k = pairOf (left.feedbackSmoother.ramp[index], right.feedbackSmoother.ramp[index]);

        // No prewarping: the stage gain is linear in frequency.
        const Float4 w = (pairOf (frequencyHz[0][index], frequencyHz[1][index]) * pi) / rate;
        const Float4 stretch = stretchSettled ? settledStretch
                                              : stretchFactors (N, left.stretchSmoother.ramp[index], right.stretchSmoother.ramp[index]);
        const Float4 spread = stretch * w;
        const Float4 gains12 = simd::select (maxGain < spread, maxGain, spread);
        return pairkernel::Coefficients<N>::make (gains12, w, k, saturation.drive);
    }

    // One sub-sample through the kernel, the tap average and the mix:
    // the pair to hand to the downsampling filter.
    Float4 subSample (const pairkernel::Coefficients<N>& coefficients, Float4 u, Float4 polarity, Float4 mix) noexcept
    {
        coefficients.step (u, s, y, saturation);

        Float4 tapSum = taps[0] * y[0];
        for (size_t q = 1; q < taps.size(); ++q)
            tapSum = tapSum + taps[q] * y[q];
        const Float4 wet = simd::foldPairs (tapSum) / divisor;

        // The dry side is the band-limited input at the oversampled rate.
        return wet * polarity * mix + u * (1.0f - mix);
    }
};

// The kernel over a block of sub-samples, interleaved left and right in
// block: u in, the pair for the downsampling filter out.
template <int N>
inline void kernelPassFourLanes (PairSetup<N>& setup, const PhaserEngine& left, const PhaserEngine& right, double* block, int start, int length, int factor) noexcept
{
    for (int i = 0; i < length; ++i)
    {
        const auto index = (size_t) (start + i);
        const auto& coefficients = setup.ahead[(size_t) i];
        const Float4 mix = pairOf (left.mixSmoother.ramp[index], right.mixSmoother.ramp[index]);
        const Float4 polarity = pairOf (left.polaritySmoother.ramp[index], right.polaritySmoother.ramp[index]);

        for (int j = 0; j < factor; ++j)
        {
            double* const sub = block + 2 * (i * factor + j);
            const Float4 v = setup.subSample (coefficients, pairOf ((float) sub[0], (float) sub[1]), polarity, mix);
            sub[0] = (double) v[0];
            sub[1] = (double) v[1];
        }
    }
}

#if PELMORA_WIDE_LANES
// kernelPass for six- and eight-stage chains on AVX2, 8-lane vectors.
template <int N>
PELMORA_WIDE_ENTRY void kernelPassWide (PairSetup<N>& setup, const PhaserEngine& left, const PhaserEngine& right, double* block, int start, int length, int factor) noexcept
{
    auto s = widekernel::Row<N>::from (setup.s);
    auto y = widekernel::Row<N>::from (setup.y);
    const auto taps = widekernel::Row<N>::from (setup.taps);
    const auto saturation = widekernel::Saturation::from (setup.saturation);

    for (int i = 0; i < length; ++i)
    {
        const auto index = (size_t) (start + i);
        const auto& coefficients = setup.aheadWide[(size_t) i];
        const Float4 mix = pairOf (left.mixSmoother.ramp[index], right.mixSmoother.ramp[index]);
        const Float4 polarity = pairOf (left.polaritySmoother.ramp[index], right.polaritySmoother.ramp[index]);
        const Float4 dry = 1.0f - mix;

        for (int j = 0; j < factor; ++j)
        {
            double* const sub = block + 2 * (i * factor + j);
            const Float4 u = pairOf ((float) sub[0], (float) sub[1]);
            coefficients.step (u, s, y, setup.saturation, saturation);
            const Float4 wet = simd::foldPairs (widekernel::tapSum (taps, y)) / setup.divisor;
            // The dry side is the band-limited input at the oversampled rate.
            const Float4 v = wet * polarity * mix + u * dry;
            sub[0] = (double) v[0];
            sub[1] = (double) v[1];
        }
    }

    s.to (setup.s);
    y.to (setup.y);
}
#endif

// Four stages stay on the 4-lane kernel: a row of them already fills one
// pair of 4-lane vectors.
template <int N>
inline void kernelPass (PairSetup<N>& setup, const PhaserEngine& left, const PhaserEngine& right, double* block, int start, int length, int factor, bool wide) noexcept
{
#if PELMORA_WIDE_LANES
    if constexpr (N != 4)
    {
        if (wide)
        {
            kernelPassWide (setup, left, right, block, start, length, factor);
            return;
        }
    }
#endif
    (void) wide;
    kernelPassFourLanes (setup, left, right, block, start, length, factor);
}

} // namespace pelmora::pairrun
