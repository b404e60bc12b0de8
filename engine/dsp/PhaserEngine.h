#pragma once

#include "AntiAliasFilter.h"
#include "ParameterSmoother.h"
#include "StageLayouts.h"

#include <array>
#include <vector>

namespace pelmora
{

// Everything one sub-sample of the allpass chain needs that depends only on a
// base sample's gains and feedback, worked out once per base sample.
//
// A stage of gain g passes its input v and state s on as
//   output a v + b s,  next state c v + a s,
// with a = (1 - g)/(1 + g), b = -2/(1 + g), c = 2g/(1 + g): the trapezoidal
// first-order allpass. The feedback loop (last stage into stage 2) is solved in
// closed form, per stage, as if all stages had that stage's own gain; loop
// weights give k times the loop output as a dot product with (u, s1 .. sN).
struct StageCoefficients
{
    struct Stage
    {
        float a = 0.0f, b = 0.0f, c = 0.0f;
    };

    struct Loop
    {
        Stage stage;
        float feedbackFromInput = 0.0f;                   // k a^N / (1 + k a^(N-1))
        std::array<float, maxStages> feedbackFromState{}; // k b a^(N-m) / (1 + k a^(N-1)), m = 1 .. N
    };

    Stage first; // stage 1, gain g1; outside the loop
    Loop second; // stage 2, gain g2
    Loop rest;   // stages 3 .. N, gain w

    static Stage stageFor (float g) noexcept;
    static Loop loopFor (float g, float k, int stageCount) noexcept;
    static StageCoefficients make (float g1, float g2, float w, float k, int stageCount) noexcept;
};

// One channel's phaser: an oversampled chain of 4, 6 or 8 allpass stages with
// feedback and saturating states, a tap average of the heard stages and a
// crossfade, in either polarity, against the dry signal.
struct PhaserEngine
{
    float oversampledRate = 44100.0f;
    ParameterSmoother feedbackSmoother;
    ParameterSmoother stretchSmoother;
    ParameterSmoother mixSmoother;
    ParameterSmoother polaritySmoother;
    int stageMode = 2;
    int oversamplingFactor = 1;
    float maxCoefficient = 3.1415927f / 2.0f;
    TapRow defaultTapRow{0, 0, 0, 0, 0, 0, 0, 1};
    const float* tapRow = defaultTapRow.data();
    std::array<float, maxStages> stageOutputs{};
    std::array<float, maxStages> stageStates{};
    AntiAliasFilter upsampleFilter;
    AntiAliasFilter downsampleFilter;
    std::vector<float> oversampledBlock;
    float saturationBias = 0.0f;
    float saturationOffset = 0.0f;
    float saturationDrive = 1.0f;
    float saturationMakeup = 1.0f;

    PhaserEngine() = default;
    ~PhaserEngine() = default;

    // tapRow may point at the engine's own default row, so a copy would share
    // it with its original.
    PhaserEngine (const PhaserEngine&) = delete;
    PhaserEngine& operator= (const PhaserEngine&) = delete;

    // Sizes the buffers and designs both lowpasses for base rate sampleRate;
    // keeps the stage states, so the chain goes on from where it was.
    void prepare (float sampleRate);

    // n (0 .. 1024) base samples; input and output may be the same buffer.
    // frequencyHz must be positive.
    void process (const float* input, float* output, const float* frequencyHz, int n) noexcept;

    // One sub-sample of the chain at the present stageMode, for chain input u,
    // stage gains g1 (stage 1), g2 (stage 2) and w (stages 3 .. N), feedback k.
    void processStages (float u, float g1, float g2, float w, float k) noexcept;

    int stageCount() const noexcept { return stageCountForClass (stageMode); }

private:
    template <int N>
    void processBlock (const float* input, float* output, const float* frequencyHz, int n) noexcept;

    template <int N>
    void processStages (float u, const StageCoefficients& coefficients) noexcept;

    float saturate (float z) const noexcept;
};

} // namespace pelmora
