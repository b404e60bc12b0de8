// The plain road's parts below the chunk loop: the smoother, the phase
// generators and their waveforms, the curve lookup, and the three modulation
// sources with their sum into frequencies.
#include "ReferenceRoad.h"

#include "BiquadDesigner.h"
#include "ResponseCurves.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pelmora::oracle
{

namespace
{
    // Raises v to low first, then caps it at high, so 1.3 in 0..1 gives 1 and -0.2 gives 0.
    float clampTo (float v, float low, float high) { return std::min (std::max (v, low), high); }
} // namespace

//==============================================================================
void ReferenceSmoother::prepare (float rate)
{
    sampleRate = rate;
    // The per-sample step is 1 - exp(-2π·cutoff/rate), held inside 0..1. Prepare then snaps
    // current and the whole ramp to the target, so a target set before prepare takes effect with
    // no glide.
    const float e = std::exp (cutoffHz * -6.2831855f / sampleRate);
    const float c = 1.0f - e;
    coefficient = c > 1.0f ? 1.0f : (c > 0.0f ? c : 0.0f);
    current = target;
    ramp.fill (target);
}

void ReferenceSmoother::setTarget (float value)
{
    // A change of 0.0001 or less is ignored and does not wake the smoother.
    if (std::abs (target - value) > 0.0001f)
    {
        target = value;
        active = true;
    }
}

void ReferenceSmoother::process (int n)
{
    if (! active)
        return;

    // Within 0.0001 of the target the smoother snaps to it, fills the ramp with the target and
    // sleeps. While asleep, process returns at once, so readers keep seeing that constant fill.
    if (std::abs (target - current) < 0.0001f)
    {
        active = false;
        current = target;
        ramp.fill (target);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        // Each sample closes the coefficient's fraction of the remaining gap. With coefficient
        // 0.1, current 0 and target 1, the ramp reads 0.1, 0.19, 0.271.
        current = current + (target - current) * coefficient;
        ramp[(size_t) i] = current;
    }
}

//==============================================================================
void ReferencePhaseChannel::run (int n, const float* extraRateHz)
{
    // The rate ramp must be filled before the loop reads it. When extraRateHz is given, it is
    // added sample by sample on top of the smoothed rate.
    rateSmoother.process (n);

    for (int i = 0; i < n; ++i)
    {
        const auto k = (size_t) i;
        const float rate = extraRateHz != nullptr ? rateSmoother.ramp[k] + extraRateHz[i] : rateSmoother.ramp[k];
        phase = rate * phaseStep + phase;

        // Only one cycle is taken off per sample, and a phase of exactly 1 waits for the next
        // step. Each wrap draws a new held value from std::rand, so the held output steps once per
        // cycle.
        if (phase > 1.0f)
        {
            phase = phase - 1.0f;
            const float scaled = (float) std::rand() * 4.656613e-10f;
            heldValue = (scaled + scaled) - 1.0f;
        }

        phaseBuffer[k] = phase;
        valueBuffer[k] = heldValue;
    }
}

void ReferencePhaseGenerator::prepare (float rate)
{
    left.phaseStep = 1.0f / rate;
    left.rateSmoother.prepare (rate);
    right.phaseStep = 1.0f / rate;
    right.rateSmoother.prepare (rate);
    widthSmoother.prepare (rate);
}

void ReferencePhaseGenerator::advance (int n, const float* extraRateHz)
{
    // The width offset goes into the right channel's buffered phase only, not its running phase.
    // The offset therefore never accumulates, but the buffer can pass 1; the triangle render wraps
    // it with fmod.
    widthSmoother.process (n);
    left.run (n, extraRateHz);
    right.run (n, extraRateHz);

    for (int i = 0; i < n; ++i)
        right.phaseBuffer[(size_t) i] = right.phaseBuffer[(size_t) i] + widthSmoother.ramp[(size_t) i];
}

void renderReferenceWaveforms (const ReferencePhaseGenerator& generator, float* const out[2], int shape, int n)
{
    const ReferencePhaseChannel* channels[2] = {&generator.left, &generator.right};

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            const auto k = (size_t) i;
            if (shape == referenceShape::triangle)
            {
                // Phase 0 gives 1, 0.25 gives 0, 0.5 gives -1 and 0.75 gives 0.
                const float f = std::fmod (channels[c]->phaseBuffer[k], 1.0f);
                const float t = 2.0f * f - 1.0f;
                out[c][i] = 2.0f * std::abs (t) - 1.0f;
            }
            else
            {
                out[c][i] = channels[c]->valueBuffer[k];
            }
        }

    // A phase offset does not change held values, so for the held shape width is applied as a
    // stereo mix instead.
    if (shape != referenceShape::held)
        return;

    for (int i = 0; i < n; ++i)
    {
        const float w = generator.widthSmoother.ramp[(size_t) i];
        // The width target is half the parameter, so doubling restores 0..1. At width 0 both sides
        // become (L+R)·0.7071; at width 1 they are unchanged. For example, L 1 and R -1 at width 0
        // give 0 on both.
        const float width = w + w;
        const float mid = ((out[0][i] + out[1][i]) * 0.70710677f) * (1.0f - width);
        out[0][i] = out[0][i] * width + mid;
        out[1][i] = out[1][i] * width + mid;
    }
}

float referenceCurveValue (const std::array<float, 101>& curve, float v)
{
    // Interpolates a 101-point table over 0..1. v 0.257 gives s 25.7, i 25 and f 0.7, so the
    // result is 0.3·curve[25] + 0.7·curve[26]. At v 1 both indices are 100.
    const float s = v * 100.0f;
    const int i = std::clamp ((int) std::floor (s), 0, 100);
    const int j = i == 100 ? 100 : i + 1;
    const float f = s - (float) i;
    return curve[(size_t) i] * (1.0f - f) + curve[(size_t) j] * f;
}

//==============================================================================
void ReferenceRoad::runEnvelope (Work& work, const Block& block, int n)
{
    // The raw input sum, before the input level.
    Work::Buffer x{};
    for (int k = 0; k < n; ++k)
        x[(size_t) k] = work.channels[0][(size_t) k] + work.channels[1][(size_t) k];

    // The smoothers advance before the loops read their ramps. The follower runs on the raw sum,
    // so the input level applied later in the chunk does not move it.
    envelope.attackSmoother.process (n);
    envelope.releaseSmoother.process (n);
    envelope.sensitivitySmoother.process (n);

    for (int k = 0; k < n; ++k)
        x[(size_t) k] = std::abs (x[(size_t) k]) * envelope.sensitivitySmoother.ramp[(size_t) k];

    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k;
        // Rising input takes the attack rate and falling input the release rate. r is per second,
        // so r·sampleStep is the fraction of the gap closed each sample.
        const float r = x[i] >= envelope.state ? envelope.attackSmoother.ramp[i] : envelope.releaseSmoother.ramp[i];
        envelope.state = envelope.state + (x[i] - envelope.state) * r * envelope.sampleStep;
        work.env[i] = envelope.state;
    }

    if (block.envFlip)
        for (int k = 0; k < n; ++k)
            work.env[(size_t) k] = 1.0f - work.env[(size_t) k];

    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k;
        work.meterSources[2][i] = work.env[i];
        // The envelope times its rate amount, clamped to 0..1, becomes 0..20 added to the
        // free-running random rate. Env 0.5 with amount 0.6 gives 6.
        work.envToRate[i] = clampTo (work.env[i] * envRateSmoother.ramp[i], 0.0f, 1.0f) * 20.0f;
    }
}

void ReferenceRoad::runRandomModulator (Work& work, const Block& block, bool firstChunk, int n)
{
    // Sync overwrites the rate targets that beginBlock set. It jumps the phase only on a playing
    // block's first chunk, so later chunks continue from there. The envelope's rate push applies
    // only when free running.
    if (block.rndSync)
    {
        rndGenerator.left.rateSmoother.setTarget (block.rndSyncRate);
        rndGenerator.right.rateSmoother.setTarget (block.rndSyncRate);
        if (block.playing && firstChunk)
        {
            rndGenerator.left.phase = block.rndSyncPhase;
            rndGenerator.right.phase = block.rndSyncPhase;
        }
        rndGenerator.advance (n);
    }
    else
    {
        rndGenerator.advance (n, work.envToRate.data());
    }

    float* const rnd[2] = {work.rnd[0].data(), work.rnd[1].data()};
    renderReferenceWaveforms (rndGenerator, rnd, block.rndShape, n);

    // A speed under 0.01 replaces the waveform with a constant 1 before the lowpass and depth.
    if (block.rndSpeed < 0.01f)
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < n; ++k)
                rnd[c][k] = 1.0f;

    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k;
        const float envToDepth = work.env[i] * envDepthSmoother.ramp[i];
        work.depth[i] = clampTo (rndDepthSmoother.ramp[i] + envToDepth, 0.0f, 1.0f);
    }

    // The biquad is redesigned each sample from these three ramps, so they must be current. Each
    // channel keeps its two double states at states[2c] and states[2c+1] across chunks.
    rndLowpass.cutoffSmoother.process (n);
    rndLowpass.resonanceSmoother.process (n);
    rndLowpass.gainSmoother.process (n);

    BiquadSettings settings;
    settings.samplePeriod = rndLowpass.samplePeriod;
    settings.filterType = rndLowpass.filterType;

    for (int c = 0; c < 2; ++c)
    {
        double z1 = rndLowpass.states[(size_t) (2 * c)];
        double z2 = rndLowpass.states[(size_t) (2 * c + 1)];
        for (int k = 0; k < n; ++k)
        {
            const auto i = (size_t) k;
            double b[5];
            designBiquad (settings, b, rndLowpass.cutoffSmoother.ramp[i], rndLowpass.resonanceSmoother.ramp[i], rndLowpass.gainSmoother.ramp[i]);
            const double x = (double) rnd[c][k];
            const double y = b[0] * x + z1;
            z1 = (b[1] * x + z2) - b[3] * y;
            z2 = b[2] * x - b[4] * y;
            rnd[c][k] = (float) y;
        }
        rndLowpass.states[(size_t) (2 * c)] = z1;
        rndLowpass.states[(size_t) (2 * c + 1)] = z2;
    }

    // The random meter reads the filtered left channel before depth scaling.
    for (int k = 0; k < n; ++k)
        work.meterSources[1][(size_t) k] = rnd[0][k];

    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < n; ++k)
            rnd[c][k] = rnd[c][k] * work.depth[(size_t) k];
}

void ReferenceRoad::runLfo (Work& work, const Block& block, bool firstChunk, int n)
{
    // The LFO never takes the envelope's rate push. Sync only replaces the rate targets and, on a
    // playing block's first chunk, the phases.
    if (block.lfoSync)
    {
        lfoGenerator.left.rateSmoother.setTarget (block.lfoSyncRate);
        lfoGenerator.right.rateSmoother.setTarget (block.lfoSyncRate);
        if (block.playing && firstChunk)
        {
            lfoGenerator.left.phase = block.lfoSyncPhase;
            lfoGenerator.right.phase = block.lfoSyncPhase;
        }
    }

    lfoGenerator.advance (n);

    for (int k = 0; k < n; ++k)
        work.drive[(size_t) k] = lfoShapeSmoother.ramp[(size_t) k];

    const ReferencePhaseChannel* channels[2] = {&lfoGenerator.left, &lfoGenerator.right};
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < n; ++k)
        {
            const auto i = (size_t) k;
            const float tri = 2.0f * std::abs (2.0f * std::fmod (channels[c]->phaseBuffer[i], 1.0f) - 1.0f) - 1.0f;
            // tanh(d·t)/tanh(d) keeps ±1 at ±1 while a larger drive pushes the triangle toward a
            // square. Drive 3 maps t 0.5 to about 0.91.
            work.lfo[(size_t) c][i] = std::tanh (work.drive[i] * tri) / std::tanh (work.drive[i]);
        }

    // The LFO meter reads the left channel before depth and smoothing.
    for (int k = 0; k < n; ++k)
        work.meterSources[0][(size_t) k] = work.lfo[0][(size_t) k];

    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < n; ++k)
            work.lfo[(size_t) c][(size_t) k] = work.lfo[(size_t) c][(size_t) k] * lfoDepthSmoother.ramp[(size_t) k];

    for (int c = 0; c < 2; ++c)
    {
        // A one-pole lowpass per channel, with state carried across chunks, smooths the
        // depth-scaled LFO in place.
        float& s = lfoLowpass.states[(size_t) c];
        for (int k = 0; k < n; ++k)
        {
            float& x = work.lfo[(size_t) c][(size_t) k];
            s = s + (x - s) * lfoLowpass.coefficient;
            x = s;
        }
    }
}

void ReferenceRoad::mapFrequencies (Work& work, int n)
{
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < n; ++k)
        {
            const auto i = (size_t) k;
            // The two sources are averaged and clamped to ±1, then the smoothed frequency knob is
            // added and the sum clamped to 0..1. LFO 0.6, random 0.2 and knob 0.5 give 0.9.
            float m = 0.5f * (work.lfo[(size_t) c][i] + work.rnd[(size_t) c][i]);
            m = clampTo (m, -1.0f, 1.0f);
            m = m + frequencySmoother.ramp[i];
            m = clampTo (m, 0.0f, 1.0f);
            work.frequency[(size_t) c][i] = referenceCurveValue (curves::frequency, m);
        }
}

} // namespace pelmora::oracle
