#include "BlockRoad.h"

#include <cmath>

// The serial heart of the modulation: the envelope follower and the four
// phase accumulators of the two generators, advanced together. Each carries
// its own state from sample to sample; in one loop their latencies overlap
// instead of adding up. The follower rides along in the generators' own
// advancePhases, which makes the draws at the wraps afterwards, channel by
// channel: random modulator left, right, then LFO left, right. That is the
// order in which PhaseChannel::advance, called on each channel in turn, would
// draw them, so each value of the C library's sequence goes to the same
// source as when every channel runs on its own, sample by sample.
namespace pelmora
{

namespace
{
    // The envelope's rate share adds at most this much speed to the free
    // random modulator.
    constexpr float maxEnvelopeRateHz = 20.0f;

    // v below low gives low, above high gives high, else v.
    float clampTo (float v, float low, float high) noexcept
    {
        const float atLeastLow = low > v ? low : v;
        return high < atLeastLow ? high : atLeastLow;
    }

    struct EnvelopeInputs
    {
        const float* left;
        const float* right;
        const float* sensitivity;
        const float* attack;
        const float* release;
        const float* rateShare;
        float* env;
        float* envToRate;
        float sampleStep;
        bool flip;
    };

    enum class Follower
    {
        // At rest with no input (ENV Sensitivity 0): every step leaves the
        // state at exactly 0, so the serial steps can go.
        atRest,
        // Attack and release hold one value for the chunk, so the follower
        // is a plain one-pole and the comparison, which noise makes
        // unpredictable, can go.
        oneRate,
        attackAndRelease
    };

    // rndFree: the random modulator runs free and takes the envelope's rate
    // share.
    template <Follower follower, bool rndFree>
    float runSources (const EnvelopeInputs& e, float state, PhaseChannel* const (&channels)[4], int n) noexcept
    {
        const float heldRate = e.attack[0];

        const auto followerStep = [&] (int k)
        {
            const float x = std::abs (e.left[k] + e.right[k]) * e.sensitivity[k];
            if (follower == Follower::oneRate)
                state = EnvelopeFollower::follow (state, x, heldRate, e.sampleStep);
            else if (follower == Follower::attackAndRelease)
            {
                // Both steps, and then the one the comparison picks: the
                // comparison stays off the state's path.
                const float attacked = EnvelopeFollower::follow (state, x, e.attack[k], e.sampleStep);
                const float released = EnvelopeFollower::follow (state, x, e.release[k], e.sampleStep);
                state = x >= state ? attacked : released;
            }
            const float env = e.flip ? 1.0f - state : state;
            e.env[k] = env;

            const float toRate = clampTo (env * e.rateShare[k], 0.0f, 1.0f) * maxEnvelopeRateHz;
            e.envToRate[k] = toRate;
            return toRate;
        };

        // The random modulator's two channels come first and take the share.
        advancePhases<rndFree ? 2 : 0> (channels, n, followerStep);
        return state;
    }
} // namespace

void BlockRoad::advanceSources (const BlockSettings& block, bool firstChunk, int n) noexcept
{
    // A synced source runs at the tempo's rate and, while the host plays,
    // starts the block at the song position's phase.
    if (block.rndSync)
    {
        rndGenerator.left.rateSmoother.setTarget (block.rndSyncRate);
        rndGenerator.right.rateSmoother.setTarget (block.rndSyncRate);

        if (block.playing && firstChunk)
            rndGenerator.left.phase = rndGenerator.right.phase = block.rndSyncPhase;
    }

    if (block.lfoSync)
    {
        lfoGenerator.left.rateSmoother.setTarget (block.lfoSyncRate);
        lfoGenerator.right.rateSmoother.setTarget (block.lfoSyncRate);

        if (block.playing && firstChunk)
            lfoGenerator.left.phase = lfoGenerator.right.phase = block.lfoSyncPhase;
    }

    envelope.attackSmoother.process (n);
    envelope.releaseSmoother.process (n);
    envelope.sensitivitySmoother.process (n);
    rndGenerator.advanceSmoothers (n);
    lfoGenerator.advanceSmoothers (n);

    // The follower reads the raw input sum, before the input gain.
    const EnvelopeInputs inputs{work.channels[0].data(),
                                work.channels[1].data(),
                                envelope.sensitivitySmoother.ramp.data(),
                                envelope.attackSmoother.ramp.data(),
                                envelope.releaseSmoother.ramp.data(),
                                envRateSmoother.ramp.data(),
                                work.env.data(),
                                work.envToRate.data(),
                                envelope.sampleStep,
                                block.envFlip};

    const bool oneRate = envelope.attackSmoother.rampIsConstant && envelope.releaseSmoother.rampIsConstant
                         && envelope.attackSmoother.ramp[0] == envelope.releaseSmoother.ramp[0];
    // The input guard keeps the input sum finite, so a sensitivity of 0
    // gives an input of exactly 0.
    const bool atRest = envelope.state == 0.0f && envelope.sensitivitySmoother.rampIsConstant
                        && envelope.sensitivitySmoother.ramp[0] == 0.0f;
    const bool rndFree = ! block.rndSync;
    PhaseChannel* const channels[] = {&rndGenerator.left, &rndGenerator.right, &lfoGenerator.left, &lfoGenerator.right};
    float state = envelope.state;

    if (atRest)
        state = rndFree ? runSources<Follower::atRest, true> (inputs, state, channels, n) : runSources<Follower::atRest, false> (inputs, state, channels, n);
    else if (oneRate)
        state = rndFree ? runSources<Follower::oneRate, true> (inputs, state, channels, n) : runSources<Follower::oneRate, false> (inputs, state, channels, n);
    else
        state = rndFree ? runSources<Follower::attackAndRelease, true> (inputs, state, channels, n)
                        : runSources<Follower::attackAndRelease, false> (inputs, state, channels, n);

    envelope.state = state;
    rndGenerator.offsetRightPhases (n);
    lfoGenerator.offsetRightPhases (n);
}

} // namespace pelmora
