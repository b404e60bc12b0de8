/*
 * Checks the lowpass coefficients that designBiquad writes. It covers the default settings, known
 * values at 30 Hz, unity gain at DC and a gain of q at the cut-off over two rates, pole stability,
 * that the gain argument is ignored, and that other filter types pass the signal through. The
 * helpers unpack the five-double output into named fields and evaluate the response magnitude on
 * the unit circle, so each test can work on whole filters.
 */
#include "BiquadDesigner.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using pelmora::BiquadSettings;
using pelmora::designBiquad;

namespace
{
constexpr double pi = 3.141592653589793;

struct Coefficients
{
    double b0, b1, b2, a1, a2;
};

// Reads designBiquad's output in the order b0, b1, b2, a1, a2; the array starts zeroed, so any
// entry the designer leaves alone reads as 0.
Coefficients design (const BiquadSettings& settings, float frequency, float q, float gainDb = 0.0f)
{
    double c[5]{};
    designBiquad (settings, c, frequency, q, gainDb);
    return {c[0], c[1], c[2], c[3], c[4]};
}

// The period is worked out in float and then widened, the same rounding the default settings are
// expected to use.
BiquadSettings at (float rate) { return {(double) (1.0f / rate), pelmora::biquadLowpass}; }

// Evaluates |H| with z1 = e^(-j2πfT), with the denominator written as 1 + a1·z1 + a2·z2. At f = 0,
// z1 = 1 and this reduces to the DC sum the unity test uses.
double gainAt (const Coefficients& c, double frequency, double samplePeriod)
{
    const auto z1 = std::polar (1.0, -2.0 * pi * frequency * samplePeriod);
    const auto z2 = z1 * z1;
    return std::abs ((c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2));
}
} // namespace

TEST (BiquadDesigner, DefaultsToLowpassAt44100)
{
    const BiquadSettings settings;
    EXPECT_EQ (settings.samplePeriod, (double) (1.0f / 44100.0f));
    EXPECT_EQ (settings.filterType, pelmora::biquadLowpass);
    // Lowpass is type 0, so value-initialised settings choose it.
    EXPECT_EQ (pelmora::biquadLowpass, 0u);
}

TEST (BiquadDesigner, ExpectedCoefficientsAt30Hz)
{
    struct Case
    {
        float q;
        Coefficients expected;
    };
    const Case cases[] = {
        {0.707f, {4.5535867e-6, 9.1071734e-6, 4.5535867e-6, -1.99395437, 0.99397259}},
        {2.0f, {4.5624761e-6, 9.1249521e-6, 4.5624761e-6, -1.99784690, 0.99786515}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("q " + std::to_string (c.q));
        const auto r = design (BiquadSettings{}, 30.0f, c.q);
        // Half a unit of the last digit printed for each value.
        EXPECT_NEAR (r.b0, c.expected.b0, 5e-14);
        EXPECT_NEAR (r.b1, c.expected.b1, 5e-14);
        // The lowpass numerator is symmetric with b1 = 2·b0, and this is checked exactly rather
        // than to a tolerance.
        EXPECT_EQ (r.b2, r.b0);
        EXPECT_EQ (r.b1, r.b0 + r.b0);
        EXPECT_NEAR (r.a1, c.expected.a1, 5e-9);
        EXPECT_NEAR (r.a2, c.expected.a2, 5e-9);
    }
}

TEST (BiquadDesigner, UnityAtDcAndQAtCutoff)
{
    for (float rate : {44100.0f, 96000.0f})
        for (float frequency : {0.1f, 1.0f, 30.0f, 440.0f, 1000.0f, 5000.0f, 15000.0f, 20000.0f})
            for (float q : {0.1f, 0.5f, 0.707f, 1.0f, 2.0f, 10.0f})
            {
                SCOPED_TRACE (std::to_string (frequency) + " Hz, q " + std::to_string (q) + " at " + std::to_string (rate));
                const auto settings = at (rate);
                const auto c = design (settings, frequency, q);
                // The DC gain is the sum of the b's over 1 + a1 + a2, which is the response at z =
                // 1.
                const double denominator = 1.0 + c.a1 + c.a2;

                // The denominator's sum cancels to the size of the numerator,
                // so rounding grows as the cut-off falls.
                const double tolerance = 1e-12 + 8.0 * std::numeric_limits<double>::epsilon() / denominator;
                EXPECT_NEAR ((c.b0 + c.b1 + c.b2) / denominator, 1.0, tolerance);

                // Poles inside the unit circle.
                EXPECT_LT (c.a2, 1.0);
                // Together with a2 < 1, this is the stability triangle for a second-order
                // denominator.
                EXPECT_LT (std::abs (c.a1), 1.0 + c.a2);

                // At the cut-off this design's magnitude equals q itself, checked to a relative
                // 1e-5.
                EXPECT_NEAR (gainAt (c, frequency, settings.samplePeriod), q, 1e-5 * q);
            }
}

TEST (BiquadDesigner, VeryLowCutoffStaysStable)
{
    const auto c = design (BiquadSettings{}, 0.1f, 0.707f);
    // Even at 0.1 Hz and 44.1 kHz, b0 of about 5.07e-11 must come out to within ±5e-14, and the
    // poles must stay inside the circle.
    EXPECT_NEAR (c.b0, 5.07e-11, 0.005e-11);
    EXPECT_LT (c.a2, 1.0);
    EXPECT_LT (std::abs (c.a1), 1.0 + c.a2);
}

TEST (BiquadDesigner, GainDoesNotShapeLowpass)
{
    const auto reference = design (BiquadSettings{}, 1234.5f, 1.3f, 0.0f);
    for (float gainDb : {-60.0f, -6.0f, 6.0f, 24.0f})
    {
        const auto c = design (BiquadSettings{}, 1234.5f, 1.3f, gainDb);
        EXPECT_EQ (c.b0, reference.b0);
        EXPECT_EQ (c.b1, reference.b1);
        EXPECT_EQ (c.b2, reference.b2);
        EXPECT_EQ (c.a1, reference.a1);
        EXPECT_EQ (c.a2, reference.a2);
    }
}

TEST (BiquadDesigner, OtherFilterTypesPassSignalUnchanged)
{
    // Every non-lowpass type tried, including the largest uint32 value, yields the identity filter
    // b0 = 1.
    for (std::uint32_t type : {1u, 7u, 0xffffffffu})
    {
        const auto c = design ({(double) (1.0f / 44100.0f), type}, 1000.0f, 0.707f);
        EXPECT_EQ (c.b0, 1.0);
        EXPECT_EQ (c.b1, 0.0);
        EXPECT_EQ (c.b2, 0.0);
        EXPECT_EQ (c.a1, 0.0);
        EXPECT_EQ (c.a2, 0.0);
    }
}
