#include "BlockRoad.h"

#include "ResponseCurves.h"
#include "SimdLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The three modulation sources of one chunk and their sum into per-sample
// frequencies. The envelope drives the random modulator's speed and depth;
// only the LFO and the random modulator reach the frequency.
namespace pelmora
{

namespace
{
    // The envelope's rate share adds at most this much speed to the free
    // random modulator.
    constexpr float maxEnvelopeRateHz = 20.0f;

    float clampTo (float v, float low, float high) noexcept
    {
        return v < low ? low : (v > high ? high : v);
    }
} // namespace

void BlockRoad::runModulation (const BlockSettings& block, bool firstChunk, int n) noexcept
{
    runEnvelope (block, n);
    runRandomModulator (block, firstChunk, n);
    runLfo (block, firstChunk, n);
    mapFrequencies (n);
}

void BlockRoad::runEnvelope (const BlockSettings& block, int n) noexcept
{
    // Follows the raw input sum, before the input gain.
    envelope.process (work.channels[0].data(), work.channels[1].data(), work.env.data(), n, block.envFlip);
    std::copy_n (work.env.begin(), n, work.meterSources[2].begin());

    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k;
        work.envToRate[i] = clampTo (work.env[i] * envRateSmoother.ramp[i], 0.0f, 1.0f) * maxEnvelopeRateHz;
        // The depth share; it may be negative with the envelope flipped and
        // is only clamped once the knob's depth has been added.
        work.depth[i] = work.env[i] * envDepthSmoother.ramp[i];
    }
}

void BlockRoad::runRandomModulator (const BlockSettings& block, bool firstChunk, int n) noexcept
{
    auto& generator = rndGenerator;

    if (block.rndSync)
    {
        generator.left.rateSmoother.setTarget (block.rndSyncRate);
        generator.right.rateSmoother.setTarget (block.rndSyncRate);

        if (block.playing && firstChunk)
            generator.left.phase = generator.right.phase = block.rndSyncPhase;

        generator.advance (n);
    }
    else
    {
        // Free running, the envelope's rate share speeds up both channels.
        generator.widthSmoother.process (n);
        generator.left.advance (n, work.envToRate.data());
        generator.right.advance (n, work.envToRate.data());
        generator.offsetRightPhases (n);
    }

    auto& left = work.rnd[0];
    auto& right = work.rnd[1];
    float* const out[2] = {left.data(), right.data()};
    renderWaveformBlock (generator, out, block.rndShape, block.rndShape, n);

    // Speed 0 parks the modulator at the top of its range instead of on
    // whatever value it last held.
    if (block.rndStopped)
    {
        std::fill_n (left.begin(), n, 1.0f);
        std::fill_n (right.begin(), n, 1.0f);
    }

    for (int k = 0; k < n; ++k)
        work.depth[(size_t) k] = clampTo (rndDepthSmoother.ramp[(size_t) k] + work.depth[(size_t) k], 0.0f, 1.0f);

    rndLowpass.process (left.data(), right.data(), n);
    std::copy_n (left.begin(), n, work.meterSources[1].begin());

    for (int k = 0; k < n; ++k)
    {
        left[(size_t) k] *= work.depth[(size_t) k];
        right[(size_t) k] *= work.depth[(size_t) k];
    }
}

void BlockRoad::runLfo (const BlockSettings& block, bool firstChunk, int n) noexcept
{
    if (block.lfoSync)
    {
        lfoGenerator.left.rateSmoother.setTarget (block.lfoSyncRate);
        lfoGenerator.right.rateSmoother.setTarget (block.lfoSyncRate);

        if (block.playing && firstChunk)
            lfoGenerator.left.phase = lfoGenerator.right.phase = block.lfoSyncPhase;
    }

    lfoGenerator.advance (n);

    const PhaseChannel* phaseChannels[2] = {&lfoGenerator.left, &lfoGenerator.right};

    // The shaper's scale only moves while the LFO Shape knob glides.
    const auto& drive = lfoShapeSmoother.ramp;
    const bool driveHolds = lfoShapeSmoother.rampIsConstant;
    const simd::Float4 heldPeak = simd::splat (std::tanh (drive[0]));

    for (size_t c = 0; c < 2; ++c)
    {
        const auto& phases = phaseChannels[c]->phaseBuffer;
        auto& lfo = work.lfo[c];

        // Four samples at a time; the last group reads (and discards) entries
        // past n, which the buffers hold.
        for (int k = 0; k < n; k += 4)
        {
            const auto i = (size_t) k;
            simd::Float4 phase, driveNow;
            std::memcpy (&phase, phases.data() + i, sizeof phase);
            std::memcpy (&driveNow, drive.data() + i, sizeof driveNow);

            // fmod (phase, 1) for the phases the generators produce (0 .. 2: a
            // phase plus a width offset of at most 0.5), where it is exact.
            const simd::Int4 wraps = phase >= 1.0f;
            simd::Float4 cycle = simd::select (wraps, phase - 1.0f, phase);
            if (simd::anyLane ((phase < 0.0f) | (phase >= 2.0f)))
                for (int l = 0; l < 4; ++l)
                    cycle[l] = std::fmod (phase[l], 1.0f);

            // +1 at phase 0, -1 at 0.5; the right phases carry the width offset.
            const simd::Float4 triangle = 2.0f * simd::absolute (2.0f * cycle - 1.0f) - 1.0f;

            simd::Float4 peak = heldPeak;
            if (! driveHolds)
                for (int l = 0; l < 4; ++l)
                    peak[l] = std::tanh (driveNow[l]);

            // Rounded at low drive, nearly square at high drive, always +-1 at the peaks.
            const simd::Float4 shaped = simd::tanhLanes (driveNow * triangle) / peak;
            const int count = std::min (4, n - k);
            std::memcpy (lfo.data() + i, &shaped, sizeof (float) * (size_t) count);
        }
    }

    std::copy_n (work.lfo[0].begin(), n, work.meterSources[0].begin());

    for (size_t c = 0; c < 2; ++c)
    {
        auto& lfo = work.lfo[c];
        for (int k = 0; k < n; ++k)
            lfo[(size_t) k] *= lfoDepthSmoother.ramp[(size_t) k];
    }

    // The 200 Hz lowpass follows in mapFrequencies.
}

void BlockRoad::mapFrequencies (int n) noexcept
{
    // The LFO's 200 Hz lowpass runs here, both channels in lanes, so that the
    // independent per-sample mapping fills the time its feedback path takes.
    auto& lfoLeft = work.lfo[0];
    auto& lfoRight = work.lfo[1];
    const float coefficient = lfoLowpass.coefficient;
    simd::Float4 s{lfoLowpass.states[0], lfoLowpass.states[1], 0.0f, 0.0f};

    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k;
        s = s + (simd::Float4{lfoLeft[i], lfoRight[i], 0.0f, 0.0f} - s) * coefficient;
        lfoLeft[i] = s[0];
        lfoRight[i] = s[1];

        for (size_t c = 0; c < 2; ++c)
        {
            float m = clampTo (0.5f * (s[(int) c] + work.rnd[c][i]), -1.0f, 1.0f);
            m = clampTo (m + frequencySmoother.ramp[i], 0.0f, 1.0f);
            work.frequency[c][i] = lookupCurve (curves::frequency, m);
        }
    }

    lfoLowpass.states = {s[0], s[1]};
}

} // namespace pelmora
