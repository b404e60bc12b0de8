/*
 * Pins the 101-point response curves (indices 0 to 100), their lookup and the depth weighting to
 * exact numbers. The first tests check the stored points: sampled points against the nearest float
 * of a decimal, the two shape tables in full, and the formula-built curves within tolerances. Then
 * lookupCurve is checked for linear interpolation between neighbours, for staying within the table
 * on out-of-range, NaN and infinite input, and for landmark values. Last, weightDepths is checked
 * against knob pairs with known results.
 */
#include "ResponseCurves.h"

#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>

namespace
{
using pelmora::lookupCurve;
using pelmora::ResponseCurve;
namespace curves = pelmora::curves;

// One expected point: its index in the curve and the decimal the table should hold.
struct Point
{
    int index;
    double value;
};

// A curve's points, with its name only to label failures.
struct CurveRows
{
    const char* name;
    const ResponseCurve* curve;
    std::initializer_list<Point> points;
};

// The expected values of each curve's points, including the ends and the
// middle of each curve.
const CurveRows curvePoints[] = {
    {"LFO Speed", &curves::lfoSpeed, {{0, 0.01}, {1, 0.01}, {2, 0.011}, {10, 0.05}, {20, 0.269}, {50, 3.086}, {75, 9.203}, {90, 15.051}, {100, 20.0}}},
    {"LFO Shape", &curves::lfoShape, {{0, 0.35}, {50, 2.023}, {100, 60.0}}},
    {"RND Speed", &curves::rndSpeed, {{0, 0.0}, {1, 0.0}, {2, 0.001}, {10, 0.04}, {50, 3.078}, {75, 9.198}, {100, 20.0}}},
    {"RND Shape", &curves::rndShape, {{0, 30.0}, {50, 3.971}, {100, 0.1}}},
    {"depth", &curves::depth, {{0, 0.000001}, {1, 0.031624}, {2, 0.053184}, {25, 0.353554}, {50, 0.594604}, {75, 0.805928}, {100, 1.0}}},
    {"ENV Speed", &curves::envSpeed, {{0, 0.5}, {10, 0.451}, {50, 0.255}, {68, 0.167}, {95, 0.034}, {99, 0.015}, {100, 0.01}}},
    {"Polarimix", &curves::polarimix, {{0, 1.0}, {1, 0.9615}, {25, 0.260011}, {50, 0.0}, {68, 0.137321}, {85, 0.5}, {100, 1.0}}},
    {"level", &curves::level, {{0, 0.0}, {1, 0.021}, {20, 0.063}, {50, 0.355}, {68, 1.0}, {80, 1.995}, {99, 5.957}, {100, 6.31}}},
    {"frequency", &curves::frequency, {{0, 32.653}, {1, 33.613}, {25, 98.746}, {50, 510.061}, {68, 1847.877}, {90, 9154.548}, {99, 17661.49}, {100, 19000.0}}},
};

// Exact equality with (float) p.value means each stored point must be the float nearest its
// decimal, so a value an ulp off (say from computing 0.011 instead of writing it) fails.
TEST (ResponseCurves, CurvePointsAreStoredAsTheNearestFloat)
{
    for (const auto& rows : curvePoints)
        for (const auto& p : rows.points)
            EXPECT_EQ ((*rows.curve)[(size_t) p.index], (float) p.value) << rows.name << " point " << p.index;
}

// The two shape curves have no entry among the rule-built curves below, so every one of their 101
// points is pinned exactly here.
TEST (ResponseCurves, LfoShapeTableIsComplete)
{
    const float expected[101] = {
        0.35f,
        0.353f,
        0.357f,
        0.362f,
        0.366f,
        0.371f,
        0.376f,
        0.382f,
        0.388f,
        0.394f,
        0.401f,
        0.409f,
        0.416f,
        0.425f,
        0.434f,
        0.444f,
        0.455f,
        0.466f,
        0.478f,
        0.491f,
        0.505f,
        0.521f,
        0.537f,
        0.554f,
        0.573f,
        0.593f,
        0.614f,
        0.637f,
        0.662f,
        0.689f,
        0.717f,
        0.748f,
        0.781f,
        0.816f,
        0.854f,
        0.895f,
        0.939f,
        0.986f,
        1.036f,
        1.09f,
        1.148f,
        1.21f,
        1.277f,
        1.349f,
        1.426f,
        1.509f,
        1.598f,
        1.693f,
        1.796f,
        1.905f,
        2.023f,
        2.15f,
        2.286f,
        2.432f,
        2.589f,
        2.757f,
        2.937f,
        3.131f,
        3.339f,
        3.562f,
        3.802f,
        4.059f,
        4.335f,
        4.632f,
        4.95f,
        5.292f,
        5.659f,
        6.052f,
        6.475f,
        6.929f,
        7.416f,
        7.939f,
        8.5f,
        9.102f,
        9.749f,
        10.443f,
        11.189f,
        11.989f,
        12.847f,
        13.769f,
        14.759f,
        15.821f,
        16.962f,
        18.186f,
        19.5f,
        20.911f,
        22.425f,
        24.051f,
        25.796f,
        27.669f,
        29.68f,
        31.839f,
        34.156f,
        36.644f,
        39.314f,
        42.181f,
        45.258f,
        48.561f,
        52.107f,
        55.914f,
        60.0f};
    for (size_t i = 0; i < 101; ++i)
        EXPECT_EQ (curves::lfoShape[i], expected[i]) << "point " << i;
}

// Falls from 30 Hz at point 0 to 0.1 Hz at point 100: the first step alone drops about 11.9 Hz,
// later steps well under 2.
TEST (ResponseCurves, RndShapeTableIsComplete)
{
    const float expected[101] = {
        30.0f,
        18.097f,
        16.327f,
        15.172f,
        14.293f,
        13.577f,
        12.967f,
        12.433f,
        11.958f,
        11.528f,
        11.134f,
        10.771f,
        10.434f,
        10.118f,
        9.821f,
        9.541f,
        9.275f,
        9.022f,
        8.781f,
        8.55f,
        8.329f,
        8.117f,
        7.912f,
        7.715f,
        7.524f,
        7.34f,
        7.162f,
        6.989f,
        6.821f,
        6.657f,
        6.499f,
        6.344f,
        6.193f,
        6.046f,
        5.903f,
        5.763f,
        5.626f,
        5.492f,
        5.361f,
        5.232f,
        5.107f,
        4.983f,
        4.863f,
        4.744f,
        4.628f,
        4.513f,
        4.401f,
        4.291f,
        4.182f,
        4.075f,
        3.971f,
        3.867f,
        3.766f,
        3.665f,
        3.567f,
        3.47f,
        3.374f,
        3.279f,
        3.186f,
        3.094f,
        3.004f,
        2.914f,
        2.826f,
        2.739f,
        2.653f,
        2.568f,
        2.484f,
        2.401f,
        2.32f,
        2.239f,
        2.159f,
        2.08f,
        2.001f,
        1.924f,
        1.847f,
        1.772f,
        1.697f,
        1.623f,
        1.549f,
        1.477f,
        1.405f,
        1.334f,
        1.263f,
        1.194f,
        1.125f,
        1.056f,
        0.988f,
        0.921f,
        0.855f,
        0.789f,
        0.723f,
        0.659f,
        0.594f,
        0.531f,
        0.468f,
        0.405f,
        0.343f,
        0.282f,
        0.221f,
        0.16f,
        0.1f};
    for (size_t i = 0; i < 101; ++i)
        EXPECT_EQ (curves::rndShape[i], expected[i]) << "point " << i;

    // A steep first step, then a smooth fall to 0.1 Hz.
    for (size_t i = 1; i < 101; ++i)
        EXPECT_LT (curves::rndShape[i], curves::rndShape[i - 1]);
}

// The rule-built curves stay within half a unit of their last decimal of
// the rule (the depth curve within 0.0000013), apart from the exceptions
// the loop skips: the first point of the depth and level curves and ENV
// Speed's point 95.
TEST (ResponseCurves, RuleBuiltCurvesFollowTheirRules)
{
    // rule maps x = i / 100 to the expected value; firstIndex is where the loop starts checking.
    struct Rule
    {
        const char* name;
        const ResponseCurve* curve;
        double (*rule) (double);
        double tolerance;
        int firstIndex;
    };

    // Worked ends of the frequency rule: at x = 1 it gives 20 + 18980 = 19000, at x = 0 it gives
    // 20 + 18980 / 1500 = 32.653, matching the table's ends. For Polarimix the exponent is log 0.5
    // / log 0.7, so at x = 0.85 the base |1 - 1.7| = 0.7 gives exactly 0.5.
    const Rule rules[] = {
        {"LFO Speed", &curves::lfoSpeed, [] (double x)
         { return 0.01 + 19.99 * std::pow (x, 2.7); },
         0.0005,
         0},
        {"RND Speed", &curves::rndSpeed, [] (double x)
         { return 20.0 * std::pow (x, 2.7); },
         0.0005,
         0},
        {"depth", &curves::depth, [] (double x)
         { return std::pow (x, 0.75); },
         0.0000013,
         1},
        {"ENV Speed", &curves::envSpeed, [] (double x)
         { return 0.5 - 0.49 * x; },
         0.0005,
         0},
        {"Polarimix", &curves::polarimix, [] (double x)
         { return std::pow (std::abs (1.0 - 2.0 * x), std::log (0.5) / std::log (0.7)); },
         0.0000005,
         0},
        {"level", &curves::level, [] (double x)
         { return std::pow (10.0, (50.0 * x - 34.0) / 20.0); },
         0.0005,
         1},
        {"frequency", &curves::frequency, [] (double x)
         { return 20.0 + 18980.0 * std::pow (1500.0, x - 1.0); },
         0.0005 + 0.001,
         0},
    };

    for (const auto& r : rules)
        for (int i = r.firstIndex; i <= 100; ++i)
        {
            // The rule gives 0.5 - 0.49 * 0.95 = 0.0345 here, while the table stores 0.034.
            if (r.curve == &curves::envSpeed && i == 95)
                continue;
            // Float storage adds up to half a float step (0.001 near 19 kHz).
            EXPECT_NEAR ((*r.curve)[(size_t) i], r.rule (i / 100.0), r.tolerance + 1e-6) << r.name << " point " << i;
        }
}

// v * 100 splits into the lower index and the weight of the next point, e.g. 0.005 gives index 0
// with weight 0.5, and 0.995 gives 99 with weight 0.5.
TEST (ResponseCurves, LookupInterpolatesBetweenPoints)
{
    struct Case
    {
        float v;
        int lower;
        float weightOfUpper;
    };

    // 0.53 * 100 is 52.999996 in float: point 52 weighs 0.000004.
    const Case cases[] = {
        {0.0f, 0, 0.0f},
        {0.005f, 0, 0.5f},
        {0.5f, 50, 0.0f},
        {0.53f, 52, 52.999996f - 52.0f},
        {0.995f, 99, 0.5f},
        {1.0f, 100, 0.0f}};

    for (const auto& c : cases)
        for (const auto* curve : {&curves::lfoSpeed, &curves::frequency, &curves::rndShape, &curves::level})
        {
            const auto lower = (size_t) c.lower;
            // Keeps the upper neighbour at 100 so v = 1.0 (lower 100, weight 0) reads nothing past
            // the table.
            const auto upper = std::min<size_t> (lower + 1, 100);
            const float expected = (*curve)[lower] * (1.0f - c.weightOfUpper) + (*curve)[upper] * c.weightOfUpper;
            // The tolerance is relative, so where the expected value is 0 (level at v = 0) the
            // lookup must return exactly 0.
            EXPECT_NEAR (lookupCurve (*curve, c.v), expected, std::abs (expected) * 1e-6f) << "v = " << c.v;
        }

    // Halfway between points 0 and 1 of the frequency curve.
    EXPECT_FLOAT_EQ (lookupCurve (curves::frequency, 0.005f), 0.5f * (32.653f + 33.613f));
    // With point 52 weighing only 0.000004, v = 0.53 must land within 0.01 Hz of point 53.
    EXPECT_NEAR (lookupCurve (curves::frequency, 0.53f), curves::frequency[53], 0.01f);
    // The top of the range returns the last point exactly, with no blend.
    EXPECT_EQ (lookupCurve (curves::frequency, 1.0f), 19000.0f);
}

TEST (ResponseCurves, LookupStaysInsideTheTable)
{
    // Each input outside 0 .. 1, as well as NaN and both infinities, must give a value between the
    // frequency curve's end points 32.653 and 19000.
    for (float v : {-1.0f, -0.001f, 1.001f, 7.0f, std::nanf (""), INFINITY, -INFINITY})
    {
        const float f = lookupCurve (curves::frequency, v);
        EXPECT_GE (f, 32.653f) << v;
        EXPECT_LE (f, 19000.0f) << v;
    }
    // For the level curve NaN must give exactly 0.0, the value stored at point 0.
    EXPECT_EQ (lookupCurve (curves::level, std::nanf ("")), 0.0f);
}

TEST (ResponseCurves, LevelAndPolarimixLandmarks)
{
    // Level 0 is silence; 0.68 is unity, since the rule's exponent (50 * 0.68 - 34) / 20 is 0.
    EXPECT_EQ (lookupCurve (curves::level, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ (lookupCurve (curves::level, 0.68f), 1.0f);
    // Polarimix is 0 in the middle, 1 at both ends and 0.5 at 0.85.
    EXPECT_FLOAT_EQ (lookupCurve (curves::polarimix, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ (lookupCurve (curves::polarimix, 0.85f), 0.5f);
    EXPECT_FLOAT_EQ (lookupCurve (curves::polarimix, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ (lookupCurve (curves::polarimix, 1.0f), 1.0f);
}

// A pair of knob positions and the LFO and random weights expected from them.
TEST (ResponseCurves, DepthWeighting)
{
    struct Case
    {
        float modLfo, modRnd;
        double lfo, rnd, tolerance;
    };

    // Every row's pair equals each knob's depth squared over the sum of both depths: for the
    // defaults 0.5946² / (0.5946 + 0.3536) ≈ 0.3729 and 0.3536² / 0.9482 ≈ 0.1318. With both knobs
    // at 0, each depth is 0.000001, giving 0.000001² / 0.000002 = 0.0000005.
    const Case cases[] = {
        {0.5f, 0.25f, 0.3729, 0.1318, 0.00005},                               // the defaults
        {0.0f, 0.0f, 0.0000005, 0.0000005, 1e-12},                            // never a division by zero
        {0.6f, 0.6f, 0.5 * curves::depth[60], 0.5 * curves::depth[60], 1e-6}, // equal knobs halve
        {1.0f, 0.0f, 1.0, 0.000001 * 0.000001, 1e-6},                         // one knob takes all
    };

    for (const auto& c : cases)
    {
        const auto d = pelmora::weightDepths (c.modLfo, c.modRnd);
        EXPECT_NEAR (d.lfo, c.lfo, c.tolerance) << c.modLfo << ", " << c.modRnd;
        EXPECT_NEAR (d.rnd, c.rnd, c.tolerance) << c.modLfo << ", " << c.modRnd;
    }

    // 0.5 and 0.25 land exactly on points 50 and 25, the depths behind the default row.
    EXPECT_NEAR (lookupCurve (curves::depth, 0.5f), 0.594604f, 1e-6f);
    EXPECT_NEAR (lookupCurve (curves::depth, 0.25f), 0.353554f, 1e-6f);
}

} // namespace
