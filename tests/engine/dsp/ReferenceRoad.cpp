// The plain road's preparation, its block prologue (targets, play head,
// synced rates and phases), the chunk loop and the meters.
#include "ReferenceRoad.h"

#include "BiquadDesigner.h"
#include "PhaserEngine.h"
#include "ResponseCurves.h"

#include <algorithm>
#include <cmath>

namespace pelmora::oracle
{

namespace
{
    float clampTo (float v, float low, float high) { return std::min (std::max (v, low), high); }

    // 1 - exp (-omega / rate), kept inside 0 .. 1.
    float onePoleStep (float omega, float rate) { return clampTo (1.0f - std::exp (-omega / rate), 0.0f, 1.0f); }

    // Switch parameters count as on from 0.5 upward.
    bool isOn (float value) { return value >= 0.5f; }

    // Choice parameters are truncated, so 2.9 selects index 2.
    int choiceIndex (float value) { return (int) value; }

    // Cycles per quarter note of the tempo divisions "8" .. "1/16t".
    constexpr float divisionCycles[17] = {0.03125f, 0.0625f, 0.125f, 0.25f, 0.333333f, 0.375f, 0.5f, 0.666667f, 0.75f, 1.0f, 1.333333f, 1.5f, 2.0f, 2.666667f, 3.0f, 4.0f, 6.0f};
} // namespace

//==============================================================================
ReferenceRoad::ReferenceRoad()
    : controlSmoothers{&lfoShapeSmoother, &envDepthSmoother, &envRateSmoother, &lfoDepthSmoother, &rndDepthSmoother, &frequencySmoother, &inputLevelSmoother, &outputLevelSmoother}
{
    // These targets are set before prepare, so the smoothers' prepare snaps to them with no glide.
    rndLowpass.cutoffSmoother.setTarget (100.0f);
    rndLowpass.resonanceSmoother.setTarget (0.707f);

    // Copies each layout's stage class and tap row; beginBlock indexes both by the stages choice.
    for (size_t i = 0; i < stageLayouts::table.size(); ++i)
    {
        stageClassTable[i] = stageLayouts::table[i].stageClass;
        tapTable[i] = stageLayouts::table[i].taps;
    }
}

void ReferenceRoad::prepare (double hostRate)
{
    const float sr = (float) hostRate;
    // All modulation and phaser work runs at an integer multiple of the host rate that reaches
    // 44100. 48000 gives factor 1; 32000 gives factor 2 and a rate of 64000.
    processingRateFactor = (int) std::ceil (44100.0f / sr);
    const float rate = (float) processingRateFactor * sr;

    for (auto* smoother : controlSmoothers)
        smoother->prepare (rate);

    envelope.sampleStep = 1.0f / rate;
    envelope.state = 0.0f;
    envelope.attackSmoother.prepare (rate);
    envelope.releaseSmoother.prepare (rate);
    envelope.sensitivitySmoother.prepare (rate);

    lfoGenerator.prepare (rate);
    lfoLowpass.rate = rate;
    rndGenerator.prepare (rate);

    rndLowpass.samplePeriod = (double) (1.0f / rate);
    // Clears both channels' filter states, so a re-prepare starts the random lowpass from rest.
    rndLowpass.states = {};
    rndLowpass.cutoffSmoother.prepare (rate);
    rndLowpass.resonanceSmoother.prepare (rate);
    rndLowpass.gainSmoother.prepare (rate);

    // The engines are prepared at the processing rate and oversample further by their own factor.
    phaserEngines[0].prepare (rate);
    phaserEngines[1].prepare (rate);

    dcBlocker.rate = rate;
    for (auto& follower : meterFollowers)
    {
        follower.rate = rate;
        // The meter followers, DC blocker and LFO lowpass all use the one-pole step for a fixed
        // angular frequency at the processing rate.
        follower.coefficient = onePoleStep (125.66371f, rate);
    }

    // This target is set after prepare, so a nonzero earlier target glides to 0 rather than
    // snapping.
    rndLowpass.gainSmoother.setTarget (0.0f);
    rndLowpass.filterType = biquadLowpass;

    // The shipped engine's saturation, written into the plain engines.
    constexpr auto saturation = PhaserEngine::defaultSaturation;
    // Saturation is written after the engines' prepare and is read on every sub-sample's state
    // update.
    for (auto& engine : phaserEngines)
    {
        engine.saturationBias = saturation.bias;
        engine.saturationOffset = saturation.offset;
        engine.saturationDrive = saturation.drive;
        engine.saturationMakeup = saturation.makeup;
    }

    dcBlocker.coefficient = onePoleStep (50.265484f, rate);
    lfoLowpass.coefficient = onePoleStep (1256.6371f, lfoLowpass.rate);
}

ReferenceRoad::Block ReferenceRoad::beginBlock (const ParameterValues& v, const HostTransport& transport)
{
    // Free-running rates and every target are set each block. runLfo and runRandomModulator may
    // later overwrite the rate targets with synced ones.
    const float lfoRate = referenceCurveValue (curves::lfoSpeed, v.lfoSpeed);
    lfoGenerator.left.rateSmoother.setTarget (lfoRate);
    lfoGenerator.right.rateSmoother.setTarget (lfoRate);
    // Width targets are half the parameter; renderReferenceWaveforms doubles the random one back
    // for its held mix.
    lfoGenerator.widthSmoother.setTarget (v.lfoWidth * 0.5f);
    lfoShapeSmoother.setTarget (referenceCurveValue (curves::lfoShape, v.lfoShape));

    const float rndRate = referenceCurveValue (curves::rndSpeed, v.rndSpeed);
    rndGenerator.left.rateSmoother.setTarget (rndRate);
    rndGenerator.right.rateSmoother.setTarget (rndRate);
    rndGenerator.widthSmoother.setTarget (v.rndWidth * 0.5f);

    envDepthSmoother.setTarget (v.rndEnvTo);
    envRateSmoother.setTarget (1.0f - v.rndEnvTo);
    rndLowpass.cutoffSmoother.setTarget (referenceCurveValue (curves::rndShape, v.rndShape));
    rndLowpass.resonanceSmoother.setTarget (isOn (v.rndBounce) ? 2.0f : 0.707f);

    const float timeConstant = referenceCurveValue (curves::envSpeed, v.envSpeed);
    // Attack and release get the same rate, the inverse of the curve's time constant; the small
    // addend keeps a zero time constant finite.
    envelope.attackSmoother.setTarget (1.0f / (timeConstant + 0.00001f));
    envelope.releaseSmoother.setTarget (1.0f / (timeConstant + 0.00001f));
    envelope.sensitivitySmoother.setTarget (v.envSensitivity * 8.0f);

    const float l = referenceCurveValue (curves::depth, v.modLfo);
    const float m = referenceCurveValue (curves::depth, v.modRnd);
    // Each depth is weighted by its share of the sum. l 0.5 and m 0.5 give 0.25 each; l 1 and m 0
    // give 1 and 0.
    lfoDepthSmoother.setTarget (l * (l / (l + m)));
    rndDepthSmoother.setTarget (m * (m / (l + m)));
    frequencySmoother.setTarget (v.mainFrequency);

    const int stages = choiceIndex (v.toneStages);
    for (auto& engine : phaserEngines)
    {
        // Feedback maps 0..1 to -1..1 and stretch to 0..2; polarity turns positive above a
        // polarimix of 0.5.
        engine.feedbackSmoother.setTarget (2.0f * v.mainFeedback - 1.0f);
        engine.stretchSmoother.setTarget (2.0f * v.toneStretch);
        engine.polaritySmoother.setTarget (v.tonePolarimix > 0.5f ? 1.0f : -1.0f);
        engine.mixSmoother.setTarget (referenceCurveValue (curves::polarimix, v.tonePolarimix));
        engine.stageMode = stageClassTable[(size_t) stages];
        engine.tapRow = tapTable[(size_t) stages].data();
    }

    inputLevelSmoother.setTarget (referenceCurveValue (curves::level, v.inputLevel));
    outputLevelSmoother.setTarget (referenceCurveValue (curves::level, v.outputLevel));

    const float cyclesL = divisionCycles[choiceIndex (v.lfoSyncSpeed)];
    const float cyclesR = divisionCycles[choiceIndex (v.rndSyncSpeed)];

    Block block;
    float bpm = 0.0f;
    float rawL = 0.0f, rawR = 0.0f;

    // Without a play head the tempo is 0 and the synced rates stop. Without a position the last
    // tempo is reused and play state is not read. Only with a position are tempo, play state and
    // ppq taken.
    if (! transport.hasPlayHead)
    {
        bpm = 0.0f;
    }
    else if (! transport.hasPosition)
    {
        bpm = lastTempo;
    }
    else
    {
        bpm = transport.hasTempo ? (float) transport.bpm : 0.0f;
        lastTempo = bpm;
        block.playing = transport.isPlaying;

        if (block.playing)
        {
            const double ppq = transport.hasPpqPosition ? transport.ppqPosition : 0.0;
            rawL = (float) (ppq * (double) cyclesL);
            rawR = (float) (ppq * (double) cyclesR);
        }
    }

    // Beats per minute over 60, times cycles per quarter note, gives cycles per second: 120 bpm
    // with 0.5 cycles gives 1.
    block.lfoSyncRate = bpm * cyclesL * 0.016666668f;
    block.rndSyncRate = bpm * cyclesR * 0.016666668f;

    if (block.playing)
    {
        // The double fmod wraps negative positions into 0..1: -0.25 stays -0.25 after the first
        // fmod, then becomes 0.75.
        block.lfoSyncPhase = std::fmod (std::fmod (rawL, 1.0f) + 1.0f, 1.0f);
        block.rndSyncPhase = std::fmod (std::fmod (rawR, 1.0f) + 1.0f, 1.0f);
    }

    block.lfoSync = isOn (v.lfoSync);
    block.rndSync = isOn (v.rndSync);
    block.envFlip = isOn (v.envFlip);
    block.rndSpeed = v.rndSpeed;
    block.rndShape = isOn (v.rndWave) ? referenceShape::triangle : referenceShape::held;
    return block;
}

void ReferenceRoad::process (const ParameterValues& values, const HostTransport& transport, float* const* channels, int numChannels, int numSamples)
{
    // The block is built before the empty check, so even an empty block updates targets and the
    // stored tempo.
    const Block block = beginBlock (values, transport);

    Work work;
    if (numSamples <= 0)
        return;

    const int factor = processingRateFactor;

    for (int pos = 0; pos < numSamples;)
    {
        // Each chunk covers at most maxChunk/factor host samples, so its n = chunk·factor
        // processing samples fit the work buffers.
        const int chunk = std::min (numSamples - pos, maxChunk / factor);
        const int n = chunk * factor;
        const bool firstChunk = pos == 0;

        // Control smoothers advance once per chunk by the processing count, before any stage reads
        // their ramps.
        for (auto* smoother : controlSmoothers)
            smoother->process (n);

        // Upsampling repeats each host sample factor times.
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < chunk; ++i)
                for (int j = 0; j < factor; ++j)
                    work.channels[(size_t) ch][(size_t) (i * factor + j)] = channels[ch][pos + i];

        // A chain without an input channel runs on silence in every chunk.
        for (int ch = numChannels; ch < 2; ++ch)
            for (int k = 0; k < n; ++k)
                work.channels[(size_t) ch][(size_t) k] = 0.0f;

        // Order matters: the envelope feeds the random rate and depth, both sources feed
        // mapFrequencies, and the engines read the frequencies.
        runEnvelope (work, block, n);
        runRandomModulator (work, block, firstChunk, n);
        runLfo (work, block, firstChunk, n);
        mapFrequencies (work, n);

        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < n; ++k)
                work.channels[(size_t) c][(size_t) k] = work.channels[(size_t) c][(size_t) k] * inputLevelSmoother.ramp[(size_t) k];

        for (int k = 0; k < n; ++k)
            work.meterSources[3][(size_t) k] = work.channels[0][(size_t) k] + work.channels[1][(size_t) k];

        for (int c = 0; c < 2; ++c)
        {
            float* buffer = work.channels[(size_t) c].data();
            phaserEngines[(size_t) c].process (buffer, buffer, work.frequency[(size_t) c].data(), n);
        }

        // Subtracting a one-pole lowpass of the signal removes its slow part, giving a DC-blocking
        // highpass whose state persists across chunks.
        for (int c = 0; c < 2; ++c)
        {
            float& s = dcBlocker.states[(size_t) c];
            for (int k = 0; k < n; ++k)
            {
                float& x = work.channels[(size_t) c][(size_t) k];
                s = s + (x - s) * dcBlocker.coefficient;
                x = x - s;
            }
        }

        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < n; ++k)
                work.channels[(size_t) c][(size_t) k] = work.channels[(size_t) c][(size_t) k] * outputLevelSmoother.ramp[(size_t) k];

        // Downsampling keeps the first of each factor processing samples, and only the host's own
        // channels are written back.
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < chunk; ++i)
                channels[ch][pos + i] = work.channels[(size_t) ch][(size_t) (i * factor)];

        // Meters are recomputed per chunk, so meterValues describe the block's last chunk.
        updateMeters (work, n);
        pos = pos + chunk;
    }
}

void ReferenceRoad::updateMeters (Work& work, int n)
{
    // Each of the four sources is smoothed in place by its own follower, whose state carries
    // across chunks.
    for (size_t m = 0; m < 4; ++m)
    {
        auto& follower = meterFollowers[m];
        for (int k = 0; k < n; ++k)
        {
            float& x = work.meterSources[m][(size_t) k];
            follower.state = follower.state + (x - follower.state) * follower.coefficient;
            x = follower.state;
        }
    }

    // The LFO and random meters take the first smoothed sample and map -1..1 to 0..1.
    meterValues[0] = (work.meterSources[0][0] + 1.0f) * 0.5f;
    meterValues[1] = (work.meterSources[1][0] + 1.0f) * 0.5f;
    meterValues[2] = work.meterSources[2][0];

    float sumOfSquares = 0.0f;
    for (int k = 0; k < n; ++k)
        sumOfSquares = sumOfSquares + work.meterSources[3][(size_t) k] * work.meterSources[3][(size_t) k];
    // 20 times the RMS of the smoothed input sum over the chunk's n samples.
    meterValues[3] = 20.0f * std::sqrt (sumOfSquares / (float) n);
}

} // namespace pelmora::oracle
