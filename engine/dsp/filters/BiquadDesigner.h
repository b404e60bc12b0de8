#pragma once

#include <cmath>
#include <cstdint>

namespace pelmora
{

// Response of a designed section. The system only ever asks for a lowpass.
constexpr std::uint32_t biquadLowpass = 0;

struct BiquadSettings
{
    // Seconds per sample; the default is 1/44100 as formed in single precision.
    double samplePeriod = (double) (1.0f / 44100.0f);
    std::uint32_t filterType = biquadLowpass;
};

// Writes b0, b1, b2, a1, a2 (a0 normalised to 1) of a bilinear-transform
// section with a prewarped cut-off. Inline and allocation-free: the random
// modulator's lowpass (RandomLowpass, modulation/Modulation.h) is redesigned
// every sample while its cut-off or Q glides, so that it follows the glide
// without zipper steps. The lowpass has unit gain at DC and gain q at the
// cut-off; gainDb does not shape it. Any other filter type yields an identity
// section, so a stray setting can never leave the caller with stale or
// undefined coefficients.
inline void designBiquad (const BiquadSettings& settings,
                          double coefficients[5],
                          float frequency,
                          float q,
                          float gainDb) noexcept
{
    (void) gainDb;

    if (settings.filterType != biquadLowpass)
    {
        coefficients[0] = 1.0;
        coefficients[1] = 0.0;
        coefficients[2] = 0.0;
        coefficients[3] = 0.0;
        coefficients[4] = 0.0;
        return;
    }

    // pi in single precision, widened: the coefficients are reproduced bit for bit.
    constexpr double singlePi = (double) 3.14159265358979f;

    const double qd = (double) q;
    const double k = std::tan ((double) frequency * singlePi * settings.samplePeriod);
    const double kSquared = k * k;
    const double norm = 1.0 / ((k / qd + 1.0) + kSquared);
    const double b0 = kSquared * norm;

    coefficients[0] = b0;
    coefficients[1] = b0 + b0;
    coefficients[2] = b0;
    coefficients[3] = ((kSquared - 1.0) + (kSquared - 1.0)) * norm;
    coefficients[4] = ((1.0 - k / qd) + kSquared) * norm;
}

} // namespace pelmora
