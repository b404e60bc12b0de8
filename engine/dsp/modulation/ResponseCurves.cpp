/*
 * Builds the modulation parameters' response curves once, during static initialisation, and
 * combines the two depth knobs. Most curves come from fromRule, which evaluates a closed-form rule
 * at the 101 points i / 100 and rounds each result to a fixed number of decimals. A few curves
 * then overwrite single points, and two are given as literal tables. weightDepths reads the shared
 * depth curve for both knobs and scales each reading by its share of their sum.
 */
#include "ResponseCurves.h"

#include <cmath>

namespace pelmora
{

namespace
{
    // Rounds a non-negative value to the given number of decimals as its exact
    // decimal expansion says, not as the rounded product v * 10^d happens to
    // fall: fma recovers the product's rounding error, which settles near-ties.
    double roundToDecimals (double v, int decimals)
    {
        // pow (10, d) is exact for the small decimal counts used here (3 and 6).
        const double scale = std::pow (10.0, decimals);
        const double product = v * scale;
        const double error = std::fma (v, scale, -product);
        double whole = std::floor (product);
        const double fraction = product - whole;

        // Ties round up only when the exact product is not below the rounded one. Example: v =
        // 0.125, d = 2 gives product 12.5, error 0, fraction 0.5, so the result is 0.13. A
        // negative error means the exact value is just under the tie, so it rounds down.
        if (fraction > 0.5 || (fraction == 0.5 && error >= 0.0))
            whole += 1.0;

        return whole / scale;
    }

    template <typename Rule>
    ResponseCurve fromRule (Rule rule, int decimals)
    {
        ResponseCurve curve{};
        // The points i = 0 .. 100 inclusive fill all 101 entries.
        for (int i = 0; i <= 100; ++i)
            curve[(size_t) i] = (float) roundToDecimals (rule ((double) i / 100.0), decimals);
        return curve;
    }
} // namespace

namespace curves
{
    // Runs from 0.01 Hz at x = 0 to 20 Hz at x = 1. At x = 0.5, 0.5^2.7 is about 0.154, which
    // gives about 3.09 Hz.
    const ResponseCurve lfoSpeed = fromRule ([] (double x)
                                             { return 0.01 + 19.99 * std::pow (x, 2.7); },
                                             3);

    // Unlike lfoSpeed, x = 0 gives exactly 0 Hz.
    const ResponseCurve rndSpeed = fromRule ([] (double x)
                                             { return 20.0 * std::pow (x, 2.7); },
                                             3);

    // Lifted by a millionth so that the two depths' sum never reaches 0.
    const ResponseCurve depth = fromRule ([] (double x)
                                          { return 0.000001 + 0.999999 * std::pow (x, 0.75); },
                                          6);

    const ResponseCurve envSpeed = []
    {
        auto curve = fromRule ([] (double x)
                               { return 0.5 - 0.49 * x; },
                               3);
        // The rule gives 0.0345 here, a tie at three decimals; this line pins the point to 0.034.
        curve[95] = 0.034f;
        return curve;
    }();

    // The exponent is chosen so that |1 - 2x| = 0.7 (x = 0.15 or 0.85) maps to 0.5, x = 0.5 maps
    // to 0, and both ends map to 1.
    const ResponseCurve polarimix = fromRule ([] (double x)
                                              { return std::pow (std::abs (1.0 - 2.0 * x), std::log (0.5) / std::log (0.7)); },
                                              6);

    // -33.5 dB .. +16 dB with 0 dB at 0.68; the bottom point is true silence.
    const ResponseCurve level = []
    {
        // x = 0.68 gives 10^0 = 1. x = 1 gives +16 dB, about 6.31. Point 1 gives -33.5 dB.
        auto curve = fromRule ([] (double x)
                               { return std::pow (10.0, (50.0 * x - 34.0) / 20.0); },
                               3);
        // The rule would give -34 dB at x = 0, not zero.
        curve[0] = 0.0f;
        return curve;
    }();

    // x = 1 gives 19000 Hz. x = 0 gives 20 + 18980 / 1500, which is 32.653 Hz.
    const ResponseCurve frequency = fromRule ([] (double x)
                                              { return 20.0 + 18980.0 * std::pow (1500.0, x - 1.0); },
                                              3);

    const ResponseCurve lfoShape{
        0.35f, 0.353f, 0.357f, 0.362f, 0.366f, 0.371f, 0.376f, 0.382f, 0.388f, 0.394f, 0.401f, 0.409f, 0.416f, 0.425f, 0.434f, 0.444f, 0.455f, 0.466f, 0.478f, 0.491f, 0.505f, 0.521f, 0.537f, 0.554f, 0.573f, 0.593f, 0.614f, 0.637f, 0.662f, 0.689f, 0.717f, 0.748f, 0.781f, 0.816f, 0.854f, 0.895f, 0.939f, 0.986f, 1.036f, 1.09f, 1.148f, 1.21f, 1.277f, 1.349f, 1.426f, 1.509f, 1.598f, 1.693f, 1.796f, 1.905f, 2.023f, 2.15f, 2.286f, 2.432f, 2.589f, 2.757f, 2.937f, 3.131f, 3.339f, 3.562f, 3.802f, 4.059f, 4.335f, 4.632f, 4.95f, 5.292f, 5.659f, 6.052f, 6.475f, 6.929f, 7.416f, 7.939f, 8.5f, 9.102f, 9.749f, 10.443f, 11.189f, 11.989f, 12.847f, 13.769f, 14.759f, 15.821f, 16.962f, 18.186f, 19.5f, 20.911f, 22.425f, 24.051f, 25.796f, 27.669f, 29.68f, 31.839f, 34.156f, 36.644f, 39.314f, 42.181f, 45.258f, 48.561f, 52.107f, 55.914f, 60.0f};

    const ResponseCurve rndShape{
        30.0f, 18.097f, 16.327f, 15.172f, 14.293f, 13.577f, 12.967f, 12.433f, 11.958f, 11.528f, 11.134f, 10.771f, 10.434f, 10.118f, 9.821f, 9.541f, 9.275f, 9.022f, 8.781f, 8.55f, 8.329f, 8.117f, 7.912f, 7.715f, 7.524f, 7.34f, 7.162f, 6.989f, 6.821f, 6.657f, 6.499f, 6.344f, 6.193f, 6.046f, 5.903f, 5.763f, 5.626f, 5.492f, 5.361f, 5.232f, 5.107f, 4.983f, 4.863f, 4.744f, 4.628f, 4.513f, 4.401f, 4.291f, 4.182f, 4.075f, 3.971f, 3.867f, 3.766f, 3.665f, 3.567f, 3.47f, 3.374f, 3.279f, 3.186f, 3.094f, 3.004f, 2.914f, 2.826f, 2.739f, 2.653f, 2.568f, 2.484f, 2.401f, 2.32f, 2.239f, 2.159f, 2.08f, 2.001f, 1.924f, 1.847f, 1.772f, 1.697f, 1.623f, 1.549f, 1.477f, 1.405f, 1.334f, 1.263f, 1.194f, 1.125f, 1.056f, 0.988f, 0.921f, 0.855f, 0.789f, 0.723f, 0.659f, 0.594f, 0.531f, 0.468f, 0.405f, 0.343f, 0.282f, 0.221f, 0.16f, 0.1f};
} // namespace curves

ModulationDepths weightDepths (float modLfoValue, float modRndValue) noexcept
{
    const float l = lookupCurve (curves::depth, modLfoValue);
    const float m = lookupCurve (curves::depth, modRndValue);
    // Each depth is scaled by its own share of the sum. Both knobs reading 1 give 0.5 each. A
    // depth near the curve's floor leaves the other almost whole.
    return {l * (l / (l + m)), m * (m / (l + m))};
}

} // namespace pelmora
