#include "BlockRoad.h"

#include "ResponseCurves.h"

#include <algorithm>
#include <cmath>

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

    for (size_t c = 0; c < 2; ++c)
    {
        const auto& phases = phaseChannels[c]->phaseBuffer;
        auto& lfo = work.lfo[c];

        for (int k = 0; k < n; ++k)
        {
            const auto i = (size_t) k;
            // +1 at phase 0, -1 at 0.5; the right phases carry the width offset.
            const float triangle = 2.0f * std::abs (2.0f * std::fmod (phases[i], 1.0f) - 1.0f) - 1.0f;
            // Rounded at low drive, nearly square at high drive, always +-1 at the peaks.
            const float drive = lfoShapeSmoother.ramp[i];
            lfo[i] = std::tanh (drive * triangle) / std::tanh (drive);
        }
    }

    std::copy_n (work.lfo[0].begin(), n, work.meterSources[0].begin());

    for (size_t c = 0; c < 2; ++c)
    {
        auto& lfo = work.lfo[c];
        for (int k = 0; k < n; ++k)
            lfo[(size_t) k] *= lfoDepthSmoother.ramp[(size_t) k];

        lfoLowpass.process (lfo.data(), (int) c, n);
    }
}

void BlockRoad::mapFrequencies (int n) noexcept
{
    for (size_t c = 0; c < 2; ++c)
    {
        const auto& lfo = work.lfo[c];
        const auto& rnd = work.rnd[c];
        auto& frequency = work.frequency[c];

        for (int k = 0; k < n; ++k)
        {
            const auto i = (size_t) k;
            float m = clampTo (0.5f * (lfo[i] + rnd[i]), -1.0f, 1.0f);
            m = clampTo (m + frequencySmoother.ramp[i], 0.0f, 1.0f);
            frequency[i] = lookupCurve (curves::frequency, m);
        }
    }
}

} // namespace pelmora
