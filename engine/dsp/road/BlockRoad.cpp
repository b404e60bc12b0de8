#include "BlockRoad.h"

#include "SimdLanes.h"

#include <algorithm>
#include <cmath>

namespace pelmora
{

namespace
{
    // The whole road runs at no less than this rate.
    constexpr float minimumProcessingRate = 44100.0f;

    // Angular cut-offs (2 pi f) of the road's one-pole filters.
    constexpr float meterOmega = 125.66371f;      // 20 Hz
    constexpr float dcBlockerOmega = 50.265484f;  // 8 Hz
    constexpr float lfoLowpassOmega = 1256.6371f; // 200 Hz

    // No host runs faster; above it the road refuses the rate.
    constexpr float maximumHostRate = 768000.0f;

    // An input sample beyond this (120 dB over full scale) is no audio but
    // a broken buffer, and it is taken as silence like a NaN or an infinity:
    // let through, its sums and squares would overflow the road's states.
    constexpr float maximumInput = 1.0e6f;

    float guardedInput (float x) noexcept
    {
        return std::abs (x) <= maximumInput ? x : 0.0f;
    }
} // namespace

BlockRoad::BlockRoad()
    : controlSmoothers{&lfoShapeSmoother,
                       &envDepthSmoother,
                       &envRateSmoother,
                       &lfoDepthSmoother,
                       &rndDepthSmoother,
                       &frequencySmoother,
                       &inputLevelSmoother,
                       &outputLevelSmoother}
{
    fillStageLayoutTables (stageClassTable, tapTable);
}

int BlockRoad::processingRateFactorFor (double hostRate) noexcept
{
    const float rate = (float) hostRate;
    if (! (rate > 0.0f && rate <= maximumHostRate))
        return 0;

    const float ratio = minimumProcessingRate / rate;
    if (! (ratio <= (float) maxProcessingRateFactor))
        return 0;

    return (int) std::ceil (ratio);
}

bool BlockRoad::prepare (double hostRate, InstructionSet set)
{
    const int factor = processingRateFactorFor (hostRate);
    if (factor == 0)
    {
        ready = false;
        return false;
    }

    processingRateFactor = factor;
    instructionSet = set;
    const float rate = (float) factor * (float) hostRate;

    for (auto* smoother : controlSmoothers)
        smoother->prepare (rate);

    envelope.prepare (rate);
    lfoGenerator.prepare (rate);
    lfoLowpass.rate = rate;
    rndGenerator.prepare (rate);
    rndLowpass.prepare (rate);
    phaserEngines[0].prepare (rate, set);
    phaserEngines[1].prepare (rate, set);

    dcBlocker.rate = rate;
    for (auto& follower : meterFollowers)
    {
        follower.rate = rate;
        follower.coefficient = onePoleCoefficient (meterOmega, rate);
    }

    rndLowpass.gainSmoother.setTarget (0.0f);
    rndLowpass.filterType = biquadLowpass;

    for (auto& engine : phaserEngines)
        engine.setSaturation (PhaserEngine::defaultSaturation);

    dcBlocker.coefficient = onePoleCoefficient (dcBlockerOmega, rate);
    lfoLowpass.coefficient = onePoleCoefficient (lfoLowpassOmega, lfoLowpass.rate);

    ready = true;
    return true;
}

void BlockRoad::restartAudioFromRest() noexcept
{
    for (auto& engine : phaserEngines)
        engine.restartFromRest();
    dcBlocker.states = {};
}

int BlockRoad::latencySamples() const noexcept
{
    const bool oversampled = phaserEngines[0].oversamplingFactor != 1 || phaserEngines[1].oversamplingFactor != 1;
    if (! oversampled)
        return 0;

    // The oversampling delays the road by 4 processing-rate samples. Back at
    // the host rate only the first of each group of F is kept, so a host
    // sample comes out ceil(4 / F) samples later.
    constexpr int processingRateDelay = 4;
    return (processingRateDelay + processingRateFactor - 1) / processingRateFactor;
}

void BlockRoad::process (const ParameterValues& values,
                         const HostTransport& transport,
                         float* const* channels,
                         int numChannels,
                         int numSamples,
                         MeterValues& meterValues) noexcept
{
    numChannels = std::clamp (numChannels, 0, 2);

    if (! ready)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            std::fill (channels[ch], channels[ch] + std::max (numSamples, 0), 0.0f);
        return;
    }

    const auto block = beginBlock (values, transport);

    // Lane passes may read past a chunk's end; what they find there is
    // silence, or the chunk before's.
    for (auto& buffer : work.channels)
        buffer.fill (0.0f);

    const int factor = processingRateFactor;
    const int hostChunk = maxChunk / factor;
    auto& left = work.channels[0];
    auto& right = work.channels[1];

    for (int pos = 0, chunk = 0; pos < numSamples; pos += chunk)
    {
        chunk = std::min (numSamples - pos, hostChunk);
        const int n = chunk * factor;

        for (auto* smoother : controlSmoothers)
            smoother->process (n);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* input = channels[ch] + pos;
            auto& buffer = work.channels[(size_t) ch];

            if (factor == 1)
            {
                for (int i = 0; i < chunk; ++i)
                    buffer[(size_t) i] = guardedInput (input[i]);
            }
            else
            {
                for (int i = 0; i < chunk; ++i)
                    std::fill_n (buffer.begin() + i * factor, factor, guardedInput (input[i]));
            }
        }

        // A chain without input (mono) runs on silence, not on what it
        // put out in the chunk before.
        for (int ch = numChannels; ch < 2; ++ch)
            std::fill_n (work.channels[(size_t) ch].begin(), n, 0.0f);

        runModulation (block, pos == 0, n);
        mapFrequencies (n);

        // The engines share every setting, so they run side by side in lanes.
        PhaserEngine::processPair (phaserEngines[0], phaserEngines[1], left.data(), right.data(), left.data(), right.data(), work.frequency[0].data(), work.frequency[1].data(), n);

        const float sumOfSquares = restartNonFiniteStates (n, finishChunk (n));

        // Back to the host rate by keeping the first of each group.
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* output = channels[ch] + pos;
            const auto& buffer = work.channels[(size_t) ch];
            if (factor == 1)
                std::copy_n (buffer.begin(), chunk, output);
            else
                for (int i = 0; i < chunk; ++i)
                    output[i] = buffer[(size_t) (i * factor)];
        }

        updateMeters (n, sumOfSquares, meterValues);
    }
}

float BlockRoad::finishChunk (int n) noexcept
{
    // The DC blocker's and the meter followers' serial filters are
    // independent, so one loop overlaps their latencies; the two channels of
    // the one and the four sources of the other run side by side in lanes.
    using simd::Float4;
    auto& left = work.channels[0];
    auto& right = work.channels[1];
    const auto& gain = outputLevelSmoother.ramp;
    const float dcCoefficient = dcBlocker.coefficient;
    Float4 dc{dcBlocker.states[0], dcBlocker.states[1], 0.0f, 0.0f};

    const Float4 meterCoefficient{meterFollowers[0].coefficient, meterFollowers[1].coefficient, meterFollowers[2].coefficient, meterFollowers[3].coefficient};
    Float4 meters{meterFollowers[0].state, meterFollowers[1].state, meterFollowers[2].state, meterFollowers[3].state};
    auto& sources = work.meterSources;
    float sumOfSquares = 0.0f;

    for (int k = 0; k < n; ++k)
    {
        const auto i = (size_t) k;
        const Float4 y = DcBlocker::step (dc, Float4{left[i], right[i], 0.0f, 0.0f}, dcCoefficient);
        left[i] = y[0] * gain[i];
        right[i] = y[1] * gain[i];

        const Float4 x{sources[0][i], sources[1][i], sources[2][i], sources[3][i]};
        const Float4 followed = MeterFollower::step (meters, x, meterCoefficient);
        sources[0][i] = followed[0];
        sources[1][i] = followed[1];
        sources[2][i] = followed[2];
        sources[3][i] = followed[3];

        // The level meter's RMS is taken of the followed input sum.
        sumOfSquares += followed[3] * followed[3];
    }

    dcBlocker.states = {dc[0], dc[1]};
    for (size_t m = 0; m < 4; ++m)
        meterFollowers[m].state = meters[(int) m];

    return sumOfSquares;
}

float BlockRoad::restartNonFiniteStates (int n, float sumOfSquares) noexcept
{
    // Only absurd input gets here (a host's rates, tempos and samples are
    // screened before they reach a state), so the check is one sum per
    // record: finite values times 0 add up to exactly 0.
    const auto notFinite = [] (auto... values) { return ((values * 0.0f) + ... + 0.0f) != 0.0f; };

    // Every sample of a chunk's output passes through the DC blocker's
    // states, so they carry anything the engines or the levels overflowed.
    const bool audioFailed = notFinite (dcBlocker.states[0], dcBlocker.states[1])
                             || ! phaserEngines[0].statesAreFinite() || ! phaserEngines[1].statesAreFinite();
    if (audioFailed)
    {
        for (auto& engine : phaserEngines)
            if (! engine.statesAreFinite())
                engine.restartFromRest();
        dcBlocker.states = {};
        for (auto& buffer : work.channels)
            std::fill_n (buffer.begin(), n, 0.0f);
    }

    for (size_t m = 0; m < meterFollowers.size(); ++m)
    {
        if (notFinite (meterFollowers[m].state))
        {
            meterFollowers[m].state = 0.0f;
            std::fill_n (work.meterSources[m].begin(), n, 0.0f);
        }
    }
    if (notFinite (sumOfSquares))
        sumOfSquares = 0.0f;

    if (notFinite (envelope.state))
        envelope.state = 0.0f;
    if (notFinite (lfoLowpass.states[0], lfoLowpass.states[1]))
        lfoLowpass.states = {};
    if (notFinite (rndLowpass.states[0], rndLowpass.states[1], rndLowpass.states[2], rndLowpass.states[3]))
        rndLowpass.states = {};
    lfoGenerator.restartIfNotFinite();
    rndGenerator.restartIfNotFinite();

    for (auto* smoother : controlSmoothers)
        smoother->restartIfNotFinite();
    for (auto* smoother : {&envelope.attackSmoother, &envelope.releaseSmoother, &envelope.sensitivitySmoother,
                           &rndLowpass.cutoffSmoother, &rndLowpass.resonanceSmoother, &rndLowpass.gainSmoother})
        smoother->restartIfNotFinite();

    return sumOfSquares;
}

void BlockRoad::updateMeters (int n, float sumOfSquares, MeterValues& meterValues) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;
    meterValues[0].store ((work.meterSources[0][0] + 1.0f) * 0.5f, relaxed);
    meterValues[1].store ((work.meterSources[1][0] + 1.0f) * 0.5f, relaxed);
    meterValues[2].store (work.meterSources[2][0], relaxed);
    meterValues[3].store (20.0f * std::sqrt (sumOfSquares / (float) n), relaxed);
}

} // namespace pelmora
