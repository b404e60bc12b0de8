#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace pelmora
{

enum FilterFamily : std::uint32_t
{
    Butterworth = 0,
    ChebyshevI = 1,
    ChebyshevII = 2,
    Elliptic = 3
};

struct LowpassSpec
{
    double sampleRate = 48000.0;
    std::uint32_t family = Butterworth;
    double passbandEdge = 20000.0;
    double stopbandEdge = 22000.0;
    double passbandGainDb = -1.0;
    double stopbandGainDb = -120.0;
};

// (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2), a0 always 1.
struct FilterSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
};

// Smallest-order digital lowpass cascade meeting the spec for its family.
// Returns an empty cascade for a request outside 0 < fp < fst < fs/2,
// -300 dB < stopband gain < passband gain < 0 dB.
std::vector<FilterSection> designLowpassIIR (const LowpassSpec& spec);

// Jacobi elliptic cd(u K(k), k) for a normalised argument u.
std::complex<double> jacobiCd (std::complex<double> u, double k);
std::complex<double> jacobiSn (std::complex<double> u, double k);
std::complex<double> inverseJacobiSn (std::complex<double> w, double k);
double ellipticK (double k);

} // namespace pelmora
