#include "RoadLanes.h"

#include <cmath>

// Sixteen lanes only where the curve lookup has its AVX-512 form (GCC).
#if PELMORA_X86 && ! defined(__clang__)
#define PELMORA_ROAD_SIXTEEN_LANES 1
#else
#define PELMORA_ROAD_SIXTEEN_LANES 0
#endif

// The 8-lane instances of the passes are inlined whole into the AVX2 entry
// points (flatten), so no wide vector crosses a call without AVX2.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wpsabi"
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace pelmora::roadlanes
{

namespace
{
    template <typename V>
    inline void levelsAndDepth (const MappingBuffers& b, int n) noexcept
    {
        for (int k = 0; k < n; k += lanesOf<V>)
        {
            // The meters see the LFO before its depth, the envelope, and the
            // level after the input gain.
            const V lfoLeft = load<V> (b.lfo[0] + k);
            store (b.lfoMeter + k, lfoLeft);
            store (b.envMeter + k, load<V> (b.env + k));

            const V gain = load<V> (b.inputGain + k);
            const V left = load<V> (b.channels[0] + k) * gain;
            const V right = load<V> (b.channels[1] + k) * gain;
            store (b.channels[0] + k, left);
            store (b.channels[1] + k, right);
            store (b.levelMeter + k, left + right);

            const V lfoDepth = load<V> (b.lfoDepth + k);
            store (b.lfo[0] + k, lfoLeft * lfoDepth);
            store (b.lfo[1] + k, load<V> (b.lfo[1] + k) * lfoDepth);
        }
    }

    template <typename V>
    inline void frequencies (const MappingBuffers& b, int n) noexcept
    {
        for (int k = 0; k < n; k += lanesOf<V>)
        {
            // The envelope's depth share may be negative with the envelope
            // flipped; it is only clamped once the knob's depth has been added.
            const V envDepth = load<V> (b.env + k) * load<V> (b.envDepth + k);
            const V depth = clampLanes (load<V> (b.rndDepth + k) + envDepth, 0.0f, 1.0f);
            store (b.depth + k, depth);

            // The meter sees the random modulator after its lowpass, before its depth.
            const V rndLeft = load<V> (b.rnd[0] + k);
            store (b.rndMeter + k, rndLeft);
            const V rnd[2] = {rndLeft * depth, load<V> (b.rnd[1] + k) * depth};
            const V centre = load<V> (b.centre + k);

            for (int c = 0; c < 2; ++c)
            {
                store (b.rnd[c] + k, rnd[c]);
                const V m = clampLanes (0.5f * (load<V> (b.lfo[c] + k) + rnd[c]), -1.0f, 1.0f);
                store (b.frequency[c] + k, lookupCurveLanes (curves::frequency, clampLanes (m + centre, 0.0f, 1.0f)));
            }
        }
    }

    template <typename V>
    inline void lfoShaper (const float* phases, const float* drive, bool driveHolds, float peakWhileHeld, float* out, int n) noexcept
    {
        const V heldPeak = simd::splat<V> (peakWhileHeld);

        for (int k = 0; k < n; k += lanesOf<V>)
        {
            const V phase = load<V> (phases + k);
            const V driveNow = load<V> (drive + k);

            // fmod (phase, 1) for the phases the generators produce (0 .. 2: a
            // phase plus a width offset of at most 0.5), where it is exact.
            V cycle = simd::select<V> (phase >= 1.0f, phase - 1.0f, phase);
            if (simd::anyLane ((phase < 0.0f) | (phase >= 2.0f)))
                for (int l = 0; l < lanesOf<V>; ++l)
                    cycle[l] = std::fmod (phase[l], 1.0f);

            // +1 at phase 0, -1 at 0.5; the right phases carry the width offset.
            const V triangle = 2.0f * simd::absolute (2.0f * cycle - 1.0f) - 1.0f;

            V peak = heldPeak;
            if (! driveHolds)
                for (int l = 0; l < lanesOf<V>; ++l)
                    peak[l] = std::tanh (driveNow[l]);

            // Rounded at low drive, nearly square at high drive, always +-1 at the peaks.
            store (out + k, simd::tanhLanes (driveNow * triangle) / peak);
        }
    }

#if PELMORA_X86
    PELMORA_AVX2_ENTRY void lfoShaperWide (const float* phases, const float* drive, bool driveHolds, float peakWhileHeld, float* out, int n) noexcept
    {
        lfoShaper<simd::Float8> (phases, drive, driveHolds, peakWhileHeld, out, n);
    }

    PELMORA_AVX2_ENTRY void levelsAndDepthWide (const MappingBuffers& b, int n) noexcept
    {
        levelsAndDepth<simd::Float8> (b, n);
    }

    PELMORA_AVX2_ENTRY void frequenciesWide (const MappingBuffers& b, int n) noexcept
    {
        frequencies<simd::Float8> (b, n);
    }

#if PELMORA_ROAD_SIXTEEN_LANES
    PELMORA_AVX512_ENTRY void frequenciesWidest (const MappingBuffers& b, int n) noexcept
    {
        frequencies<simd::Float16> (b, n);
    }
#endif
#endif
} // namespace

void applyLevelsAndDepth (const MappingBuffers& b, int n, InstructionSet set) noexcept
{
#if PELMORA_X86
    if (set >= InstructionSet::avx2)
        return levelsAndDepthWide (b, n);
#endif
    (void) set;
    levelsAndDepth<simd::Float4> (b, n);
}

void mapToFrequencies (const MappingBuffers& b, int n, InstructionSet set) noexcept
{
#if PELMORA_ROAD_SIXTEEN_LANES
    if (set == InstructionSet::avx512)
        return frequenciesWidest (b, n);
#endif
#if PELMORA_X86
    if (set >= InstructionSet::avx2)
        return frequenciesWide (b, n);
#endif
    (void) set;
    frequencies<simd::Float4> (b, n);
}

void shapeLfo (const float* phases, const float* drive, bool driveHolds, float peakWhileHeld, float* out, int n, InstructionSet set) noexcept
{
#if PELMORA_X86
    if (set >= InstructionSet::avx2)
        return lfoShaperWide (phases, drive, driveHolds, peakWhileHeld, out, n);
#endif
    (void) set;
    lfoShaper<simd::Float4> (phases, drive, driveHolds, peakWhileHeld, out, n);
}

} // namespace pelmora::roadlanes
