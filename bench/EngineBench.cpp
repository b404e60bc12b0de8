// Where the engine's time goes: the anti-aliasing cascades, the kernel's
// weights and steps, the saturator's tanh, and whole engine chunks for
// both channels as the road runs them (items: stereo base samples at 48 kHz).
//   pelmora_bench --benchmark_filter='AntiAlias|Kernel|Tanh|Engines'
#include "PhaserEngine.h"
#include "SimdLanes.h"
#include "StageLayouts.h"
#include "AllpassKernel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr float baseRate = 48000.0f;
constexpr int chunk = 256;

// The constants the road writes after preparing its engines.
void setRoadSaturation (pelmora::PhaserEngine& engine)
{
    engine.setSaturation (pelmora::PhaserEngine::defaultSaturation);
}

std::vector<float> noise (size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.25f, 0.25f);
    std::vector<float> v (length);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

// A sweep across the road's frequency range, one value per base sample.
std::vector<float> sweep (size_t length, float phase)
{
    std::vector<float> v (length);
    for (size_t i = 0; i < length; ++i)
    {
        const float m = 0.5f + 0.5f * std::sin (phase + 6.2831855f * (float) i / (float) length);
        v[i] = 32.653f * std::pow (19000.0f / 32.653f, m);
    }
    return v;
}

// The two engines of the road at a layout and settings; stretchMoving keeps
// the stretch smoother gliding so the per-sample exponentials stay in the path.
struct Pair
{
    std::array<pelmora::PhaserEngine, 2> engines;
    pelmora::TapTable taps{};
    pelmora::StageClassTable classes{};
    std::array<std::vector<float>, 2> input{noise (chunk, 1), noise (chunk, 2)};
    std::array<std::vector<float>, 2> frequency{sweep (chunk, 0.0f), sweep (chunk, 1.5f)};
    std::array<std::vector<float>, 2> output{std::vector<float> (chunk), std::vector<float> (chunk)};

    Pair (int layout, float feedback, float stretch)
    {
        pelmora::fillStageLayoutTables (classes, taps);
        for (auto& e : engines)
        {
            e.feedbackSmoother.setTarget (feedback);
            e.stretchSmoother.setTarget (stretch);
            e.mixSmoother.setTarget (0.5f);
            e.polaritySmoother.setTarget (1.0f);
            e.prepare (baseRate);
            setRoadSaturation (e);
            e.stageMode = classes[(size_t) layout];
            e.tapRow = taps[(size_t) layout].data();
        }
    }
};

// The layouts of the road's default ("6 :2 + 4") and heavy ("8 :2 + 4 + 6 + 8") settings.
constexpr int defaultLayout = 3;
constexpr int heavyLayout = 15;

// One channel's cascade a sample at a time through processSample (the pair
// code with the filter in both lanes, one sample per call).
void BM_AntiAliasFilterOneChannel (benchmark::State& state)
{
    pelmora::AntiAliasFilter filter;
    filter.prepare (2.0f * baseRate, 0.45351472f * baseRate, 0.49997732f * baseRate);
    const auto in = noise (2 * chunk, 3);
    double sum = 0.0;
    for (auto _ : state)
    {
        for (float x : in)
            sum += filter.processSample ((double) x);
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) in.size());
    state.SetLabel ("per sub-sample, one channel");
}
BENCHMARK (BM_AntiAliasFilterOneChannel);

// Both channels' cascades over a block, as the engine runs them; arg 1 lets
// the six-section cascade use AVX2 where there is one.
void BM_AntiAliasFilterPair (benchmark::State& state)
{
    pelmora::AntiAliasFilter left, right;
    for (auto* f : {&left, &right})
        f->prepare (2.0f * baseRate, 0.45351472f * baseRate, 0.49997732f * baseRate);
    const auto set = state.range (0) != 0 ? std::min (pelmora::hostInstructionSet(), pelmora::InstructionSet::avx2) : pelmora::InstructionSet::portable;
    const auto in = noise (2 * 32, 3);
    std::vector<double> block (in.size());
    for (auto _ : state)
    {
        std::copy (in.begin(), in.end(), block.begin());
        pelmora::AntiAliasFilter::processPair (left, right, block.data(), 32, set);
        benchmark::DoNotOptimize (block.data());
    }
    state.SetItemsProcessed (state.iterations() * 32);
    state.SetLabel ("per sub-sample, both channels");
}
BENCHMARK (BM_AntiAliasFilterPair)->Arg (0)->Arg (1);

// One base sample's kernel weights for both channels, in stage-pair form.
void BM_KernelCoefficients (benchmark::State& state)
{
    std::vector<float> gains (1024);
    for (size_t i = 0; i < gains.size(); ++i)
        gains[i] = 0.001f + 0.0005f * (float) (i % 500);
    std::array<pelmora::stagematrix::Weights<8, pelmora::stagematrix::Halves>, 8> out;
    const pelmora::stagematrix::StagePairs<8, pelmora::simd::Float4> taps{pelmora::simd::Float4{0, 0, 0.25f, 0.25f}, pelmora::simd::Float4{0, 0, 0.25f, 0.25f}, pelmora::simd::Float4{0, 0, 0.25f, 0.25f}, pelmora::simd::Float4{0, 0, 0.25f, 0.25f}};
    for (auto _ : state)
    {
        for (size_t i = 0; i < 256; ++i)
        {
            const pelmora::simd::Float4 g12{gains[i], gains[i + 1], gains[i + 2], gains[i + 3]};
            const pelmora::simd::Float4 w{gains[i + 4], gains[i + 5], gains[i + 4], gains[i + 5]};
            pelmora::stagematrix::makeWeights<8, pelmora::stagematrix::Halves> (g12, w, pelmora::simd::splat (0.9f), pelmora::simd::splat (pelmora::PhaserEngine::defaultSaturation.drive), pelmora::simd::splat (pelmora::PhaserEngine::defaultSaturation.makeup), taps, out.data(), i & 15);
        }
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * 256);
    state.SetLabel ("per base sample, both channels, eight stages");
}
BENCHMARK (BM_KernelCoefficients);

// The single sub-sample entry point: coefficients and one kernel step.
void BM_KernelStep (benchmark::State& state)
{
    Pair pair (state.range (0) == 8 ? heavyLayout : (state.range (0) == 6 ? defaultLayout : 0), 0.9f, 0.25f);
    auto& e = pair.engines[0];
    const auto in = noise (2 * chunk, 4);
    for (auto _ : state)
    {
        for (float u : in)
            e.processStages (u, 0.05f, 0.2f, 0.1f, 0.9f);
        benchmark::DoNotOptimize (e.stageStates);
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) in.size());
    state.SetLabel ("per sub-sample, coefficients included");
}
BENCHMARK (BM_KernelStep)->Arg (4)->Arg (6)->Arg (8);

void BM_StdTanh (benchmark::State& state)
{
    auto in = noise (1024, 5);
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (float x : in)
            sum += std::tanh (4.0f * x);
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) in.size());
}
BENCHMARK (BM_StdTanh);

void BM_TanhLanes (benchmark::State& state)
{
    auto in = noise (1024, 5);
    pelmora::simd::Float4 sum{};
    for (auto _ : state)
    {
        for (size_t i = 0; i < in.size(); i += 4)
            sum = sum + pelmora::simd::tanhLanes (4.0f * pelmora::simd::Float4{in[i], in[i + 1], in[i + 2], in[i + 3]});
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) in.size());
}
BENCHMARK (BM_TanhLanes);

// Both engines over one chunk as the road runs them; items are stereo base
// samples. Wide: AVX2 where the processor has it, else the 4-lane code.
enum class Run
{
    wide,
    avx2Only,
    fourLanes,
    oneByOne
};

void runEngines (benchmark::State& state, int layout, float feedback, float stretch, bool stretchMoving, Run run)
{
    Pair pair (layout, feedback, stretch);
    const auto host = pelmora::hostInstructionSet();
    const auto set = run == Run::wide ? host : (run == Run::avx2Only ? std::min (host, pelmora::InstructionSet::avx2) : pelmora::InstructionSet::portable);
    for (auto& e : pair.engines)
        e.instructionSet = set;

    bool up = false;
    for (auto _ : state)
    {
        if (stretchMoving)
        {
            up = ! up;
            for (auto& e : pair.engines)
                e.stretchSmoother.setTarget (up ? stretch + 0.1f : stretch);
        }
        if (run == Run::oneByOne)
            for (size_t c = 0; c < 2; ++c)
                pair.engines[c].process (pair.input[c].data(), pair.output[c].data(), pair.frequency[c].data(), chunk);
        else
            pelmora::PhaserEngine::processPair (pair.engines[0], pair.engines[1], pair.input[0].data(), pair.input[1].data(), pair.output[0].data(), pair.output[1].data(), pair.frequency[0].data(), pair.frequency[1].data(), chunk);
        benchmark::DoNotOptimize (pair.output[0].data());
        benchmark::DoNotOptimize (pair.output[1].data());
    }
    state.SetItemsProcessed (state.iterations() * chunk);
}

void BM_EnginesDefault (benchmark::State& state) { runEngines (state, defaultLayout, 0.0f, 0.0f, false, Run::wide); }
void BM_EnginesHeavy (benchmark::State& state) { runEngines (state, heavyLayout, 0.9f, 1.0f, false, Run::wide); }
void BM_EnginesHeavyAvx2Only (benchmark::State& state) { runEngines (state, heavyLayout, 0.9f, 1.0f, false, Run::avx2Only); }
void BM_EnginesHeavyFourLanes (benchmark::State& state) { runEngines (state, heavyLayout, 0.9f, 1.0f, false, Run::fourLanes); }
void BM_EnginesHeavyOneByOne (benchmark::State& state) { runEngines (state, heavyLayout, 0.9f, 1.0f, false, Run::oneByOne); }
void BM_EnginesHeavyStretchMoving (benchmark::State& state) { runEngines (state, heavyLayout, 0.9f, 1.0f, true, Run::wide); }
BENCHMARK (BM_EnginesDefault);
BENCHMARK (BM_EnginesHeavy);
BENCHMARK (BM_EnginesHeavyAvx2Only);
BENCHMARK (BM_EnginesHeavyFourLanes);
BENCHMARK (BM_EnginesHeavyOneByOne);
BENCHMARK (BM_EnginesHeavyStretchMoving);

} // namespace
