#pragma once

#include "AntiAliasFilter.h"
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

    // The saturator input at which a stage rests in silence: the bias, when
    // the offset is tanh of it (the stage's output there is then exactly 0),
    // otherwise NaN, which no input equals.
    float silentSaturatorInput() const noexcept
    {
        const bool restsAtZero = (float) std::tanh ((double) saturationBias) == saturationOffset;
        return restsAtZero ? saturationBias : std::numeric_limits<float>::quiet_NaN();
    }

    // Set by prepare when the processor runs AVX2 and FMA: the six-section
    // filters, the kernel's weights and its chains then go through wider
    // vectors. The filters give the same results as in the 4-lane code they
    // otherwise use; the kernel fuses its multiply-adds, which the 4-lane
    // code does only on arm64, so on x86 the two differ by single-precision
    // rounding. Clearing it forces the 4-lane code.
    bool useWideLanes = false;

    // Set by prepare when the processor also runs AVX-512: the AVX2 code then
    // works out four base samples' kernel weights at once, with the same
    // results. Clearing it keeps the AVX2 code to two.
    bool useWidestLanes = false;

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

    // The two channels' engines over n base samples each, side by side in
    // vector lanes. Each channel comes out bit for bit as its own process()
    // would give it; engines that differ in oversampling, filter length or
    // stage count simply run one after the other.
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
