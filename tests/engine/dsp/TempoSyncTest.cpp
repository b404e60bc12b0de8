#include "RoadTestSupport.h"

#include <gtest/gtest.h>

// Synced sources: their rate from the host tempo, their phase from the song
// position at the start of a playing block.
namespace
{
using roadtest::Harness;

TEST (TempoSync, SyncedSourceTakesTheSongPositionAtTheFirstChunkOnly)
{
    Harness h;
    h.values.lfoSync = 1.0f;
    h.values.lfoSyncSpeed = 9.0f; // "1/4": one cycle per quarter note
    h.transport = {true, true, true, 120.0, true, true, 0.0};
    h.settle (1.0); // the synced rate (2 Hz) settles

    h.transport.ppqPosition = 10.3;
    h.process (2048);

    // The phase buffer holds the second chunk of 1024: it carries on from
    // the first chunk instead of restarting from the song position.
    const auto& left = h.road->lfoGenerator.left;
    const float step = 2.0f / 44100.0f;
    for (size_t k : {(size_t) 0, (size_t) 500, (size_t) 1023})
        EXPECT_NEAR (left.phaseBuffer[k], 0.3f + (float) (1024 + k + 1) * step, 1e-4f) << k;

    // A stopped transport leaves the phase running freely.
    const float last = left.phase;
    h.transport.isPlaying = false;
    h.transport.ppqPosition = 0.75;
    h.process (256);
    EXPECT_NEAR (left.phaseBuffer[0], last + step, 1e-6f);
}

TEST (TempoSync, PlayHeadCases)
{
    using T = pelmora::HostTransport;

    struct Case
    {
        const char* name;
        T transport;
        float expectedTempo; // lastTempo after the block (was 100)
        float expectedRate;  // the synced LFO rate in Hz ("1/4")
        bool resetsPhase;
        float expectedPhase;
    };

    const Case cases[] = {
        {"no play head", T{}, 100.0f, 0.0f, false, 0.0f},
        {"no position", T{true, false, true, 140.0, true, true, 2.5}, 100.0f, 100.0f / 60.0f, false, 0.0f},
        {"no tempo", T{true, true, false, 0.0, false, false, 0.0}, 0.0f, 0.0f, false, 0.0f},
        {"stopped", T{true, true, true, 90.0, false, true, 2.25}, 90.0f, 1.5f, false, 0.0f},
        {"playing", T{true, true, true, 90.0, true, true, 2.25}, 90.0f, 1.5f, true, 0.25f},
        {"playing without ppq", T{true, true, true, 90.0, true, false, 7.6}, 90.0f, 1.5f, true, 0.0f},
        {"negative ppq", T{true, true, true, 90.0, true, true, -2.3}, 90.0f, 1.5f, true, 0.7f},
    };

    for (const auto& c : cases)
    {
        Harness h;
        h.values.lfoSync = 1.0f;
        h.values.lfoSyncSpeed = 9.0f;
        h.transport = T{true, true, true, 100.0, false, false, 0.0};
        h.process (512);
        ASSERT_EQ (h.road->lastTempo, 100.0f);

        // Somewhere mid-cycle, so that a reset shows.
        h.road->lfoGenerator.left.phase = 0.6f;
        h.transport = c.transport;
        h.process (512);

        const auto& left = h.road->lfoGenerator.left;
        EXPECT_EQ (h.road->lastTempo, c.expectedTempo) << c.name;
        EXPECT_NEAR (left.rateSmoother.target, c.expectedRate, 1e-5f) << c.name;

        const float start = c.resetsPhase ? c.expectedPhase : 0.6f;
        EXPECT_NEAR (left.phaseBuffer[0], start + left.rateSmoother.ramp[0] * left.phaseStep, 1e-5f) << c.name;
        EXPECT_GE (left.phaseBuffer[0], 0.0f) << c.name;
    }
}

} // namespace
