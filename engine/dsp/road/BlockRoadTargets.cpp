#include "BlockRoad.h"

#include "ResponseCurves.h"

#include <cmath>
#include <limits>

// Once per block: the parameter values become smoother targets and the
// engines' stage layout, and the play head becomes synced rates and phases.
namespace pelmora
{

namespace
{
    // Beats per minute to beats per second: 1/60 in single precision, the factor the synced rates use.
    constexpr float perMinute = 0.016666668f;

    bool isOn (float value) noexcept { return value >= 0.5f; }

    // Both choice lists, the stage layouts and the tempo divisions, are as
    // long as each other: this is the last index of either.
    constexpr int lastChoice = numStageLayouts - 1;
    static_assert (syncDivisionCycles.size() == (std::size_t) numStageLayouts, "one clamp serves both choice lists");

    // Choice values are indices; truncated toward zero and kept inside the
    // list, so even a corrupt value cannot reach past a table.
    int choiceIndex (float value) noexcept
    {
        if (! (value > 0.0f))
            return 0;
        return value >= (float) lastChoice ? lastChoice : (int) value;
    }

    // fmod(fmod(p, 1) + 1, 1): in 0..1 also for a negative song position.
    float wrapPhase (float p) noexcept
    {
        return std::fmod (std::fmod (p, 1.0f) + 1.0f, 1.0f);
    }

    // What the road takes of a play head: a tempo only when it is above 0,
    // and a tempo or position only when single precision can hold it.
    bool fitsFloat (double value) noexcept
    {
        return std::abs (value) <= (double) std::numeric_limits<float>::max();
    }
    bool usableTempo (const HostTransport& transport) noexcept
    {
        return transport.hasTempo && transport.bpm > 0.0 && fitsFloat (transport.bpm);
    }
    bool usablePosition (const HostTransport& transport) noexcept
    {
        return transport.hasPpqPosition && fitsFloat (transport.ppqPosition);
    }
} // namespace

BlockRoad::BlockSettings BlockRoad::beginBlock (const ParameterValues& values, const HostTransport& transport) noexcept
{
    const float lfoRate = lookupCurve (curves::lfoSpeed, values.lfoSpeed);
    lfoGenerator.left.rateSmoother.setTarget (lfoRate);
    lfoGenerator.right.rateSmoother.setTarget (lfoRate);
    lfoGenerator.widthSmoother.setTarget (values.lfoWidth * 0.5f);
    lfoShapeSmoother.setTarget (lookupCurve (curves::lfoShape, values.lfoShape));

    const float rndRate = lookupCurve (curves::rndSpeed, values.rndSpeed);
    rndGenerator.left.rateSmoother.setTarget (rndRate);
    rndGenerator.right.rateSmoother.setTarget (rndRate);
    rndGenerator.widthSmoother.setTarget (values.rndWidth * 0.5f);

    envDepthSmoother.setTarget (values.rndEnvTo);
    envRateSmoother.setTarget (1.0f - values.rndEnvTo);
    rndLowpass.cutoffSmoother.setTarget (lookupCurve (curves::rndShape, values.rndShape));
    rndLowpass.resonanceSmoother.setTarget (isOn (values.rndBounce) ? 2.0f : 0.707f);

    // Attack and release share one rate: the follower is a plain one-pole.
    const float envRate = 1.0f / (lookupCurve (curves::envSpeed, values.envSpeed) + 0.00001f);
    envelope.attackSmoother.setTarget (envRate);
    envelope.releaseSmoother.setTarget (envRate);
    envelope.sensitivitySmoother.setTarget (values.envSensitivity * 8.0f);

    const auto depths = weightDepths (values.modLfo, values.modRnd);
    lfoDepthSmoother.setTarget (depths.lfo);
    rndDepthSmoother.setTarget (depths.rnd);
    frequencySmoother.setTarget (values.mainFrequency);

    const float mix = lookupCurve (curves::polarimix, values.tonePolarimix);
    const float polarity = values.tonePolarimix > 0.5f ? 1.0f : -1.0f;
    const int stages = choiceIndex (values.toneStages);

    for (auto& engine : phaserEngines)
    {
        engine.feedbackSmoother.setTarget (2.0f * values.mainFeedback - 1.0f);
        engine.stretchSmoother.setTarget (2.0f * values.toneStretch);
        engine.polaritySmoother.setTarget (polarity);
        engine.mixSmoother.setTarget (mix);
        engine.stageMode = stageClassTable[(size_t) stages];

        const float* row = tapTable[(size_t) stages].data();
        if (engine.tapRow != row)
            engine.tapRow = row;
    }

    inputLevelSmoother.setTarget (lookupCurve (curves::level, values.inputLevel));
    outputLevelSmoother.setTarget (lookupCurve (curves::level, values.outputLevel));

    const float lfoCycles = syncDivisionCycles[(size_t) choiceIndex (values.lfoSyncSpeed)];
    const float rndCycles = syncDivisionCycles[(size_t) choiceIndex (values.rndSyncSpeed)];

    BlockSettings block;
    float bpm = 0.0f;
    float lfoRawPhase = 0.0f;
    float rndRawPhase = 0.0f;

    if (transport.hasPlayHead && ! transport.hasPosition)
    {
        bpm = lastTempo;
    }
    else if (transport.hasPlayHead)
    {
        bpm = usableTempo (transport) ? (float) transport.bpm : 0.0f;
        lastTempo = bpm;
        block.playing = transport.isPlaying;

        if (block.playing)
        {
            const double ppq = usablePosition (transport) ? transport.ppqPosition : 0.0;
            lfoRawPhase = (float) (ppq * (double) lfoCycles);
            rndRawPhase = (float) (ppq * (double) rndCycles);
        }
    }

    // A tempo or position near the top of the float range can still
    // overflow once multiplied by the cycles per quarter note: such a rate
    // is 0, as without a tempo, and such a phase starts at 0.
    const auto finiteOrZero = [] (float v) { return std::isfinite (v) ? v : 0.0f; };
    block.lfoSyncRate = finiteOrZero (bpm * lfoCycles * perMinute);
    block.rndSyncRate = finiteOrZero (bpm * rndCycles * perMinute);

    if (block.playing)
    {
        block.lfoSyncPhase = wrapPhase (finiteOrZero (lfoRawPhase));
        block.rndSyncPhase = wrapPhase (finiteOrZero (rndRawPhase));
    }

    block.lfoSync = isOn (values.lfoSync);
    block.rndSync = isOn (values.rndSync);
    block.envFlip = isOn (values.envFlip);
    block.rndStopped = ! (values.rndSpeed >= 0.01f);
    block.rndShape = isOn (values.rndWave) ? waveformShape::triangle : waveformShape::heldRandom;
    return block;
}

} // namespace pelmora
