/*
 * Turns a lowpass request into normalised biquad sections. It checks the request's domain, derives
 * the order from the family's degree formula and places the analog poles and zeros by family.
 * Elliptic filters use Jacobi functions built on Landen steps. Each pole is then mapped through
 * the bilinear transform into a section with unit DC gain, and the overall gain goes into the
 * first section. Any failure returns an empty vector.
 */
#include "LowpassDesigner.h"

#include <cmath>

namespace pelmora
{

namespace
{
    using Complex = std::complex<double>;

    constexpr double pi = 3.141592653589793;
    constexpr double halfPi = 1.5707963267948966;
    constexpr Complex j{0.0, 1.0};

    // NaN already fails the finiteness loop. Each comparison below is strict, so an edge at 0, at
    // Nyquist, or a gain of exactly 0 dB is rejected.
    bool isInsideDomain (const LowpassSpec& spec)
    {
        const double values[] = {spec.sampleRate, spec.passbandEdge, spec.stopbandEdge, spec.passbandGainDb, spec.stopbandGainDb};

        for (auto v : values)
            if (! std::isfinite (v))
                return false;

        // Written so that every comparison is true only inside the domain.
        return spec.sampleRate > 0.0
               && spec.passbandEdge > 0.0
               && spec.passbandEdge < spec.stopbandEdge
               && spec.stopbandEdge < spec.sampleRate * 0.5
               && spec.stopbandGainDb > -300.0
               && spec.stopbandGainDb < spec.passbandGainDb
               && spec.passbandGainDb < 0.0;
    }

    bool isFinite (const FilterSection& s)
    {
        return std::isfinite (s.b0) && std::isfinite (s.b1) && std::isfinite (s.b2)
               && std::isfinite (s.a0) && std::isfinite (s.a1) && std::isfinite (s.a2);
    }

    // Pole and zero of one conjugate pair, in the analog domain.
    struct AnalogPair
    {
        Complex pole;
        Complex zero;
        bool hasZero = false;
    };
} // namespace

// Four descending Landen moduli, each from the one before. For 0 < k < 1 they shrink rapidly, so
// the count stays fixed at four.
std::array<double, 4> landenSequence (double k)
{
    std::array<double, 4> v{};
    double previous = k;

    for (auto& vn : v)
    {
        const double t = previous / (1.0 + std::sqrt (1.0 - previous * previous));
        vn = t * t;
        previous = vn;
    }

    return v;
}

double ellipticK (double k)
{
    const auto v = landenSequence (k);
    // K(k) as pi/2 times the product of (1 + v_n) over the four moduli.
    return halfPi * (1.0 + v[0]) * (1.0 + v[1]) * (1.0 + v[2]) * (1.0 + v[3]);
}

namespace
{
    // The descending Landen steps shared by cd and sn.
    Complex descendLanden (Complex w, double k)
    {
        const auto v = landenSequence (k);

        // Runs from the smallest modulus back up to k. This turns cos or sin of the scaled
        // argument into cd or sn at modulus k.
        for (int n = 3; n >= 0; --n)
            w = (1.0 + v[(size_t) n]) / (v[(size_t) n] * w + 1.0 / w);

        return w;
    }
} // namespace

std::complex<double> jacobiCd (std::complex<double> u, double k)
{
    // u is in units of K: u = 1 is the quarter period.
    return descendLanden (std::cos (u * halfPi), k);
}

std::complex<double> jacobiSn (std::complex<double> u, double k)
{
    return descendLanden (std::sin (u * halfPi), k);
}

// Ascending Landen steps reduce w to modulus near zero, where sn is sin. The asin result is scaled
// back to units of K, matching jacobiCd and jacobiSn.
std::complex<double> inverseJacobiSn (std::complex<double> w, double k)
{
    const auto v = landenSequence (k);
    double previous = k;

    for (auto vn : v)
    {
        const Complex t = previous * w;
        w = 2.0 * w / ((1.0 + vn) * (1.0 + std::sqrt (1.0 - t * t)));
        previous = vn;
    }

    return (2.0 / pi) * std::asin (w);
}

std::vector<FilterSection> designLowpassIIR (const LowpassSpec& spec)
{
    if (! isInsideDomain (spec))
        return {};

    const double fs = spec.sampleRate;
    // Edges prewarped with tan, so the bilinear step can use z = (1 + s) / (1 - s) directly.
    const double wp = std::tan (pi * spec.passbandEdge / fs);
    const double ws = std::tan (pi * spec.stopbandEdge / fs);

    // The float 0.05f is widened. dB times this gives the base-10 exponent of the amplitude.
    const double dbToExponent = (double) 0.05f;
    const double gp = std::pow (10.0, spec.passbandGainDb * dbToExponent);
    const double gs = std::pow (10.0, spec.stopbandGainDb * dbToExponent);

    // Ripple factors. k is the selectivity wp/ws and k1 the discrimination epsP/epsS, both below 1
    // inside the domain.
    const double epsP = std::sqrt (1.0 / (gp * gp) - 1.0);
    const double epsS = std::sqrt (1.0 / (gs * gs) - 1.0);
    const double k = wp / ws;
    const double k1 = epsP / epsS;

    // Any family value past Elliptic falls back to Butterworth.
    const auto family = spec.family <= Elliptic ? static_cast<FilterFamily> (spec.family) : Butterworth;

    double ratio = 0.0;

    switch (family)
    {
        case ChebyshevI:
        case ChebyshevII:
            ratio = std::acosh (1.0 / k1) / std::acosh (1.0 / k);
            break;
        case Elliptic:
        {
            const double kc = std::sqrt (1.0 - k * k);
            const double k1c = std::sqrt (1.0 - k1 * k1);
            // The elliptic degree equation: K(k) K'(k1) / (K'(k) K(k1)).
            ratio = ellipticK (k) * ellipticK (k1c) / (ellipticK (kc) * ellipticK (k1));
            break;
        }
        case Butterworth:
        default:
            ratio = std::log (1.0 / k1) / std::log (1.0 / k);
            break;
    }

    // Rounding can still push edges that nearly touch, or a gain a hair below
    // 0 dB, to a non-finite or enormous order.
    if (! (ratio > 0.0 && ratio <= (double) maxLowpassOrder))
        return {};

    // Example: ratio 5.3 gives order 6, so three pairs and no real pole. Order 7 gives three pairs
    // plus one real pole.
    const auto order = (unsigned int) std::ceil (ratio);
    const unsigned int pairCount = order / 2;
    const unsigned int hasRealPole = order % 2;
    const double nd = (double) order;

    // For even order the DC gain is set to gp, the bottom of the passband ripple. For odd order it
    // stays 1.
    const double h0 = (family == ChebyshevI || family == Elliptic) ? std::pow (gp, (double) (1 - hasRealPole)) : 1.0;

    Complex realPole;
    std::vector<AnalogPair> pairs (pairCount);

    const auto u = [nd] (unsigned int i)
    { return (double) (2 * i - 1) / nd; };

    switch (family)
    {
        case ChebyshevI:
        {
            const double mu = std::asinh (1.0 / epsP) / (nd * pi / 2.0);
            realPole = -wp * std::sinh (mu * halfPi);

            for (unsigned int i = 1; i <= pairCount; ++i)
                pairs[i - 1].pole = j * wp * std::cos ((u (i) - j * mu) * halfPi);

            break;
        }
        case ChebyshevII:
        {
            const double mu = std::asinh (epsS) / (nd * pi / 2.0);
            // c = 1 / ws. Chebyshev II poles and zeros are reciprocals scaled to the stopband
            // edge.
            const double c = k / wp;
            realPole = -1.0 / (std::sinh (mu * halfPi) * c);

            for (unsigned int i = 1; i <= pairCount; ++i)
            {
                auto& pair = pairs[i - 1];
                pair.pole = 1.0 / (j * c * std::cos ((u (i) - j * mu) * halfPi));
                pair.zero = 1.0 / (j * c * std::cos (u (i) * halfPi));
                pair.hasZero = true;
            }

            break;
        }
        case Elliptic:
        {
            // Real up to rounding; carried complex as the pole formulas take it.
            const Complex mu = -j * inverseJacobiSn (j / epsP, k1) / nd;
            realPole = j * wp * jacobiSn (j * mu, k);

            for (unsigned int i = 1; i <= pairCount; ++i)
            {
                auto& pair = pairs[i - 1];
                pair.pole = j * wp * jacobiCd (u (i) - j * mu, k);
                // wp / k equals ws, so the zeros lie on the imaginary axis at ws / cd(u_i).
                pair.zero = j * wp / (k * jacobiCd (u (i), k));
                pair.hasZero = true;
            }

            break;
        }
        case Butterworth:
        default:
        {
            // Cut-off chosen so that the gain at wp is exactly gp.
            const double w0 = wp * std::pow (epsP, -1.0 / nd);
            realPole = -w0;

            for (unsigned int i = 1; i <= pairCount; ++i)
                pairs[i - 1].pole = j * w0 * std::exp (j * u (i) * halfPi);

            break;
        }
    }

    std::vector<FilterSection> sections;
    sections.reserve (pairCount + hasRealPole);

    // Bilinear transform; every section gets unit gain at DC.
    if (hasRealPole != 0)
    {
        const Complex pd = (1.0 + realPole) / (1.0 - realPole);
        // First-order section g (1 + z^-1) / (1 - pd z^-1): its DC gain 2g / (1 - pd) is 1.
        const Complex g = (1.0 - pd) / 2.0;
        sections.push_back ({g.real(), g.real(), 0.0, 1.0, -pd.real(), 0.0});
    }

    for (const auto& pair : pairs)
    {
        const Complex pd = (1.0 + pair.pole) / (1.0 - pair.pole);
        // All-pole pairs (Chebyshev I, Butterworth) get a double zero at z = -1.
        const Complex zd = pair.hasZero ? (1.0 + pair.zero) / (1.0 - pair.zero) : Complex (-1.0, 0.0);
        // At z = 1 the numerator is |1 - zd|^2 gz and the denominator |1 - pd|^2, so this ratio
        // makes the DC gain 1. The fields are b0, b1, b2, a0, a1, a2 with a0 = 1.
        const double gz = std::norm ((1.0 - pd) / (1.0 - zd));
        sections.push_back ({gz, -2.0 * zd.real() * gz, std::norm (zd) * gz, 1.0, -2.0 * pd.real(), std::norm (pd)});
    }

    if (! sections.empty())
    {
        auto& first = sections.front();
        // Only the first section carries the overall gain h0.
        first.b0 *= h0;
        first.b1 *= h0;
        first.b2 *= h0;
    }

    // A single non-finite coefficient discards the whole design.
    for (const auto& s : sections)
        if (! isFinite (s))
            return {};

    return sections;
}

} // namespace pelmora
