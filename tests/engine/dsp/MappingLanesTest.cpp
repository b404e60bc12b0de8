// The frequency mapping's stateless stretches and the LFO shaper run four or
// eight samples at a time: each must give bit for bit what the plain
// per-sample formulas give.
#include "RoadLanes.h"
#include "RoadTestSupport.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{
using pelmora::lookupCurve;
using pelmora::roadlanes::MappingBuffers;

float clampTo (float v, float low, float high)
{
    const float atLeastLow = low > v ? low : v;
    return high < atLeastLow ? high : atLeastLow;
}

#if PELMORA_X86 && ! defined(__clang__)
// The sixteen-lane lookup, built for the AVX-512 code it is inlined into.
PELMORA_AVX512_ENTRY void lookUpSixteen (const float* in, float* out)
{
    pelmora::simd::Float16 v;
    std::memcpy (&v, in, sizeof v);
    const pelmora::simd::Float16 got = pelmora::roadlanes::lookupCurveLanes (pelmora::curves::frequency, v);
    std::memcpy (out, &got, sizeof got);
}
#endif

TEST (MappingLanes, CurveLookupInLanesIsTheScalarLookup)
{
    // Runs of nearby values (one table interval per group, the common case)
    // and values that straddle points, leave 0..1 or are not numbers.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values{0.0f, 0.005f, 0.53f, 1.0f, -0.0f, -0.3f, 1.7f, nan, -inf, inf, 0.999999f, 0.0099999f, 0.01f, 0.68f, 0.25f, 0.5f};
    for (int k = 0; k < 4000; ++k)
        values.push_back ((float) k / 4000.0f + 0.00001f * (float) (k % 7));
    const auto noisy = roadtest::noise (4000, 5, 0.7f);
    for (float v : noisy)
        values.push_back (0.5f + v);

    using pelmora::simd::Float4;
    for (size_t start = 0; start + 4 <= values.size(); start += 3)
    {
        Float4 four;
        for (int l = 0; l < 4; ++l)
            four[l] = values[start + (size_t) l];

        const Float4 got = pelmora::roadlanes::lookupCurveLanes (pelmora::curves::frequency, four);
        for (int l = 0; l < 4; ++l)
            ASSERT_EQ (got[l], lookupCurve (pelmora::curves::frequency, four[l])) << four[l];
    }

#if PELMORA_X86 && ! defined(__clang__)
    if (pelmora::hostInstructionSet() == pelmora::InstructionSet::avx512)
        for (size_t start = 0; start + 16 <= values.size(); start += 5)
        {
            float got[16];
            lookUpSixteen (&values[start], got);
            for (size_t l = 0; l < 16; ++l)
                ASSERT_EQ (got[l], lookupCurve (pelmora::curves::frequency, values[start + l])) << values[start + l];
        }
#endif
}

// Buffers for one stretch of n samples, with the spare entries the road's
// buffers have past n.
struct MappingData
{
    static constexpr size_t size = 1024 + 16;
    std::vector<float> gain, lfoDepth, env, envDepth, rndDepth, centre;
    std::vector<float> channels[2], lfo[2], rnd[2], frequency[2];
    std::vector<float> depth, meters[4];

    MappingData()
    {
        const auto fill = [] (unsigned seed, float offset, float amplitude)
        {
            auto v = roadtest::noise (size, seed, amplitude);
            for (auto& x : v)
                x += offset;
            return v;
        };
        gain = fill (1, 1.0f, 0.9f);
        lfoDepth = fill (2, 0.4f, 0.4f);
        // Envelope and shares that reach past 0..1 and below 0 (flipped).
        env = fill (3, 0.3f, 1.2f);
        envDepth = fill (4, 0.5f, 0.5f);
        rndDepth = fill (5, 0.4f, 0.3f);
        centre = fill (6, 0.5f, 0.6f);
        for (size_t c = 0; c < 2; ++c)
        {
            channels[c] = fill (7 + (unsigned) c, 0.0f, 1.0f);
            lfo[c] = fill (9 + (unsigned) c, 0.0f, 1.0f);
            rnd[c] = fill (11 + (unsigned) c, 0.0f, 1.5f);
            frequency[c].assign (size, 0.0f);
        }
        depth.assign (size, 0.0f);
        for (auto& m : meters)
            m.assign (size, 0.0f);
        // Slowly moving centres, as the smoothers give them.
        for (size_t k = 0; k < 300; ++k)
            centre[k] = 0.2f + 0.001f * (float) k;
    }

    MappingBuffers buffers()
    {
        MappingBuffers b;
        b.inputGain = gain.data();
        b.lfoDepth = lfoDepth.data();
        b.env = env.data();
        b.envDepth = envDepth.data();
        b.rndDepth = rndDepth.data();
        b.centre = centre.data();
        for (size_t c = 0; c < 2; ++c)
        {
            b.channels[c] = channels[c].data();
            b.lfo[c] = lfo[c].data();
            b.rnd[c] = rnd[c].data();
            b.frequency[c] = frequency[c].data();
        }
        b.depth = depth.data();
        b.lfoMeter = meters[0].data();
        b.rndMeter = meters[1].data();
        b.envMeter = meters[2].data();
        b.levelMeter = meters[3].data();
        return b;
    }
};

TEST (MappingLanes, StatelessPassesEqualThePlainFormulas)
{
    // Four, eight and (for the frequencies) sixteen lanes, as the processor allows.
    std::vector<std::pair<bool, bool>> widths;
    for (bool wide : roadtest::laneWidths())
        widths.push_back ({wide, false});
    if (pelmora::hostInstructionSet() == pelmora::InstructionSet::avx512)
        widths.push_back ({true, true});

    for (const auto& [wide, widest] : widths)
        for (int n : {1, 7, 8, 17, 333, 1021, 1024})
        {
            SCOPED_TRACE (testing::Message() << (widest ? "sixteen" : wide ? "eight" : "four") << " lanes, n " << n);
            MappingData data;
            const MappingData before = data;
            const auto b = data.buffers();

            pelmora::roadlanes::applyLevelsAndDepth (b, n, roadtest::setForWidth (wide));
            for (size_t k = 0; k < (size_t) n; ++k)
            {
                const float left = before.channels[0][k] * before.gain[k];
                const float right = before.channels[1][k] * before.gain[k];
                ASSERT_EQ (data.channels[0][k], left) << k;
                ASSERT_EQ (data.channels[1][k], right) << k;
                ASSERT_EQ (data.meters[3][k], left + right) << k;
                ASSERT_EQ (data.meters[0][k], before.lfo[0][k]) << k;
                ASSERT_EQ (data.meters[2][k], before.env[k]) << k;
                ASSERT_EQ (data.lfo[0][k], before.lfo[0][k] * before.lfoDepth[k]) << k;
                ASSERT_EQ (data.lfo[1][k], before.lfo[1][k] * before.lfoDepth[k]) << k;
            }

            const MappingData mid = data;
            pelmora::roadlanes::mapToFrequencies (b, n, widest ? pelmora::InstructionSet::avx512 : roadtest::setForWidth (wide));
            for (size_t k = 0; k < (size_t) n; ++k)
            {
                const float depth = clampTo (mid.rndDepth[k] + mid.env[k] * mid.envDepth[k], 0.0f, 1.0f);
                ASSERT_EQ (data.depth[k], depth) << k;
                ASSERT_EQ (data.meters[1][k], mid.rnd[0][k]) << k;
                for (size_t c = 0; c < 2; ++c)
                {
                    const float rnd = mid.rnd[c][k] * depth;
                    ASSERT_EQ (data.rnd[c][k], rnd) << k;
                    float m = clampTo (0.5f * (mid.lfo[c][k] + rnd), -1.0f, 1.0f);
                    m = clampTo (m + mid.centre[k], 0.0f, 1.0f);
                    ASSERT_EQ (data.frequency[c][k], lookupCurve (pelmora::curves::frequency, m)) << "channel " << c << " sample " << k;
                }
            }
        }
}

// The shaper tanh (drive * triangle) / tanh (drive) over groups of samples,
// the triangle's fmod done by a subtraction where that is exact: each sample
// must be what the lane tanh gives for it alone, whichever side of the tanh's
// break its neighbours fall on, with held and with gliding drive.
TEST (MappingLanes, LfoShaperIsTheLaneTanhOfEachSample)
{
    // Phases from the generators (0 .. 1.5 with the width offset), runs that
    // cross the break within a group, and a few that need the fmod.
    std::vector<float> phases;
    for (int k = 0; k < 880; ++k)
        phases.push_back (std::fmod (0.37f + 0.0013f * (float) k, 1.5f));
    for (float p : {-0.25f, 2.0f, 2.75f, 1.0f, 0.0f, 0.5f, 0.25f, 0.75f})
        phases.push_back (p);
    const auto noisy = roadtest::noise (120, 8, 0.75f);
    for (float v : noisy)
        phases.push_back (0.75f + v);
    const int n = (int) phases.size();
    ASSERT_LE (n, 1024);
    phases.resize (1024, 0.0f);

    for (const auto set : roadtest::instructionSets())
        for (bool held : {true, false})
        {
            SCOPED_TRACE (testing::Message() << pelmora::nameOf (set) << ", " << (held ? "held" : "gliding") << " drive");
            std::vector<float> drive (1024);
            for (size_t k = 0; k < drive.size(); ++k)
                drive[k] = held ? 2.023f : 0.35f + 0.05f * (float) k;
            const float peakWhileHeld = std::tanh (drive[0]);

            std::vector<float> out (1024 + 16);
            pelmora::roadlanes::shapeLfo (phases.data(), drive.data(), held, peakWhileHeld, out.data(), n, set);

            for (size_t k = 0; k < (size_t) n; ++k)
            {
                const float triangle = 2.0f * std::abs (2.0f * std::fmod (phases[k], 1.0f) - 1.0f) - 1.0f;
                const float t = pelmora::simd::tanhLanes (pelmora::simd::splat (drive[k] * triangle))[0];
                const float peak = held ? peakWhileHeld : std::tanh (drive[k]);
                ASSERT_EQ (out[k], t / peak) << "phase " << phases[k] << " sample " << k;
            }
        }
}

} // namespace
