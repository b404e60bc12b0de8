#pragma once

#include "AntiAliasFilter.h"
#include "InstructionSet.h"
#include "ParameterSmoother.h"
#include "StageLayouts.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace pelmora
{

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

    // The saturation every stage runs in the road: a gentle tanh, (tanh
    // (drive z + bias) - offset) makeup, whose offset is tanh of the bias
    // and whose makeup undoes the drive, so that 0 maps to 0 with slope
    // 0.9999. The road's prepare writes it; a newly built engine saturates
    // with plain tanh until then. tanh is not constexpr, so the offset is
    // written out: it must be the float tanh of the bias exactly, or a stage
    // at rest in silence no longer puts out exactly 0 (silentSaturatorInput);
    // a test of the constants holds it there.
    struct Saturation
    {
        float bias, offset, drive, makeup;
    };
    static constexpr Saturation defaultSaturation{0.01f, 0.0099996664f, 0.3f, 3.3333333f};

    void setSaturation (const Saturation& s) noexcept
    {
        saturationBias = s.bias;
        saturationOffset = s.offset;
        saturationDrive = s.drive;
        saturationMakeup = s.makeup;
    }

    // The saturator input at which a stage rests in silence: the bias, when
    // the offset is tanh of it (the stage's output there is then exactly 0),
    // otherwise NaN, which no input equals.
    float silentSaturatorInput() const noexcept
    {
        const bool restsAtZero = (float) std::tanh ((double) saturationBias) == saturationOffset;
        return restsAtZero ? saturationBias : std::numeric_limits<float>::quiet_NaN();
    }

    // The vector instructions the filters and the kernel run, from
    // prepare. AVX2 runs the six-section filters, the kernel's weights and
    // its chains in 8-lane vectors, with the same filter results as the
    // portable 4-lane code; the kernel fuses its multiply-adds, which the
    // portable code does only on arm64, so on x86 the two differ by
    // single-precision rounding. AVX-512 gives the same results as AVX2,
    // working out four base samples' weights at once rather than two and
    // running six-section upsampling and downsampling filters side by side.
    InstructionSet instructionSet = InstructionSet::portable;

    PhaserEngine() = default;
    ~PhaserEngine() = default;

    // tapRow may point at the engine's own default row, so a copy would share
    // it with its original.
    PhaserEngine (const PhaserEngine&) = delete;
    PhaserEngine& operator= (const PhaserEngine&) = delete;

    // Sizes the buffers and designs both lowpasses for base rate sampleRate;
    // keeps the stage states, so the chain goes on from where it was.
    void prepare (float sampleRate, InstructionSet set = hostInstructionSet());

    // n (0 .. 1024) base samples; input and output may be the same buffer.
    // frequencyHz must be positive.
    void process (const float* input, float* output, const float* frequencyHz, int n) noexcept;

    // The two channels' engines over n base samples each, side by side in
    // vector lanes. No lane's arithmetic reads another channel's, so each
    // channel comes out bit for bit as its engine would alone, in both lanes
    // (which is what process does). Engines that differ in oversampling,
    // filter length or stage count run one after the other, each alone in
    // both lanes.
    static void processPair (PhaserEngine& left,
                             PhaserEngine& right,
                             const float* inputLeft,
                             const float* inputRight,
                             float* outputLeft,
                             float* outputRight,
                             const float* frequencyLeft,
                             const float* frequencyRight,
                             int n) noexcept;

    // One sub-sample of the chain at the present stageMode, for chain input u,
    // stage gains g1 (stage 1), g2 (stage 2) and w (stages 3 .. N), feedback k.
    void processStages (float u, float g1, float g2, float w, float k) noexcept;

    int stageCount() const noexcept { return stageCountForClass (stageMode); }

    // Whether every state the chain carries from call to call is finite.
    bool statesAreFinite() const noexcept;

    // Clears the stage states and both filters' delay values: the chain
    // starts again from silence, with its settings as they are.
    void restartFromRest() noexcept;

private:
    // Both channels' sub-samples, interleaved, through the filters and the
    // kernel: two blocks of up to 64 base samples in flight, sized by prepare.
    std::vector<double> pairScratch;

    template <int N, typename Lanes>
    static void runPair (PhaserEngine& left,
                         PhaserEngine& right,
                         const float* const input[2],
                         float* const output[2],
                         const float* const frequencyHz[2],
                         int n) noexcept;
};

} // namespace pelmora
