#include "RoadTestSupport.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>

// The four meter values: LFO and random modulator mapped to 0..1, the
// envelope, and 20 times the RMS of the smoothed input sum.
namespace
{
using roadtest::Harness;

TEST (Meters, MetersSettleOnTheirSources)
{
    using T = pelmora::HostTransport;

    struct Case
    {
        const char* name;
        void (*setUp) (Harness&);
        float input;
        size_t meter;
        float expected;
    };

    const Case cases[] = {
        // The LFO held at phase 0 (+1) and at phase 0.5 (-1), mapped to 0..1.
        {"lfo top", [] (Harness& h)
         { h.values.lfoSync = 1.0f; h.transport = T {}; },
         0.0f,
         0,
         1.0f},
        {"lfo bottom", [] (Harness& h)
         { h.values.lfoSync = 1.0f; h.values.lfoSyncSpeed = 9.0f; h.transport = T { true, true, true, 0.0, true, true, 0.5 }; },
         0.0f,
         0,
         0.0f},
        {"rnd parked", [] (Harness& h)
         { h.values.rndSpeed = 0.0f; },
         0.0f,
         1,
         1.0f},
        // |0.1 + 0.1| * (0.5 * 8)
        {"envelope", [] (Harness& h)
         { h.values.envSensitivity = 0.5f; },
         0.1f,
         2,
         0.8f},
        // The follower reads the raw input sum: +6 dB or a muted input level
        // would read 1.596 or 0 after the gain.
        {"envelope before +6 dB input", [] (Harness& h)
         { h.values.envSensitivity = 0.5f; h.values.inputLevel = 0.8f; },
         0.1f,
         2,
         0.8f},
        {"envelope before muted input", [] (Harness& h)
         { h.values.envSensitivity = 0.5f; h.values.inputLevel = 0.0f; },
         0.1f,
         2,
         0.8f},
        {"envelope flipped", [] (Harness& h)
         { h.values.envFlip = 1.0f; },
         0.0f,
         2,
         1.0f},
        // 20 * RMS of the input sum after the input gain: 20 * 0.02 * gain.
        {"level at 0 dB", [] (Harness&) {}, 0.01f, 3, 0.4f},
        {"level at +6 dB", [] (Harness& h)
         { h.values.inputLevel = 0.8f; },
         0.01f,
         3,
         0.4f * 1.995f},
        {"level off", [] (Harness& h)
         { h.values.inputLevel = 0.0f; },
         0.01f,
         3,
         0.0f},
    };

    for (const auto& c : cases)
    {
        Harness h;
        c.setUp (h);
        h.settle (4.0, 44100.0, c.input);
        EXPECT_NEAR (h.meters[c.meter].load(), c.expected, 1e-3f) << c.name;
    }
}

TEST (Meters, LevelMeterSmoothsTheAudioBeforeSquaring)
{
    // The 20 Hz follower runs on the input sum itself, so a 1 kHz tone of
    // amplitude 0.5 (0.25 per channel) reads 20 * 0.3536 * |H(1 kHz)| with
    // |H| = c / |1 - (1 - c) e^-jw| = 0.0200, not 20 * 0.3536.
    Harness h;
    const double w = 2.0 * M_PI * 1000.0 / 44100.0;
    const double c = h.road->meterFollowers[3].coefficient;
    const double gain = c / std::abs (std::complex<double> (1.0, 0.0) - (1.0 - c) * std::polar (1.0, -w));
    const double expected = 20.0 * (0.5 / std::sqrt (2.0)) * gain;

    for (int block = 0; block < 100; ++block)
    {
        h.left.resize (1024);
        for (size_t k = 0; k < 1024; ++k)
            h.left[k] = 0.25f * (float) std::sin (w * (double) (block * 1024 + (int) k));
        h.right = h.left;
        h.processBuffers();
    }

    EXPECT_NEAR (gain, 0.0200, 0.0001);
    EXPECT_NEAR (h.meters[3].load(), expected, expected * 0.03);
}

} // namespace
