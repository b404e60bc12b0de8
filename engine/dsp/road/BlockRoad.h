#pragma once

#include "Modulation.h"
#include "ParameterSmoother.h"
#include "PhaseGenerator.h"
#include "PhaserEngine.h"
#include "RoadInputs.h"
#include "RoadLanes.h"
#include "StageLayouts.h"

#include <array>
#include <cstdint>

namespace pelmora
{

// Cycles per quarter note of the 17 tempo divisions, "8" .. "1/16t", in the
// order of their names (tempoDivisionNames, engine/Parameters.cpp). The
// thirds are stored to six decimals: the synced rates are built on these values.
inline constexpr std::array<float, 17> syncDivisionCycles{
    0.03125f, 0.0625f, 0.125f, 0.25f, 0.333333f, 0.375f, 0.5f, 0.666667f, 0.75f, 1.0f, 1.333333f, 1.5f, 2.0f, 2.666667f, 3.0f, 4.0f, 6.0f};

// The whole audio road of one instance: modulation, levels, the two phaser
// engines, DC removal and metering, run block by block in chunks of at most
// 1024 samples at the processing rate (a whole multiple of the host rate that
// reaches 44.1 kHz). Plain record, no JUCE: the processor only feeds it.
struct BlockRoad
{
    static constexpr int maxChunk = ParameterSmoother::maxRampLength;
    static constexpr int maxProcessingRateFactor = maxChunk;

    ParameterSmoother lfoShapeSmoother;
    ParameterSmoother envDepthSmoother;
    ParameterSmoother envRateSmoother;
    ParameterSmoother lfoDepthSmoother;
    ParameterSmoother rndDepthSmoother;
    ParameterSmoother frequencySmoother;
    ParameterSmoother inputLevelSmoother;
    ParameterSmoother outputLevelSmoother;
    std::array<ParameterSmoother*, 8> controlSmoothers;

    EnvelopeFollower envelope;
    StereoPhaseGenerator lfoGenerator;
    LfoLowpass lfoLowpass;
    StereoPhaseGenerator rndGenerator;
    RandomLowpass rndLowpass;
    alignas (64) std::array<PhaserEngine, 2> phaserEngines;
    DcBlocker dcBlocker;
    std::array<MeterFollower, 4> meterFollowers;
    StageClassTable stageClassTable{};
    TapTable tapTable{};
    int processingRateFactor = 1;
    float lastTempo = 0.0f;

    // False until a supported rate has been prepared: until then, and after a
    // preparation for a rate the road cannot run at, blocks come out silent.
    bool ready = false;

    // The vector instructions the road's and the engines' lanes run, as
    // prepare was given them.
    InstructionSet instructionSet = InstructionSet::portable;

    BlockRoad();
    BlockRoad (const BlockRoad&) = delete;
    BlockRoad& operator= (const BlockRoad&) = delete;

    // The processing-rate factor for a host rate, or 0 when the rate is not
    // one the road can run at (not positive, not finite, or so low that one
    // host sample would need more than a whole chunk).
    static int processingRateFactorFor (double hostRate) noexcept;

    // Returns false, and leaves the road silent, for an unsupported rate.
    // The lanes run the given instruction set (the processor's widest, unless
    // a test or benchmark asks for a narrower one).
    bool prepare (double hostRate, InstructionSet set = hostInstructionSet());

    // The road's delay in host samples: 4 at 44.1 and 48 kHz, less below
    // them, where the road runs at a multiple of the host rate, and 0 once
    // the engines no longer oversample.
    int latencySamples() const noexcept;

    // Puts the engines' and the DC blocker's states back at rest, so a road
    // that sat idle does not play what it held from before. The modulators,
    // smoothers and meters carry on from where they were.
    void restartAudioFromRest() noexcept;

    // Processes numSamples samples of numChannels (0..2) channels in place.
    void process (const ParameterValues& values,
                  const HostTransport& transport,
                  float* const* channels,
                  int numChannels,
                  int numSamples,
                  MeterValues& meterValues) noexcept;

    // Work arrays of one chunk; members rather than locals so the audio
    // thread's stack stays small. After a block they hold what its last chunk
    // left: the processed channels, the two sources after their depths, the
    // frequencies in Hz, and the meter sources after their followers.
    struct WorkArrays
    {
        // Each buffer is a cache line longer than a chunk. Whole-page
        // buffers would all start at the same offset within a page, and a
        // pass that reads some of them while writing others would then
        // stall on the processor's false store-to-load matches.
        using Buffer = std::array<float, maxChunk + 16>;
        std::array<Buffer, 2> channels;
        std::array<Buffer, 2> lfo;
        std::array<Buffer, 2> rnd;
        std::array<Buffer, 2> frequency;
        Buffer env;
        Buffer envToRate;
        std::array<Buffer, 4> meterSources;
        Buffer depth;
    };

private:
    // Lets the tests read the work arrays.
    friend struct RoadProbe;

    struct BlockSettings
    {
        float lfoSyncRate = 0.0f;
        float rndSyncRate = 0.0f;
        float lfoSyncPhase = 0.0f;
        float rndSyncPhase = 0.0f;
        bool playing = false;
        bool lfoSync = false;
        bool rndSync = false;
        bool envFlip = false;
        bool rndStopped = false;
        int rndShape = waveformShape::heldRandom;
    };

    // Cache-line aligned, so the lane passes' loads split no lines.
    alignas (64) WorkArrays work{};

    BlockSettings beginBlock (const ParameterValues& values, const HostTransport& transport) noexcept;
    void runModulation (const BlockSettings& block, bool firstChunk, int n) noexcept;
    // The envelope and both generators' phases and held values.
    void advanceSources (const BlockSettings& block, bool firstChunk, int n) noexcept;
    // The random waveform, from the advanced generator; its lowpass runs in
    // mapFrequencies.
    void runRandomModulator (const BlockSettings& block, int n) noexcept;
    // The LFO's shaper, from the advanced generator.
    void runLfo (int n) noexcept;
    // Depths, LFO lowpass, frequency mapping, input level and the meter
    // sources: lane passes around one serial loop of the two lowpasses.
    void mapFrequencies (int n) noexcept;
    roadlanes::MappingBuffers mappingBuffers() noexcept;
    // DC removal, output level and the meter followers in one pass; returns
    // the sum of squares of the followed level.
    float finishChunk (int n) noexcept;
    void updateMeters (int n, float sumOfSquares, MeterValues& meterValues) noexcept;
    // Restarts from rest whatever state of the chunk turned out not finite,
    // and silences what that state fed in this chunk. Returns the sum of
    // squares of the level meter, 0 when its follower restarted.
    float restartNonFiniteStates (int n, float sumOfSquares) noexcept;
};

} // namespace pelmora
