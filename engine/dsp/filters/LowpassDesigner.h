#pragma once

#include <array>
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

// What a lowpass design must meet: band edges in Hz at the sample rate, and
// the passband and stopband gains in dB.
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

// Highest order the designer builds. Requests whose band edges lie so close
// together that they would need more are refused (empty cascade): such a
// cascade would be numerically meaningless in double precision anyway.
constexpr unsigned int maxLowpassOrder = 1024;

// Smallest-order digital lowpass cascade meeting the request for its family.
// Returns an empty cascade for a request outside 0 < fp < fst < fs/2,
// -300 dB < stopband gain < passband gain < 0 dB, or one with non-finite values.
// When the order is odd the first-order section comes first; the second-order
// sections follow, most resonant first.
std::vector<FilterSection> designLowpassIIR (const LowpassSpec& spec);

// The four descending Landen moduli v1 .. v4 of k (no convergence test: the
// designer's numbers depend on exactly four steps).
std::array<double, 4> landenSequence (double k);

// Jacobi elliptic cd(u K(k), k) and sn(u K(k), k) of a normalised argument u.
std::complex<double> jacobiCd (std::complex<double> u, double k);
std::complex<double> jacobiSn (std::complex<double> u, double k);

// Normalised inverse of jacobiSn: u such that sn(u K(k), k) = w.
std::complex<double> inverseJacobiSn (std::complex<double> w, double k);

// Complete elliptic integral of the first kind, from the four Landen steps.
double ellipticK (double k);

} // namespace pelmora
