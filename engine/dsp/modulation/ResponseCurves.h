#pragma once

#include <array>
#include <cstddef>

namespace pelmora
{

// A parameter's path from its 0..1 value to a working unit: point i belongs
// to the value i / 100, and values between points are interpolated linearly.
using ResponseCurve = std::array<float, 101>;

// Reads a curve at v (clamped to 0..1; a NaN reads point 0, so a corrupt
// parameter value can never index outside the table). Inline: the road reads
// the frequency curve for every sample of both channels.
inline float lookupCurve (const ResponseCurve& curve, float v) noexcept
{
    // Written so that a NaN fails the first test and reads point 0, and as
    // selects in the operand order of the min/max instructions, so that it
    // compiles without branches.
    const float scaled = v * 100.0f;
    const float atLeastZero = scaled > 0.0f ? scaled : 0.0f;
    const float s = 100.0f < atLeastZero ? 100.0f : atLeastZero;

    // s is 0 .. 100 here, where truncation is the floor.
    const int i = (int) s;
    const int j = i < 100 ? i + 1 : 100;
    const float f = s - (float) i;
    return curve[(std::size_t) i] * (1.0f - f) + curve[(std::size_t) j] * f;
}

namespace curves
{
    extern const ResponseCurve lfoSpeed;  // Hz, 0.01 .. 20
    extern const ResponseCurve lfoShape;  // tanh shaper drive, 0.35 .. 60
    extern const ResponseCurve rndSpeed;  // Hz, 0 .. 20
    extern const ResponseCurve rndShape;  // lowpass cut-off in Hz, 30 .. 0.1
    extern const ResponseCurve depth;     // modulation depth, 0.000001 .. 1
    extern const ResponseCurve envSpeed;  // follower time constant in s, 0.5 .. 0.01
    extern const ResponseCurve polarimix; // wet amount, 1 .. 0 .. 1
    extern const ResponseCurve level;     // linear gain, 0 .. 6.31
    extern const ResponseCurve frequency; // Hz, 32.653 .. 19000
} // namespace curves

// The two modulation depths share the sum of their curve values in proportion
// to themselves, so turning one knob down hands its share to the other.
struct ModulationDepths
{
    float lfo = 0.0f;
    float rnd = 0.0f;
};

ModulationDepths weightDepths (float modLfoValue, float modRndValue) noexcept;

} // namespace pelmora
