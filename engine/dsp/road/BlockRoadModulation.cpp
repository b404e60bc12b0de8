#include "BlockRoad.h"

#include "RoadLanes.h"

#include <algorithm>
#include <cmath>

// The three modulation sources of one chunk and their sum into per-sample
// frequencies. The envelope drives the random modulator's speed and depth;
// only the LFO and the random modulator reach the frequency.
namespace pelmora
{

void BlockRoad::runModulation (const BlockSettings& block, bool firstChunk, int n) noexcept
{
    advanceSources (block, firstChunk, n);
    runRandomModulator (block, n);
    runLfo (n);
}

void BlockRoad::runRandomModulator (const BlockSettings& block, int n) noexcept
{
    const auto& generator = rndGenerator;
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

    // The lowpass, the depth, the meter copy and the depth product follow
    // in mapFrequencies.
}

void BlockRoad::runLfo (int n) noexcept
{
    // The shaper's scale only moves while the LFO Shape knob glides.
    const auto& drive = lfoShapeSmoother.ramp;
    const bool driveHolds = lfoShapeSmoother.rampIsConstant;
    const float peakWhileHeld = std::tanh (drive[0]);
    roadlanes::shapeLfo (lfoGenerator.left.phaseBuffer.data(), drive.data(), driveHolds, peakWhileHeld, work.lfo[0].data(), n, instructionSet);
    roadlanes::shapeLfo (lfoGenerator.right.phaseBuffer.data(), drive.data(), driveHolds, peakWhileHeld, work.lfo[1].data(), n, instructionSet);

    // The depth, the meter copy and the 200 Hz lowpass follow in mapFrequencies.
}

roadlanes::MappingBuffers BlockRoad::mappingBuffers() noexcept
{
    roadlanes::MappingBuffers b;
    b.inputGain = inputLevelSmoother.ramp.data();
    b.lfoDepth = lfoDepthSmoother.ramp.data();
    b.env = work.env.data();
    b.envDepth = envDepthSmoother.ramp.data();
    b.rndDepth = rndDepthSmoother.ramp.data();
    b.centre = frequencySmoother.ramp.data();
    for (size_t c = 0; c < 2; ++c)
    {
        b.channels[c] = work.channels[c].data();
        b.lfo[c] = work.lfo[c].data();
        b.rnd[c] = work.rnd[c].data();
        b.frequency[c] = work.frequency[c].data();
    }
    b.depth = work.depth.data();
    b.lfoMeter = work.meterSources[0].data();
    b.rndMeter = work.meterSources[1].data();
    b.envMeter = work.meterSources[2].data();
    b.levelMeter = work.meterSources[3].data();
    return b;
}

void BlockRoad::mapFrequencies (int n) noexcept
{
    // What is left between the sources and the engines: the random
    // modulator's lowpass, the depths, the LFO's 200 Hz lowpass, the
    // mapping, the input level and the meter sources. Only the two lowpasses
    // carry state from sample to sample, so they share one serial loop,
    // where their latencies overlap; the rest runs in vector lanes before
    // and after it.
    const auto buffers = mappingBuffers();
    roadlanes::applyLevelsAndDepth (buffers, n, instructionSet);

    auto& lfoLeft = work.lfo[0];
    auto& lfoRight = work.lfo[1];
    const float lfoCoefficient = lfoLowpass.coefficient;
    float lfoStateLeft = lfoLowpass.states[0];
    float lfoStateRight = lfoLowpass.states[1];

    rndLowpass.process (work.rnd[0].data(), work.rnd[1].data(), n, [&] (int k) PELMORA_LAMBDA_INLINE
    {
        const auto i = (size_t) k;
        lfoLeft[i] = LfoLowpass::step (lfoStateLeft, lfoLeft[i], lfoCoefficient);
        lfoRight[i] = LfoLowpass::step (lfoStateRight, lfoRight[i], lfoCoefficient);
    });

    lfoLowpass.states = {lfoStateLeft, lfoStateRight};
    roadlanes::mapToFrequencies (buffers, n, instructionSet);
}

} // namespace pelmora
