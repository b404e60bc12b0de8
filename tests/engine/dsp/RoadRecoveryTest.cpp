/*
 * Each case in the first test builds a harness and lets its upset function drive the road through
 * something absurd. A second harness, built fresh with the same rate and values, then runs beside
 * it on the same noise under a steady 120 bpm transport. The first test checks the recovered road
 * block by block: its outputs and meters must stay finite, its LFO phase must keep moving and its
 * random held value must change. Its level in the second half must also come within a factor of
 * two of the fresh road's. The second test calls the phase step directly with rates far beyond the
 * sample rate.
 */
#include "RoadTestSupport.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

// Absurd input from a host (layout switches, samples at the top of the float
// range, rates and tempos no host uses) must not leave the road stuck: it
// gives silence or carries on, and once usable input returns the road sounds
// and moves as a fresh one does.
namespace
{
using roadtest::Harness;
using roadtest::noise;

// Root mean square in double precision; an empty vector gives 0 rather than dividing by zero.
double rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return x.empty() ? 0.0 : std::sqrt (sum / (double) x.size());
}

bool allFinite (const std::vector<float>& x)
{
    for (float v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}

// The test is written negated so that a NaN phase, for which every comparison is false, counts as
// out of range.
bool phasesInRange (const pelmora::BlockRoad& road)
{
    for (const auto* generator : {&road.lfoGenerator, &road.rndGenerator})
        for (const auto* channel : {&generator->left, &generator->right})
            if (! (channel->phase >= 0.0f && channel->phase <= 1.0f))
                return false;
    return true;
}

// Positional braces, so the values land in HostTransport's members in their declared order: bpm
// fourth, ppq position last.
pelmora::HostTransport playingAt (double bpm, double ppq)
{
    return {true, true, true, bpm, true, true, ppq};
}

struct Case
{
    std::string label;
    double rate;
    int blockSize;
    // Sets the harness up and runs the absurd part.
    std::function<void (Harness&)> upset;
};

// The right channel's seed is offset by 7 so the two channels differ. The block is processed in
// place, and callers read the output back from h.left and h.right.
void feedStereo (Harness& h, int blockSize, unsigned seed)
{
    const auto l = noise ((size_t) blockSize, seed);
    const auto r = noise ((size_t) blockSize, seed + 7);
    h.left = l;
    h.right = r;
    h.processBuffers (2);
}

TEST (RoadRecovery, AbsurdInputLeavesNoStateStuck)
{
    // Twenty stereo blocks build up state, then the host hands over the left channel only, with
    // the right zeroed. The size falls back to 512 only when the harness has no buffer yet.
    const auto mono = [] (int blocks)
    {
        return [blocks] (Harness& h)
        {
            h.values.inputLevel = 1.0f;
            h.values.outputLevel = 1.0f;
            // The cases loop assigns blockSize to left before calling upset, so this is normally
            // the case's block size.
            const int size = (int) h.left.size() > 0 ? (int) h.left.size() : 512;
            for (int b = 0; b < 20; ++b)
                feedStereo (h, size, 10u + (unsigned) b);
            for (int b = 0; b < blocks; ++b)
            {
                h.left = noise ((size_t) size, 50u + (unsigned) b);
                h.right.assign ((size_t) size, 0.0f);
                h.processBuffers (1);
                ASSERT_TRUE (allFinite (h.left)) << "mono block " << b;
                for (const auto& m : h.meters)
                    ASSERT_TRUE (std::isfinite (m.load())) << "mono block " << b;
            }
        };
    };

    const auto loudInput = [] (Harness& h)
    {
        h.values.envSensitivity = 1.0f;
        // The right channel gets the opposite sign, and envSensitivity at 1 makes the envelope
        // follow these peaks fully.
        for (float peak : {2.0e38f, -2.0e38f, std::numeric_limits<float>::max(), 1.0e38f, 1.0e7f})
        {
            h.left.assign (h.left.size(), peak);
            h.right.assign (h.right.size(), -peak);
            h.processBuffers (2);
            ASSERT_TRUE (allFinite (h.left)) << peak;
            ASSERT_TRUE (allFinite (h.right)) << peak;
        }
    };

    const auto absurdRate = [] (Harness& h)
    {
        h.values.mainFeedback = 0.0f;
        for (double rate : {1.0e10, 1.0e12, 768001.0})
        {
            // Each refused prepare must return false, and the block processed after it must come
            // out exactly silent (RMS 0.0). A usable rate must then be accepted again.
            EXPECT_FALSE (h.road->prepare (rate)) << rate;
            feedStereo (h, 512, 3u);
            EXPECT_EQ (rms (h.left), 0.0) << "a refused rate gives silence " << rate;
        }
        ASSERT_TRUE (h.road->prepare (48000.0));
    };

    const auto syncedAt = [] (double bpm, double ppq)
    {
        return [bpm, ppq] (Harness& h)
        {
            h.values.lfoSync = 1.0f;
            h.values.rndSync = 1.0f;
            h.values.lfoSyncSpeed = 16.0f;
            h.values.rndSyncSpeed = 16.0f;
            h.transport = playingAt (bpm, ppq);
            for (int b = 0; b < 40; ++b)
            {
                feedStereo (h, 512, 20u + (unsigned) b);
                ASSERT_TRUE (allFinite (h.left)) << "block " << b;
                ASSERT_TRUE (phasesInRange (*h.road)) << "block " << b;
            }
        };
    };

    // Whatever got a state there, every record of the road restarts.
    const auto poisonedStates = [] (Harness& h)
    {
        for (int b = 0; b < 20; ++b)
            feedStereo (h, 512, 30u + (unsigned) b);

        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        auto& road = *h.road;
        road.phaserEngines[0].stageStates[1] = nan;
        road.phaserEngines[1].downsampleFilter.states[0].z1 = (double) inf;
        road.envelope.state = nan;
        road.lfoLowpass.states[1] = inf;
        road.rndLowpass.states[2] = (double) nan;
        road.dcBlocker.states[0] = nan;
        road.meterFollowers[3].state = inf;
        road.lfoGenerator.right.phase = nan;
        road.rndGenerator.left.heldValue = nan;
        road.frequencySmoother.current = nan;
        road.rndGenerator.left.rateSmoother.current = inf;

        // Only one block is given after the poisoning, and its output must already be finite.
        feedStereo (h, 512, 60u);
        ASSERT_TRUE (allFinite (h.left) && allFinite (h.right)) << "the block that finds them";
    };

    const Case cases[] = {
        {"every kind of state not finite", 48000.0, 512, poisonedStates},
        {"stereo, then mono at 16 kHz in blocks of 512", 16000.0, 512, mono (200)},
        {"stereo, then mono at 48 kHz in blocks of 2048", 48000.0, 2048, mono (120)},
        {"input at the top of the float range", 48000.0, 512, loudInput},
        {"rates no host uses, then 48 kHz", 48000.0, 512, absurdRate},
        {"tempo 1e39 with the position 1e39", 48000.0, 512, syncedAt (1.0e39, 1.0e39)},
        {"tempo 1e38", 48000.0, 512, syncedAt (1.0e38, 0.0)},
        {"tempo 3e38: the synced rate overflows", 48000.0, 512, syncedAt (3.0e38, 0.0)},
        {"tempo -60", 48000.0, 512, syncedAt (-60.0, 2.0)},
        {"position 3e38: its phase overflows", 48000.0, 512, syncedAt (120.0, 3.0e38)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);

        Harness upset (c.rate);
        upset.left.assign ((size_t) c.blockSize, 0.0f);
        upset.right.assign ((size_t) c.blockSize, 0.0f);
        c.upset (upset);
        // An ASSERT inside the upset lambda only leaves the lambda, so a fatal failure is checked
        // here to stop the whole test.
        if (HasFatalFailure())
            return;

        // A fresh road with the same settings, as the measure of what usable
        // input should give.
        Harness fresh (c.rate);
        fresh.values = upset.values;

        // Usable input again: a playing transport at 120 bpm, both channels.
        const auto steady = playingAt (120.0, 0.0);
        upset.transport = fresh.transport = steady;

        std::vector<float> upsetOut, freshOut;
        // About 1.5 seconds of blocks, plus one. For example, 48 kHz in blocks of 512 gives (int)
        // 140.6 + 1 = 141 blocks, and 16 kHz in blocks of 512 gives 46 + 1 = 47.
        const int blocks = (int) (1.5 * c.rate / c.blockSize) + 1;
        float lastLfoPhase = upset.road->lfoGenerator.left.phase;
        int lfoMoves = 0;
        float lastHeld = upset.road->rndGenerator.left.heldValue;
        int rndDraws = 0;

        for (int b = 0; b < blocks; ++b)
        {
            // At 120 bpm the song moves two quarter notes per second, so the position is the
            // block's start time in seconds times 2.
            upset.transport.ppqPosition = fresh.transport.ppqPosition = b * c.blockSize / c.rate * 2.0;
            feedStereo (upset, c.blockSize, 100u + (unsigned) b);
            feedStereo (fresh, c.blockSize, 100u + (unsigned) b);

            ASSERT_TRUE (allFinite (upset.left) && allFinite (upset.right)) << "block " << b;
            for (const auto& m : upset.meters)
                ASSERT_TRUE (std::isfinite (m.load())) << "block " << b;

            // This counts the blocks in which the left LFO phase changed. Requiring blocks - 1
            // leaves room for one block where it does not.
            lfoMoves += upset.road->lfoGenerator.left.phase != lastLfoPhase ? 1 : 0;
            lastLfoPhase = upset.road->lfoGenerator.left.phase;
            rndDraws += upset.road->rndGenerator.left.heldValue != lastHeld ? 1 : 0;
            lastHeld = upset.road->rndGenerator.left.heldValue;

            // Only the second half of the blocks is compared, so any transient left from the upset
            // falls outside the level measure.
            if (b >= blocks / 2)
            {
                upsetOut.insert (upsetOut.end(), upset.left.begin(), upset.left.end());
                freshOut.insert (freshOut.end(), fresh.left.begin(), fresh.left.end());
            }
        }

        EXPECT_GE (lfoMoves, blocks - 1) << "the LFO moves again";
        EXPECT_GE (rndDraws, 1) << "the random modulator draws again";

        // About the level a fresh road gives: the two sweep differently (the
        // random modulator's draws differ), so within 6 dB.
        const double ratio = rms (upsetOut) / rms (freshOut);
        EXPECT_GT (ratio, 0.5) << rms (upsetOut) << " against " << rms (freshOut);
        EXPECT_LT (ratio, 2.0) << rms (upsetOut) << " against " << rms (freshOut);
        std::printf ("%-50s level against a fresh road %+.2f dB\n", c.label.c_str(), 20.0 * std::log10 (ratio));
    }
}

TEST (RoadRecovery, ATooFastPhaseStaysWithinOneCycle)
{
    // One sample of a rate far above the sample rate: the phase keeps its
    // fraction and the channel owes exactly one draw.
    for (float rate : {1.0e5f, 3.5e9f, 1.0e37f, std::numeric_limits<float>::max()})
    {
        float phase = 0.25f;
        // A true return means the channel owes a draw. The phase must land inside [0, 1] even for
        // a rate of float max over one sample.
        EXPECT_TRUE (pelmora::PhaseChannel::nextPhase (phase, rate, 1.0f / 48000.0f)) << rate;
        EXPECT_GE (phase, 0.0f) << rate;
        EXPECT_LE (phase, 1.0f) << rate;
    }

    // A usable rate wraps as usual: less exactly 1.
    float phase = 0.9999f;
    EXPECT_TRUE (pelmora::PhaseChannel::nextPhase (phase, 20.0f, 0.00001f));
    // 0.9999 + 20 × 0.00001 = 1.0001, so the phase wraps to 0.0001 and the step reports a draw.
    EXPECT_FLOAT_EQ (phase, 0.9999f + 0.0002f - 1.0f);
}

} // namespace
