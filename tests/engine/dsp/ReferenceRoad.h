#pragma once

// The block road written the plain way: one sample, one channel and one step
// at a time, in the order the formulas give, with every smoother writing its
// whole ramp and the random lowpass designed anew for every sample. The
// oracle that the road's fused loops and vector lanes are measured against.
// Test-only, and slow on purpose.
#include "ReferencePhaserEngine.h"
#include "RoadInputs.h"
#include "StageLayouts.h"

#include <array>
#include <cstdint>

namespace pelmora::oracle
{

// A one-pole glide towards a block-rate target, written out sample by sample.
struct ReferenceSmoother
{
    static constexpr int capacity = 1024;

    float sampleRate = 44100.0f;
    float cutoffHz = 5.0f;
    float coefficient = 0.0f;
    float target = 0.0f;
    float current = 0.0f;
    bool active = false;
    std::array<float, capacity> ramp{};

    ReferenceSmoother() = default;
    explicit ReferenceSmoother (float cutoff)
        : cutoffHz (cutoff)
    {
    }

    void prepare (float rate);
    void setTarget (float value);
    void process (int n);
};

struct ReferencePhaseChannel
{
    float phaseStep = 1.0f / 44100.0f;
    ReferenceSmoother rateSmoother;
    float phase = 0.0f;
    std::array<float, ReferenceSmoother::capacity> phaseBuffer{};
    float heldValue = 0.0f;
    std::array<float, ReferenceSmoother::capacity> valueBuffer{};

    // Advances the rate smoother by n, then accumulates n phases, drawing a
    // held value at every wrap. extraRateHz, when given, is added to each
    // smoothed rate.
    void run (int n, const float* extraRateHz);
};

struct ReferencePhaseGenerator
{
    ReferencePhaseChannel left;
    ReferencePhaseChannel right;
    ReferenceSmoother widthSmoother;

    void prepare (float rate);

    // Width, left (all its draws), right (all its draws), then the width
    // offset into the right phases only.
    void advance (int n, const float* extraRateHz = nullptr);
};

namespace referenceShape
{
    constexpr int triangle = 1;
    constexpr int held = 5;
} // namespace referenceShape

// Shape 1 (triangle of the phase) or 5 (held values), then the stereo spread
// when both are 5.
void renderReferenceWaveforms (const ReferencePhaseGenerator& generator, float* const out[2], int shape, int n);

// Linear interpolation between the curve's points, index clamped to 0 .. 100.
float referenceCurveValue (const std::array<float, 101>& curve, float v);

struct ReferenceRoad
{
    static constexpr int maxChunk = ReferenceSmoother::capacity;

    ReferenceSmoother lfoShapeSmoother;
    ReferenceSmoother envDepthSmoother;
    ReferenceSmoother envRateSmoother;
    ReferenceSmoother lfoDepthSmoother;
    ReferenceSmoother rndDepthSmoother;
    ReferenceSmoother frequencySmoother;
    ReferenceSmoother inputLevelSmoother;
    ReferenceSmoother outputLevelSmoother;
    std::array<ReferenceSmoother*, 8> controlSmoothers;

    struct Envelope
    {
        float sampleStep = 1.0f / 44100.0f;
        float state = 0.0f;
        ReferenceSmoother attackSmoother;
        ReferenceSmoother releaseSmoother;
        ReferenceSmoother sensitivitySmoother;
    } envelope;

    ReferencePhaseGenerator lfoGenerator;

    struct OnePole
    {
        float rate = 44100.0f;
        float coefficient = 0.0f;
        std::array<float, 2> states{};
    };
    OnePole lfoLowpass;

    ReferencePhaseGenerator rndGenerator;

    struct RandomLowpass
    {
        double samplePeriod = (double) (1.0f / 44100.0f);
        std::uint32_t filterType = 0;
        ReferenceSmoother cutoffSmoother{1.0f};
        ReferenceSmoother resonanceSmoother;
        ReferenceSmoother gainSmoother;
        std::array<double, 4> states{}; // z1, z2 left, then right
    } rndLowpass;

    std::array<ReferencePhaserEngine, 2> phaserEngines;
    OnePole dcBlocker;
    std::array<float, 4> meterValues{};

    struct MeterFollower
    {
        float rate = 44100.0f;
        float coefficient = 0.0f;
        float state = 0.0f;
    };
    std::array<MeterFollower, 4> meterFollowers;

    StageClassTable stageClassTable{};
    TapTable tapTable{};
    int processingRateFactor = 1;
    float lastTempo = 0.0f;

    ReferenceRoad();
    ReferenceRoad (const ReferenceRoad&) = delete;
    ReferenceRoad& operator= (const ReferenceRoad&) = delete;

    void prepare (double hostRate);

    // numChannels (1 or 2) in and out, in place.
    void process (const ParameterValues& values, const HostTransport& transport, float* const* channels, int numChannels, int numSamples);

    // Fourteen arrays of one chunk, cleared at the start of every block.
    struct Work
    {
        using Buffer = std::array<float, maxChunk>;
        std::array<Buffer, 2> channels{};
        std::array<Buffer, 2> lfo{};
        std::array<Buffer, 2> rnd{};
        Buffer env{};
        Buffer envToRate{};
        std::array<Buffer, 4> meterSources{};
        Buffer drive{};
        Buffer depth{};
        // Not among the fourteen: the engines' frequencies of the chunk.
        std::array<Buffer, 2> frequency{};
    };

    struct Block
    {
        float lfoSyncRate = 0.0f;
        float rndSyncRate = 0.0f;
        float lfoSyncPhase = 0.0f;
        float rndSyncPhase = 0.0f;
        bool playing = false;
        bool lfoSync = false;
        bool rndSync = false;
        bool envFlip = false;
        float rndSpeed = 0.0f;
        int rndShape = referenceShape::held;
    };

private:
    Block beginBlock (const ParameterValues& values, const HostTransport& transport);
    void runEnvelope (Work& work, const Block& block, int n);
    void runRandomModulator (Work& work, const Block& block, bool firstChunk, int n);
    void runLfo (Work& work, const Block& block, bool firstChunk, int n);
    void mapFrequencies (Work& work, int n);
    void updateMeters (Work& work, int n);
};

} // namespace pelmora::oracle
