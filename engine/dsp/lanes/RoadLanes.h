#pragma once

#include "ResponseCurves.h"
#include "SimdLanes.h"

#include <algorithm>
#include <cstring>

// Consecutive samples of the road's per-sample arithmetic in vector lanes,
// picked at run time from the instruction set: four lanes in the portable
// code, eight in the code built for AVX2, and, for the frequency mapping
// alone, sixteen in the code built for AVX-512 (with GCC; a Clang build has
// no 16-lane curve lookup and runs the 8-lane mapping there too). Every lane
// takes the same operations in the same order whatever the width and
// whatever its neighbours hold (lookupCurveLanes does exactly what
// lookupCurve does for one value), so a sample comes out bit for bit the same
// at every width. The 8- and 16-lane forms are only inlined into functions
// built for their set (and into tests that compare them).

namespace pelmora::roadlanes
{

template <typename V>
inline V load (const float* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename V>
inline void store (float* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}

template <typename V>
constexpr int lanesOf = (int) (sizeof (V) / sizeof (float));

// v below low gives low, above high gives high, else v. Both comparisons are
// false for a NaN, so a NaN comes out as it went in.
template <typename V>
inline V clampLanes (V v, float low, float high) noexcept
{
    const V atLeastLow = simd::select<V> (low > v, simd::splat<V> (low), v);
    return simd::select<V> (high < atLeastLow, simd::splat<V> (high), atLeastLow);
}

// lookupCurve for a vector of values: the same clamp, index and
// interpolation. The road's frequencies move slowly, so the samples of a
// group nearly always fall between the same two points, which are then
// loaded once.
template <typename V>
inline V lookupCurveLanes (const ResponseCurve& curve, V v) noexcept
{
    using I = simd::IntOf<V>;
    const V scaled = v * 100.0f;
    const V atLeastZero = simd::select<V> (scaled > 0.0f, scaled, V{});
    const V s = simd::select<V> (100.0f < atLeastZero, simd::splat<V> (100.0f), atLeastZero);

    // s is 0 .. 100 here (a NaN became 0), where truncation is the floor.
    const I i = __builtin_convertvector(s, I);
    const V f = s - __builtin_convertvector(i, V);
    V low, high;

    if (! simd::anyLane (i != i[0]))
    {
        const int j = i[0] < 100 ? i[0] + 1 : 100;
        low = simd::splat<V> (curve[(std::size_t) i[0]]);
        high = simd::splat<V> (curve[(std::size_t) j]);
    }
    else
    {
        for (int l = 0; l < lanesOf<V>; ++l)
        {
            const int j = i[l] < 100 ? i[l] + 1 : 100;
            low[l] = curve[(std::size_t) i[l]];
            high[l] = curve[(std::size_t) j];
        }
    }

    return low * (1.0f - f) + high * f;
}

#if PELMORA_X86 && ! defined(__clang__)
// Point index of each lane, 0 .. 100, from the curve's points 16 r .. 16 r + 15
// in points[r]: bits 0 .. 4 pick within a pair of registers, bits 5 and 6 the
// pair.
PELMORA_TARGET_AVX512 inline simd::Float16 pickPoints (const __m512 (&points)[8], simd::Int16 index) noexcept
{
    const __m512i k = (__m512i) index;
    const __m512 p0 = _mm512_permutex2var_ps (points[0], k, points[1]);
    const __m512 p1 = _mm512_permutex2var_ps (points[2], k, points[3]);
    const __m512 p2 = _mm512_permutex2var_ps (points[4], k, points[5]);
    const __m512 p3 = _mm512_permutex2var_ps (points[6], k, points[7]);
    const __mmask16 odd = _mm512_test_epi32_mask (k, _mm512_set1_epi32 (32));
    const __mmask16 upper = _mm512_test_epi32_mask (k, _mm512_set1_epi32 (64));
    const __m512 lower = _mm512_mask_blend_ps (odd, p0, p1);
    const __m512 higher = _mm512_mask_blend_ps (odd, p2, p3);
    return (simd::Float16) _mm512_mask_blend_ps (upper, lower, higher);
}

// Sixteen lanes, only inlined into functions built for AVX-512: the curve's
// 101 points sit in eight registers, and each lane's two points come from
// permutes of them instead of a load per lane.
template <>
PELMORA_TARGET_AVX512 inline simd::Float16 lookupCurveLanes (const ResponseCurve& curve, simd::Float16 v) noexcept
{
    using simd::Float16;
    using simd::Int16;
    const Float16 scaled = v * 100.0f;
    const Float16 atLeastZero = simd::select<Float16> (scaled > 0.0f, scaled, Float16{});
    const Float16 s = simd::select<Float16> (100.0f < atLeastZero, simd::splat<Float16> (100.0f), atLeastZero);

    const Int16 i = __builtin_convertvector(s, Int16);
    const Float16 f = s - __builtin_convertvector(i, Float16);
    const Int16 j = i + (i < 100 ? 1 : 0);

    // The last point repeated past the end.
    __m512 points[8];
    for (int r = 0; r < 8; ++r)
    {
        const int first = 16 * r;
        const int count = std::max (0, std::min (16, 101 - first));
        points[r] = _mm512_mask_loadu_ps (_mm512_set1_ps (curve[100]), (__mmask16) ((1u << count) - 1u), curve.data() + std::min (first, 100));
    }
    return pickPoints (points, i) * (1.0f - f) + pickPoints (points, j) * f;
}
#endif

// The stretches of the frequency mapping that have no state from sample to
// sample. Groups run past n into entries that every buffer here has spare
// (the work buffers' padding, or a ramp's unused tail): nothing past n is
// read as a result.
struct MappingBuffers
{
    // Read.
    const float* inputGain;
    const float* lfoDepth;
    const float* env;
    const float* envDepth;
    const float* rndDepth;
    const float* centre;
    // Read and written.
    float* channels[2];
    float* lfo[2];
    float* rnd[2];
    // Written.
    float* depth;
    float* frequency[2];
    float* lfoMeter;
    float* rndMeter;
    float* envMeter;
    float* levelMeter;
};

// Before the lowpasses: the input gain, the level, LFO and envelope meter
// sources, and the LFO times its depth.
void applyLevelsAndDepth (const MappingBuffers& b, int n, InstructionSet set) noexcept;

// After them: the random depth, the random meter source, the random source
// times its depth, and both channels' frequencies in Hz. Sixteen lanes with
// AVX-512 in a GCC build; eight in a Clang build, as with AVX2.
void mapToFrequencies (const MappingBuffers& b, int n, InstructionSet set) noexcept;

// The LFO's shaper for one channel: tanh (drive * triangle) / tanh (drive),
// the triangle +1 at phase 0 and -1 at phase 0.5. peakWhileHeld is
// tanh (drive[0]), used while the drive holds still.
void shapeLfo (const float* phases, const float* drive, bool driveHolds, float peakWhileHeld, float* out, int n, InstructionSet set) noexcept;

} // namespace pelmora::roadlanes

