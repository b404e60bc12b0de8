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

    // v below low gives low, above high gives high, else v (a NaN stays).
    // Written as two selects with the operand order of the min/max
    // instructions, so it compiles without branches: the mapping clamps
    // noisy modulation, where a branch guesses badly.
    float clampTo (float v, float low, float high) noexcept
    {
        const float atLeastLow = low > v ? low : v;
        return high < atLeastLow ? high : atLeastLow;
    }
} // namespace

void BlockRoad::runModulation (const BlockSettings& block, bool firstChunk, int n) noexcept
{
    runEnvelope (block, n);
    runRandomModulator (block, firstChunk, n);
    runLfo (block, firstChunk, n);
}

void BlockRoad::runEnvelope (const BlockSettings& block, int n) noexcept
{
    // Follows the raw input sum, before the input gain.
    envelope.process (work.channels[0].data(), work.channels[1].data(), work.env.data(), n, block.envFlip);

    // The random modulator's speed needs this share before it runs; the
    // depth share waits for the fused pass in mapFrequencies.
    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k;
        work.envToRate[i] = clampTo (work.env[i] * envRateSmoother.ramp[i], 0.0f, 1.0f) * maxEnvelopeRateHz;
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

    // With a held design the lowpass runs inside mapFrequencies, where its
    // feedback path overlaps the LFO lowpass; the depth, the meter copy and
    // the depth product follow there too.
    rndLowpassDeferred = rndLowpass.beginChunk (n);
    if (! rndLowpassDeferred)
        rndLowpass.filter (left.data(), right.data(), n, false);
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

    // The depth, the meter copy and the 200 Hz lowpass follow in mapFrequencies.
}

void BlockRoad::mapFrequencies (int n) noexcept
{
    // One pass over the chunk does everything per sample that is left
    // between the sources and the engines: the depths, the LFO's 200 Hz
    // lowpass, the mapping, the input level and the meter sources. In one
    // loop the latencies of the serial parts overlap instead of adding up;
    // each keeps the arithmetic it had on its own, so the values are the same.
    using simd::Float4;
    auto& lfoLeft = work.lfo[0];
    auto& lfoRight = work.lfo[1];
    auto& rndLeft = work.rnd[0];
    auto& rndRight = work.rnd[1];
    auto& channelLeft = work.channels[0];
    auto& channelRight = work.channels[1];
    const float coefficient = lfoLowpass.coefficient;
    Float4 s{lfoLowpass.states[0], lfoLowpass.states[1], 0.0f, 0.0f};
    const bool deferred = rndLowpassDeferred;
    const double c0 = rndLowpass.coefficients[0];
    const double c1 = rndLowpass.coefficients[1];
    const double c2 = rndLowpass.coefficients[2];
    const double c3 = rndLowpass.coefficients[3];
    const double c4 = rndLowpass.coefficients[4];
    simd::Double2 z1{rndLowpass.states[0], rndLowpass.states[2]};
    simd::Double2 z2{rndLowpass.states[1], rndLowpass.states[3]};

    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k;

        // The envelope's depth share may be negative with the envelope
        // flipped; it is only clamped once the knob's depth has been added.
        const float envDepth = work.env[i] * envDepthSmoother.ramp[i];
        const float depth = clampTo (rndDepthSmoother.ramp[i] + envDepth, 0.0f, 1.0f);
        work.depth[i] = depth;

        const float gain = inputLevelSmoother.ramp[i];
        const float inLeft = channelLeft[i] * gain;
        const float inRight = channelRight[i] * gain;
        channelLeft[i] = inLeft;
        channelRight[i] = inRight;

        // The meters see the LFO before its depth, the random modulator
        // after its lowpass, the envelope and the level after the input gain.
        // Their followers run in the DC blocker's pass.
        work.meterSources[0][i] = lfoLeft[i];
        work.meterSources[2][i] = work.env[i];
        work.meterSources[3][i] = inLeft + inRight;

        const float lfoDepth = lfoDepthSmoother.ramp[i];
        s = s + (Float4{lfoLeft[i] * lfoDepth, lfoRight[i] * lfoDepth, 0.0f, 0.0f} - s) * coefficient;
        lfoLeft[i] = s[0];
        lfoRight[i] = s[1];

        float rndL = rndLeft[i];
        float rndR = rndRight[i];
        if (deferred)
        {
            const simd::Double2 x{(double) rndL, (double) rndR};
            const simd::Double2 y = c0 * x + z1;
            z1 = (c1 * x + z2) - c3 * y;
            z2 = c2 * x - c4 * y;
            rndL = (float) y[0];
            rndR = (float) y[1];
        }
        work.meterSources[1][i] = rndL;
        rndL *= depth;
        rndR *= depth;
        rndLeft[i] = rndL;
        rndRight[i] = rndR;

        float m = clampTo (0.5f * (s[0] + rndL), -1.0f, 1.0f);
        m = clampTo (m + frequencySmoother.ramp[i], 0.0f, 1.0f);
        work.frequency[0][i] = lookupCurve (curves::frequency, m);
        m = clampTo (0.5f * (s[1] + rndR), -1.0f, 1.0f);
        m = clampTo (m + frequencySmoother.ramp[i], 0.0f, 1.0f);
        work.frequency[1][i] = lookupCurve (curves::frequency, m);
    }

    lfoLowpass.states = {s[0], s[1]};
    if (deferred)
        rndLowpass.states = {z1[0], z2[0], z1[1], z2[1]};
}

} // namespace pelmora
