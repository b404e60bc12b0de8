#include "PhaserEngine.h"
#include "SimdLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

using pelmora::simd::Float4;

namespace
{
// Distance in representable floats, across zero too.
std::int64_t toOrdered (float f);

std::int64_t ulpDistance (float a, float b) { return std::llabs (toOrdered (a) - toOrdered (b)); }

float fromOrdered (std::int64_t o)
{
    const std::int32_t i = o < 0 ? (std::int32_t) ((-o) | 0x80000000) : (std::int32_t) o;
    float f;
    std::memcpy (&f, &i, sizeof f);
    return f;
}

std::int64_t toOrdered (float f)
{
    std::int32_t i;
    std::memcpy (&i, &f, sizeof i);
    return i < 0 ? -(std::int64_t) (i & 0x7fffffff) : (std::int64_t) i;
}

// Walks every stride-th float from lo to hi through f in lanes; returns the
// largest distance from the correctly rounded double-precision reference.
template <typename Lanes, typename Reference>
std::int64_t worstUlps (float lo, float hi, int stride, Lanes lanes, Reference reference, float& worstAt)
{
    std::int64_t worst = 0;
    const std::int64_t last = toOrdered (hi);
    for (std::int64_t o = toOrdered (lo); o <= last; o += 4 * stride)
    {
        Float4 v;
        for (int l = 0; l < 4; ++l)
            v[l] = fromOrdered (std::min (o + l * stride, last));
        const Float4 got = lanes (v);
        for (int l = 0; l < 4; ++l)
        {
            const auto d = ulpDistance (got[l], (float) reference ((double) v[l]));
            if (d > worst)
            {
                worst = d;
                worstAt = v[l];
            }
        }
    }
    return worst;
}
} // namespace

TEST (SimdLanes, TanhIsWithinTwoUlpsOverTheWholeRange)
{
    struct Range
    {
        float from, to;
        int stride; // every stride-th float in the range
    };
    // Dense where the polynomial and the exponential branch meet, sparser elsewhere.
    for (auto range : { Range { -0.7f, 0.7f, 13 }, Range { -12.0f, 12.0f, 307 }, Range { 1.0e-30f, 1.0e-3f, 499 } })
    {
        float at = 0.0f;
        const auto reference = [] (double v) { return std::tanh (v); };
        EXPECT_LE (worstUlps (range.from, range.to, range.stride, pelmora::simd::tanhLanes<Float4>, reference, at), 2)
            << "at " << at;
    }

    const Float4 extremes = pelmora::simd::tanhLanes (Float4{1.0e30f, -1.0e30f, 9.5f, -40.0f});
    EXPECT_EQ (extremes[0], 1.0f);
    EXPECT_EQ (extremes[1], -1.0f);
    EXPECT_EQ (extremes[2], 1.0f);
    EXPECT_EQ (extremes[3], -1.0f);
}

// The kernel's polynomial with fused multiply-adds (lane by lane here) is
// as accurate as the plain one.
TEST (SimdLanes, FusedTanhPolynomialIsWithinTwoUlps)
{
    float at = 0.0f;
    const auto fused = [] (Float4 v)
    { return pelmora::simd::tanhBelowBreak<Float4, true> (v); };
    const auto reference = [] (double v)
    { return std::tanh (v); };
    EXPECT_LE (worstUlps (-0.62499994f, 0.62499994f, 13, fused, reference, at), 2) << "at " << at;
}

TEST (SimdLanes, TanhOfTheSaturationBiasIsItsOffset)
{
    // The stage saturator subtracts tanh of its bias as a constant, which
    // the polynomials give exactly too, plain and fused.
    const auto saturation = pelmora::PhaserEngine::defaultSaturation;
    EXPECT_EQ (saturation.bias, 0.01f);
    EXPECT_EQ ((float) std::tanh (0.01), saturation.offset);
    // The offset is written out (tanh is not constexpr): it must be the tanh
    // of the float bias exactly, in float and as the engine's silence check
    // works it out.
    EXPECT_EQ (std::tanh (saturation.bias), saturation.offset);
    EXPECT_EQ ((float) std::tanh ((double) saturation.bias), saturation.offset);
    EXPECT_EQ (pelmora::simd::tanhLanes (pelmora::simd::splat (saturation.bias))[0], saturation.offset);
    EXPECT_EQ ((pelmora::simd::tanhBelowBreak<Float4, true> (pelmora::simd::splat (saturation.bias))[0]), saturation.offset);
}

TEST (SimdLanes, SeriesLessTheOffsetIsWithinThreeUlps)
{
    // The kernel works out tanh (x) - offset with the offset taken from x
    // before the polynomial's terms are added. Against the exact difference
    // that is as good as the tanh's two ulps and one rounding of the
    // subtraction: within three ulps of the largest of tanh (x), the result
    // and the offset.
    const float offset = pelmora::PhaserEngine::defaultSaturation.offset;
    double worst = 0.0;
    float worstAt = 0.0f;
    for (int i = -200000; i <= 200000; ++i)
    {
        const float x = 0.62499994f * (float) i / 200000.0f;
        const Float4 v = pelmora::simd::splat (x);
        const auto fused = [] (Float4 a, Float4 b, Float4 c) { return pelmora::simd::multiplyAddIf<true> (a, b, c); };
        const float got = pelmora::simd::tanhSeriesFrom<Float4, true> (v, v - offset, fused)[0];
        const double expected = std::tanh ((double) x) - (double) offset;
        const float larger = std::max ({std::abs ((float) std::tanh ((double) x)), std::abs ((float) expected), offset});
        const double ulps = std::abs ((double) got - expected) / (double) (std::nextafter (larger, 1.0f) - larger);
        if (ulps > worst)
        {
            worst = ulps;
            worstAt = x;
        }
    }
    EXPECT_LE (worst, 3.0) << "at " << worstAt;
}

TEST (SimdLanes, ExpIsWithinOneUlp)
{
    float at = 0.0f;
    EXPECT_LE (worstUlps (
                   0.0f,
                   20.0f,
                   101,
                   pelmora::simd::expLanes<Float4>,
                   [] (double v)
                   { return std::exp (v); },
                   at),
               1)
        << at;
}
