#include "PhaserEngine.h"

#include "PairPipeline.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace pelmora
{

namespace
{
    using namespace pairrun;

    // The chain runs at the smallest multiple of the base rate reaching this.
    constexpr float minimumOversampledRate = 88200.0f;

    // Stretched gains of stages 1 and 2 stop at the gain of this frequency.
    constexpr float maxStretchedFrequency = 22000.0f;

    // Anti-aliasing band edges as fractions of the base rate: 20000 and 22049 Hz at 44.1 kHz.
    constexpr float passbandFraction = 0.45351472f;
    constexpr float stopbandFraction = 0.49997732f;

    // Base samples per block of the pipeline that the filters and the kernel
    // go through: a whole number of the kernel's batches of weights. Each
    // block's passes cost a start and an end, so longer blocks cost less;
    // but a call's first upsampling and last downsampling run alone, without
    // a partner in the filter pass. A call gets four blocks where it can, of
    // 16 to 64 base samples.
    constexpr int shortestBlock = 16;
    constexpr int longestBlock = 64;
    static_assert (shortestBlock % 4 == 0, "blocks start on a batch of weights, four base samples at most");

    constexpr int blockLengthFor (int n) noexcept
    {
        int length = longestBlock;
        while (length > shortestBlock && n < 4 * length)
            length /= 2;
        return length;
    }
} // namespace

//==============================================================================
void PhaserEngine::prepare (float sampleRate, InstructionSet set)
{
    oversamplingFactor = (int) std::ceil (minimumOversampledRate / sampleRate);
    oversampledRate = (float) oversamplingFactor * sampleRate;

    const float passbandEdge = passbandFraction * sampleRate;
    const float stopbandEdge = stopbandFraction * sampleRate;
    upsampleFilter.prepare (oversampledRate, passbandEdge, stopbandEdge);
    downsampleFilter.prepare (oversampledRate, passbandEdge, stopbandEdge);

    // The smoothers give one value per base sample, not per sub-sample.
    feedbackSmoother.prepare (sampleRate);
    stretchSmoother.prepare (sampleRate);
    mixSmoother.prepare (sampleRate);
    polaritySmoother.prepare (sampleRate);

    oversampledBlock.resize ((size_t) oversamplingFactor, 0.0f);
    pairScratch.assign ((size_t) (2 * 2 * oversamplingFactor * longestBlock), 0.0);

    maxCoefficient = (maxStretchedFrequency / oversampledRate) * pi;

    instructionSet = set;
}

bool PhaserEngine::statesAreFinite() const noexcept
{
    // A sum is non-finite when any of its terms is, and costs no branches.
    float sum = 0.0f;
    for (size_t i = 0; i < maxStages; ++i)
        sum += stageStates[i] * 0.0f + stageOutputs[i] * 0.0f;
    double filterSum = 0.0;
    for (const auto* filter : {&upsampleFilter, &downsampleFilter})
        for (const auto& state : filter->states)
            filterSum += state.z1 * 0.0 + state.z2 * 0.0;
    for (const auto* smoother : {&feedbackSmoother, &stretchSmoother, &mixSmoother, &polaritySmoother})
        sum += smoother->current * 0.0f;
    return sum == 0.0f && filterSum == 0.0;
}

void PhaserEngine::restartFromRest() noexcept
{
    stageStates.fill (0.0f);
    stageOutputs.fill (0.0f);
    for (auto* filter : {&upsampleFilter, &downsampleFilter})
        std::fill (filter->states.begin(), filter->states.end(), SectionState{});
    for (auto* smoother : {&feedbackSmoother, &stretchSmoother, &mixSmoother, &polaritySmoother})
        smoother->restartIfNotFinite();
}

void PhaserEngine::process (const float* input, float* output, const float* frequencyHz, int n) noexcept
{
    // One engine in both lanes: the lanes compute the same values.
    processPair (*this, *this, input, input, output, output, frequencyHz, frequencyHz, n);
}

void PhaserEngine::processPair (PhaserEngine& left,
                                PhaserEngine& right,
                                const float* inputLeft,
                                const float* inputRight,
                                float* outputLeft,
                                float* outputRight,
                                const float* frequencyLeft,
                                const float* frequencyRight,
                                int n) noexcept
{
    advanceSmoothers (left, n);
    if (&right != &left)
        advanceSmoothers (right, n);

    if (n <= 0)
        return;

    const auto run = [n] (PhaserEngine& l, PhaserEngine& r, const float* const in[2], float* const out[2], const float* const f[2])
    {
        const auto withLanes = [&] (auto lanes)
        {
            using Lanes = decltype (lanes);
            switch (l.stageCount())
            {
                case 4:
                    runPair<4, Lanes> (l, r, in, out, f, n);
                    break;
                case 6:
                    runPair<6, Lanes> (l, r, in, out, f, n);
                    break;
                default:
                    runPair<8, Lanes> (l, r, in, out, f, n);
                    break;
            }
        };
#if PELMORA_X86
        if (std::min (l.instructionSet, r.instructionSet) >= InstructionSet::avx2)
        {
            withLanes (simd::Float8{});
            return;
        }
#endif
        withLanes (stagematrix::Halves{});
    };

    if (canShareLanes (left, right))
    {
        const float* const in[2] = {inputLeft, inputRight};
        float* const out[2] = {outputLeft, outputRight};
        const float* const f[2] = {frequencyLeft, frequencyRight};
        run (left, right, in, out, f);
        return;
    }

    const float* const inL[2] = {inputLeft, inputLeft};
    float* const outL[2] = {outputLeft, outputLeft};
    const float* const fL[2] = {frequencyLeft, frequencyLeft};
    run (left, left, inL, outL, fL);

    const float* const inR[2] = {inputRight, inputRight};
    float* const outR[2] = {outputRight, outputRight};
    const float* const fR[2] = {frequencyRight, frequencyRight};
    run (right, right, inR, outR, fR);
}

void PhaserEngine::processStages (float u, float g1, float g2, float w, float k) noexcept
{
    // The kernel's own pass for one sub-sample: this engine in both channels'
    // lanes, with weights worked out for the given gains instead of from a
    // frequency.
    const auto step = [&] (auto stages)
    {
        constexpr int N = decltype (stages)::value;
        PairSetup<N, Halves> setup (*this, *this);
        const Float4 gains12{g1, g1, g2, g2};
        const Float4 gainW = simd::splat (w);
        const Float4 feedback = simd::splat (k);
        stagematrix::makeWeights<N, Halves> (gains12, gainW, feedback, setup.drive, setup.makeup, setup.taps, setup.ahead.data(), 0);

        setup.lastInput = simd::splat (u);
        setup.lastStates = setup.s;
        setup.ahead[0].step (0, setup.lastInput, setup.s, setup.saturation);
        setup.finish (*this, *this, gains12, gainW, feedback);
    };

    switch (stageCount())
    {
        case 4:
            step (std::integral_constant<int, 4>{});
            break;
        case 6:
            step (std::integral_constant<int, 6>{});
            break;
        default:
            step (std::integral_constant<int, 8>{});
            break;
    }
}

//==============================================================================
template <int N, typename Lanes>
void PhaserEngine::runPair (PhaserEngine& left,
                            PhaserEngine& right,
                            const float* const input[2],
                            float* const output[2],
                            const float* const frequencyHz[2],
                            int n) noexcept
{
    // Blocks run as a pipeline: block b's sub-samples go through the kernel,
    // and then the downsampling filters take block b while the upsampling
    // filters take block b + 1, side by side in one pass. Every filter still
    // sees its samples in order. (Inside the kernel's pass the filters'
    // coefficients would take the registers that its feedback path and the
    // spread weights need.)
    const int blockLength = blockLengthFor (n);
    PairSetup<N, Lanes> setup (left, right);
    const InstructionSet set = std::min (left.instructionSet, right.instructionSet);
    const int factor = left.oversamplingFactor;
    const float zeroStuffGain = (float) factor;
    const int blocks = (n + blockLength - 1) / blockLength;
    const auto lengthOf = [n, blockLength] (int b)
    { return std::min (blockLength, n - b * blockLength); };
    const auto bufferOf = [&left, factor, blockLength] (int b)
    { return left.pairScratch.data() + (size_t) (b % 2) * (size_t) (2 * factor * blockLength); };

    // Block b's input, zero-stuffed, into its buffer.
    const auto stuff = [&] (int b)
    {
        double* const block = bufferOf (b);
        const int start = b * blockLength;
        if (factor == 2)
        {
            for (int i = 0; i < lengthOf (b); ++i)
            {
                block[4 * i] = (double) (zeroStuffGain * input[0][start + i]);
                block[4 * i + 1] = (double) (zeroStuffGain * input[1][start + i]);
                block[4 * i + 2] = 0.0;
                block[4 * i + 3] = 0.0;
            }
            return;
        }
        for (int i = 0; i < lengthOf (b); ++i)
            for (int j = 0; j < factor; ++j)
                for (int c = 0; c < 2; ++c)
                    block[2 * (i * factor + j) + c] = j == 0 ? (double) (zeroStuffGain * input[c][start + i]) : 0.0;
    };

    stuff (0);
    AntiAliasFilter::processPair (left.upsampleFilter, right.upsampleFilter, bufferOf (0), lengthOf (0) * factor, set);

    for (int b = 0; b < blocks; ++b)
    {
        const int up = b + 1;
        if (up < blocks)
            stuff (up);

        const int start = b * blockLength;
        const int length = lengthOf (b);
        double* const block = bufferOf (b);
        bool done = false;
#if PELMORA_X86
        if constexpr (std::is_same_v<Lanes, simd::Float8>)
        {
            if (set == InstructionSet::avx512)
            {
                if (start == 0)
                    prepareFirstWidest (setup, left, right, frequencyHz, n);
                kernelPassWidest (setup, left, right, frequencyHz, block, start, length, factor, n);
                done = true;
            }
        }
#endif
        if (! done)
        {
            if (start == 0)
                prepareFirst (setup, left, right, frequencyHz, n);
            kernelPass (setup, left, right, frequencyHz, block, start, length, factor, n);
        }

        if (up < blocks && lengthOf (up) == length)
        {
            AntiAliasFilter::processTwoPairs (left.upsampleFilter, right.upsampleFilter, bufferOf (up), left.downsampleFilter, right.downsampleFilter, block, length * factor, set);
        }
        else
        {
            if (up < blocks)
                AntiAliasFilter::processPair (left.upsampleFilter, right.upsampleFilter, bufferOf (up), lengthOf (up) * factor, set);
            AntiAliasFilter::processPair (left.downsampleFilter, right.downsampleFilter, block, length * factor, set);
        }

        // The other sub-samples only keep the downsampling filter's state running.
        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 2; ++c)
                output[c][start + i] = (float) block[2 * i * factor + c];

        if (b == blocks - 1)
            for (int j = 0; j < factor; ++j)
            {
                left.oversampledBlock[(size_t) j] = (float) block[2 * ((length - 1) * factor + j)];
                right.oversampledBlock[(size_t) j] = (float) block[2 * ((length - 1) * factor + j) + 1];
            }
    }

    setup.finish (left, right, frequencyHz, (size_t) n - 1);
}

} // namespace pelmora
