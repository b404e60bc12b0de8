#pragma once

#include "InstructionSet.h"

#include <cstdint>

#if PELMORA_X86
#include <immintrin.h>
#endif

// Short vectors for running the left and right channels in lanes. GCC and
// Clang lower the 4-lane float and 2-lane double types to SSE2 on x86-64 and
// to NEON on arm64, so no instruction set is assumed beyond what every target
// of the plug-in has. The wider types are only used by code built for a wider
// set and picked at run time: the 256-bit ones (8 floats or integers, 4
// doubles) by the AVX2 and AVX-512 code, the 512-bit ones (16 floats or
// integers, 8 doubles) by the AVX-512 code alone. Lane arithmetic is plain
// IEEE single or double precision: a lane gives bit for bit what the same
// operations give on scalars.
#if ! (defined(__GNUC__) || defined(__clang__))
#error "Pelmora's DSP needs GCC or Clang vector extensions"
#endif

namespace pelmora::simd
{

typedef float Float2 __attribute__ ((vector_size (8)));
typedef float Float4 __attribute__ ((vector_size (16)));
typedef std::int32_t Int4 __attribute__ ((vector_size (16)));
typedef double Double2 __attribute__ ((vector_size (16)));
typedef float Float8 __attribute__ ((vector_size (32)));
typedef std::int32_t Int8 __attribute__ ((vector_size (32)));
typedef double Double4 __attribute__ ((vector_size (32)));
typedef float Float16 __attribute__ ((vector_size (64)));
typedef std::int32_t Int16 __attribute__ ((vector_size (64)));
typedef double Double8 __attribute__ ((vector_size (64)));

#define PELMORA_SHUFFLE(a, b, ...) __builtin_shufflevector (a, b, __VA_ARGS__)

// For lambdas in code that runs in wider lanes than the default target: they
// must be inlined into the caller that was built for those lanes.
#define PELMORA_LAMBDA_INLINE __attribute__ ((always_inline))

template <typename V>
struct LaneTraits;

template <>
struct LaneTraits<Float4>
{
    using Int = Int4;
};

template <>
struct LaneTraits<Float8>
{
    using Int = Int8;
};

template <>
struct LaneTraits<Float16>
{
    using Int = Int16;
};

template <typename V>
using IntOf = typename LaneTraits<V>::Int;

template <typename V = Float4>
inline V splat (float x) noexcept
{
    return V{} + x;
}

template <typename I>
inline I splatInt (std::int32_t x) noexcept
{
    return I{} + x;
}

// (l, r, l, r): a per-channel value laid over the two lanes of each stage pair.
inline Float4 pairOf (float l, float r) noexcept { return Float4{l, r, l, r}; }

template <typename V>
inline V select (IntOf<V> mask, V a, V b) noexcept
{
    return (V) ((mask & (IntOf<V>) a) | (~mask & (IntOf<V>) b));
}

// Whether any lane of a comparison's mask is set: on x86 the lanes' sign
// bits gathered by one instruction.
inline bool anyLane (Int4 mask) noexcept
{
#if PELMORA_X86
    return __builtin_ia32_movmskps ((Float4) mask) != 0;
#else
    Int4 m = mask | PELMORA_SHUFFLE (mask, mask, 2, 3, 0, 1);
    m |= PELMORA_SHUFFLE (m, m, 1, 0, 3, 2);
    return m[0] != 0;
#endif
}

// Only ever reached from the AVX2 and AVX-512 code, which inline it (as the
// 8-lane multiplyAdd below).
#if PELMORA_X86 && ! defined(__clang__)
PELMORA_TARGET_AVX2 inline bool anyLane (Int8 mask) noexcept
{
    return _mm256_movemask_ps ((__m256) mask) != 0;
}
#else
__attribute__ ((always_inline)) inline bool anyLane (Int8 mask) noexcept
{
    return anyLane (PELMORA_SHUFFLE (mask, mask, 0, 1, 2, 3) | PELMORA_SHUFFLE (mask, mask, 4, 5, 6, 7));
}
#endif

template <typename V>
inline V absolute (V x) noexcept
{
    return (V) ((IntOf<V>) x & splatInt<IntOf<V>> (0x7fffffff));
}

// Lanes (0, 1) plus lanes (2, 3): the two channel sums of a stage-pair vector, repeated.
inline Float4 foldPairs (Float4 v) noexcept
{
    return v + PELMORA_SHUFFLE (v, v, 2, 3, 0, 1);
}

// a * b + c with a single rounding, lane by lane. In 4 lanes the compiler
// fuses each lane where the target has FMA and calls the C library's fmaf
// elsewhere, so the plain x86 code uses multiplyAddIf below instead.
template <typename V>
__attribute__ ((always_inline)) inline V multiplyAdd (V a, V b, V c) noexcept
{
    V r;
    for (int i = 0; i < (int) (sizeof (V) / sizeof (float)); ++i)
        r[i] = __builtin_fmaf (a[i], b[i], c[i]);
    return r;
}

#if PELMORA_X86 && ! defined(__clang__)
// 8 and 16 lanes only run in the AVX2 and AVX-512 code (which needs FMA as
// well), whose entry points inline everything they call: the fused
// multiply-add is built for that target and inlined there, while the helpers
// between (built for the plain target) leave it as a call until then. (Clang
// fuses the lanes above by itself.)
template <>
PELMORA_TARGET_AVX2 inline Float8 multiplyAdd (Float8 a, Float8 b, Float8 c) noexcept
{
    return (Float8) _mm256_fmadd_ps ((__m256) a, (__m256) b, (__m256) c);
}

template <>
PELMORA_TARGET_AVX512 inline Float16 multiplyAdd (Float16 a, Float16 b, Float16 c) noexcept
{
    return (Float16) _mm512_fmadd_ps ((__m512) a, (__m512) b, (__m512) c);
}
#endif

// a * b + c (fused) in the lanes where x differs from other, 0 in the rest.
// AVX-512VL does it in one instruction, the comparison aside; plain AVX2
// needs a mask after the product. Only reached from the AVX2 and AVX-512
// code (Avx512), which inline it.
#if PELMORA_X86 && ! defined(__clang__)
template <bool Avx512>
Float8 multiplyAddWhereDiffers (Float8 x, Float8 other, Float8 a, Float8 b, Float8 c) noexcept;

template <>
PELMORA_TARGET_AVX2 inline Float8 multiplyAddWhereDiffers<false> (Float8 x, Float8 other, Float8 a, Float8 b, Float8 c) noexcept
{
    const __m256 differs = _mm256_cmp_ps ((__m256) x, (__m256) other, _CMP_NEQ_UQ);
    return (Float8) _mm256_and_ps (_mm256_fmadd_ps ((__m256) a, (__m256) b, (__m256) c), differs);
}

template <>
PELMORA_TARGET_AVX512 inline Float8 multiplyAddWhereDiffers<true> (Float8 x, Float8 other, Float8 a, Float8 b, Float8 c) noexcept
{
    const __mmask8 differs = _mm256_cmp_ps_mask ((__m256) x, (__m256) other, _CMP_NEQ_UQ);
    return (Float8) _mm256_maskz_fmadd_ps (differs, (__m256) a, (__m256) b, (__m256) c);
}
#else
template <bool Avx512>
__attribute__ ((always_inline)) inline Float8 multiplyAddWhereDiffers (Float8 x, Float8 other, Float8 a, Float8 b, Float8 c) noexcept
{
    return select<Float8> (x != other, multiplyAdd (a, b, c), Float8{});
}
#endif

// Whether the 4-lane code fuses its multiply-adds: only where every
// processor it runs on has FMA (arm64). The plain x86 code, the fallback for
// processors without AVX2, keeps products and sums apart; its results then
// differ from the AVX2 code's by single-precision rounding only.
#if defined(__aarch64__) || defined(__FMA__)
constexpr bool fourLanesFuse = true;
#else
constexpr bool fourLanesFuse = false;
#endif

// a * b + c, fused when Fused.
template <bool Fused, typename V>
__attribute__ ((always_inline)) inline V multiplyAddIf (V a, V b, V c) noexcept
{
    if constexpr (Fused)
        return multiplyAdd (a, b, c);
    else
        return a * b + c;
}

// exp(x) for 0 <= x <= 20: a rounding-to-nearest split x = n ln 2 + r and a
// sixth-degree polynomial for e^r, within one ulp.
template <typename V>
inline V expLanes (V x) noexcept
{
    using I = IntOf<V>;
    const V magic = splat<V> (12582912.0f); // 1.5 * 2^23: adding it rounds to an integer
    const V shifted = x * 1.44269504088896341f + magic;
    const V n = shifted - magic;
    V r = x - n * 0.693359375f;
    r = r - n * -2.12194440e-4f;

    V p = splat<V> (1.9875691500e-4f);
    p = p * r + 1.3981999507e-3f;
    p = p * r + 8.3334519073e-3f;
    p = p * r + 4.1665795894e-2f;
    p = p * r + 1.6666665459e-1f;
    p = p * r + 5.0000001201e-1f;
    const V y = p * (r * r) + r + 1.0f;

    // 2^n into the exponent field (|n| stays well inside the float range).
    return (V) ((I) y + (((I) shifted - (I) magic) << 23));
}

// tanh within two ulps of the correctly rounded value over the whole float
// range, in two parts: an odd polynomial, right below 0.625, and
// 1 - 2 / (e^2|x| + 1) above, which callers work out only when some lane
// needs it.
//
// Fused is for the engine's kernel, whose wide paths fuse (and whose 4-lane
// path fuses where fourLanesFuse); the road's passes keep separate products
// and sums in every width.
//
// The polynomial's terms added to start (x for tanh itself): start + x^3
// p(x^2), its last multiply-add done by last (a, b, c), a * b + c or a
// variant of it.
template <typename V, bool Fused = false, typename Last>
inline V tanhSeriesFrom (V x, V start, Last last) noexcept
{
    // p's terms are grouped so that they evaluate side by side: this sits
    // on the engine's per-sub-sample feedback path, where latency and the
    // count of operations both count.
    const auto c = [] (float v) PELMORA_LAMBDA_INLINE
    { return splat<V> (v); };
    const auto fma = [] (V a, V b, V plus) PELMORA_LAMBDA_INLINE
    { return multiplyAddIf<Fused> (a, b, plus); };
    const V z = x * x;
    const V z2 = z * z;
    const V cube = z * x;
    const V low = fma (z, c (1.33314422036e-1f), c (-3.33332819422e-1f));
    const V high = fma (z2, c (-5.70498872745e-3f), fma (z, c (2.06390887954e-2f), c (-5.37397155531e-2f)));
    return last (cube * z2, high, fma (cube, low, start));
}

template <typename V, bool Fused = false>
inline V tanhBelowBreak (V x) noexcept
{
    return tanhSeriesFrom<V, Fused> (x, x, [] (V a, V b, V c) PELMORA_LAMBDA_INLINE
                                     { return multiplyAddIf<Fused> (a, b, c); });
}

// |x| >= 0.625 exactly, from the square the polynomial works out anyway
// (the compiler shares it): 0.625^2 is a float, and rounding keeps every
// square below it from reaching it.
template <typename V>
inline IntOf<V> tanhNeedsExp (V x) noexcept
{
    return x * x >= 0.390625f;
}

// tanh (x) from the exponential, for |x| >= 0.625.
template <typename V>
inline V tanhAbove (V x) noexcept
{
    using I = IntOf<V>;
    const V magnitude = absolute (x);
    // tanh is 1 in single precision from 9.01 on; the limit keeps e^2|x| finite.
    const V limited = select<V> (magnitude < 9.5f, magnitude, splat<V> (9.5f));
    const V e = expLanes (limited + limited);
    const V t = 1.0f - 2.0f / (e + 1.0f);
    return (V) ((I) t | ((I) x & splatInt<I> ((std::int32_t) 0x80000000u)));
}

// below: tanhBelowBreak (x); lanes from the break up are replaced.
template <typename V>
inline V tanhAboveBreak (V x, V below) noexcept
{
    return select<V> (absolute (x) >= 0.625f, tanhAbove (x), below);
}

template <typename V>
inline V tanhLanes (V x) noexcept
{
    const V below = tanhBelowBreak (x);
    return anyLane (tanhNeedsExp (x)) ? tanhAboveBreak (x, below) : below;
}

} // namespace pelmora::simd

