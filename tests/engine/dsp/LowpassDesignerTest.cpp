/*
 * Tests designLowpassIIR, which turns a LowpassSpec into a cascade of FilterSection biquads, along
 * with the elliptic-function helpers it uses. The helpers below rebuild the filter order from the
 * section shapes and evaluate the cascade's response straight from the coefficients, so the checks
 * do not reuse the designer's own maths. The tests compare one design against reference sections
 * and check the order each family needs. They also sweep dense frequency grids against both band
 * limits and confirm that requests outside the domain, or that rounding leaves without a finite
 * order, give an empty cascade.
 */
#include "LowpassDesigner.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

using namespace pelmora;

namespace
{
constexpr double pi = 3.141592653589793;
// Widened from float, so the request carries the float nearest -0.01 and not the exact double.
const double passbandGainDb = (double) -0.01f;

// The anti-aliasing request at an engine rate of 44.1 kHz.
LowpassSpec systemRequest (std::uint32_t family = Elliptic)
{
    // Fields in order are sample rate, family, passband edge, stopband edge, passband gain and
    // stopband gain in dB. Nyquist here is 44100 Hz, so the stopband runs from 22049 Hz to 44100
    // Hz.
    return {88200.0, family, 20000.0, 22049.0, passbandGainDb, -90.0};
}

// A section whose second-order coefficients are both zero holds one pole, not two.
bool isFirstOrder (const FilterSection& s) { return s.b2 == 0.0 && s.a2 == 0.0; }

unsigned int orderOf (const std::vector<FilterSection>& sections)
{
    if (sections.empty())
        return 0;
    // Two poles per section, less one when the front section is first-order. Only the front is
    // checked, because designs put the real pole first. Six biquads give 12, and five sections led
    // by a first-order one give 9.
    return 2 * (unsigned int) sections.size() - (isFirstOrder (sections.front()) ? 1 : 0);
}

// Gain of the cascade at f, evaluated from the coefficients on the unit circle.
double gainDb (const std::vector<FilterSection>& sections, double f, double fs)
{
    // z^-1 on the unit circle, e^{-j 2π f / fs}. At f = fs / 2 it is -1, and z2 is its square,
    // z^-2.
    const auto z1 = std::polar (1.0, -2.0 * pi * f / fs);
    const auto z2 = z1 * z1;
    std::complex<double> h = 1.0;

    for (const auto& s : sections)
        h *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (s.a0 + s.a1 * z1 + s.a2 * z2);

    // A zero magnitude gives -inf, which the max and min sweeps below tolerate.
    return 20.0 * std::log10 (std::abs (h));
}

double dcGain (const std::vector<FilterSection>& sections)
{
    // At DC z is 1, so each section's gain is the ratio of its coefficient sums. The result is
    // linear, not in dB.
    double g = 1.0;
    for (const auto& s : sections)
        g *= (s.b0 + s.b1 + s.b2) / (s.a0 + s.a1 + s.a2);
    return g;
}

void expectSectionNear (const FilterSection& actual, const FilterSection& expected)
{
    // The reference values carry nine significant digits.
    const auto near = [] (double a, double e)
    { EXPECT_NEAR (a, e, 6e-9 * std::abs (e)) << "expected " << e; };
    near (actual.b0, expected.b0);
    near (actual.b1, expected.b1);
    near (actual.b2, expected.b2);
    // The designer normalises every section to a0 of exactly 1.
    EXPECT_EQ (actual.a0, 1.0);
    near (actual.a1, expected.a1);
    near (actual.a2, expected.a2);
}
} // namespace

TEST (LowpassDesigner, EllipticAt88200MatchesReferenceSections)
{
    const auto sections = designLowpassIIR (systemRequest());

    // Each numerator is symmetric, b0 equal to b2, so every section's zeros lie on the unit
    // circle.
    const FilterSection expected[] = {
        {0.853534704, 0.00689845512, 0.853534704, 1, -0.249545797, 0.965488075},
        {0.769446681, 0.0612020003, 0.769446681, 1, -0.285693237, 0.885788598},
        {0.61941281, 0.15787931, 0.61941281, 1, -0.373051292, 0.769756222},
        {0.413578978, 0.250455357, 0.413578978, 1, -0.520389891, 0.598003203},
        {0.210401283, 0.254464163, 0.210401283, 1, -0.709938754, 0.385205482},
        {0.0928457666, 0.174350314, 0.0928457666, 1, -0.85933371, 0.219375557},
    };

    // ASSERT, not EXPECT, so the loop never reads past the six expected sections.
    ASSERT_EQ (sections.size(), 6u);
    EXPECT_EQ (orderOf (sections), 12u);
    for (size_t i = 0; i < sections.size(); ++i)
    {
        SCOPED_TRACE ("section " + std::to_string (i + 1));
        expectSectionNear (sections[i], expected[i]);
    }
}

TEST (LowpassDesigner, EllipticAt96000IsOneSection)
{
    // Edges are normalised frequencies multiplied in float and then widened, so the spec carries
    // float-rounded hertz. The stopband edge sits just under 48000 Hz Nyquist. In the expected
    // section b1 is twice b0, which puts both zeros at z = -1.
    const LowpassSpec spec{96000.0, Elliptic, (double) (0.45351472f * 96000.0f), (double) (0.49997732f * 96000.0f), passbandGainDb, -90.0};
    const auto sections = designLowpassIIR (spec);

    ASSERT_EQ (sections.size(), 1u);
    expectSectionNear (sections[0], {0.937946441, 1.87589287, 0.937946441, 1, 1.87415681, 0.881950837});
}

TEST (LowpassDesigner, EllipticCascadeMeetsBandsOnDenseGrid)
{
    const auto sections = designLowpassIIR (systemRequest());

    // The order is even, so the elliptic ripple sits at its bottom at DC, which is exactly the
    // passband gain.
    EXPECT_NEAR (gainDb (sections, 0.0, 88200.0), -0.01, 1e-6);

    // passMin starts at 0 dB, so a passband that never dips still records 0. The other two start
    // far below any real gain so the sweep sets them.
    double passMin = 0.0, passMax = -1.0e9, stopMax = -1.0e9;
    // 0.5 Hz steps, 40001 points across the passband.
    for (double f = 0.0; f <= 20000.0; f += 0.5)
    {
        const double g = gainDb (sections, f, 88200.0);
        passMin = std::min (passMin, g);
        passMax = std::max (passMax, g);
    }
    for (double f = 22049.0; f <= 44100.0; f += 0.5)
        stopMax = std::max (stopMax, gainDb (sections, f, 88200.0));

    EXPECT_GE (passMin, -0.01 - 1e-6);
    EXPECT_LE (passMax, 1e-9);
    // Requires 0.14 dB more attenuation than the -90 dB asked for, a margin this design has.
    EXPECT_LE (stopMax, -90.14);
}

TEST (LowpassDesigner, OrderDependsOnFamily)
{
    struct Case
    {
        std::uint32_t family;
        unsigned int order;
    };
    // Values outside 1 .. 3 design as Butterworth.
    for (auto c : {Case{Butterworth, 92}, Case{7, 92}, Case{0xffffffffu, 92}, Case{ChebyshevI, 26}, Case{ChebyshevII, 26}, Case{Elliptic, 12}})
    {
        SCOPED_TRACE ("family " + std::to_string (c.family));
        // For the system request, Butterworth needs order 92, both Chebyshev families 26 and
        // elliptic 12.
        EXPECT_EQ (orderOf (designLowpassIIR (systemRequest (c.family))), c.order);
    }
}

// Requests of both parities for every family; each design is checked against
// its own request, its section shapes and its DC gain.
TEST (LowpassDesigner, EveryFamilyMeetsItsRequest)
{
    struct Case
    {
        std::uint32_t family;
        double stopbandEdge;
        double stopbandGainDb;
    };
    // Edges and gains are mixed so that the designs fall on both odd and even orders, as the
    // counts at the end require.
    const Case cases[] = {
        {Butterworth, 30000.0, -60.0},
        {Butterworth, 30000.0, -40.0},
        {ChebyshevI, 30000.0, -60.0},
        {ChebyshevI, 30000.0, -90.0},
        {ChebyshevII, 30000.0, -60.0},
        {ChebyshevII, 24000.0, -90.0},
        {Elliptic, 30000.0, -60.0},
        {Elliptic, 36000.0, -40.0},
        {Elliptic, 24000.0, -40.0},
        {Elliptic, 22049.0, -60.0},
    };

    int oddOrders = 0, evenOrders = 0;

    for (const auto& c : cases)
    {
        // A looser -0.5 dB passband than the system request, so every family reaches a moderate
        // order.
        const double fs = 88200.0, fp = 20000.0, passDb = -0.5;
        const LowpassSpec spec{fs, c.family, fp, c.stopbandEdge, passDb, c.stopbandGainDb};
        const auto sections = designLowpassIIR (spec);
        const unsigned int order = orderOf (sections);
        const bool odd = order % 2 == 1;
        (odd ? oddOrders : evenOrders)++;

        SCOPED_TRACE ("family " + std::to_string (c.family) + ", stopband " + std::to_string (c.stopbandEdge) + " Hz " + std::to_string (c.stopbandGainDb) + " dB, order " + std::to_string (order));
        ASSERT_FALSE (sections.empty());

        for (size_t i = 0; i < sections.size(); ++i)
        {
            const auto& s = sections[i];
            EXPECT_EQ (s.a0, 1.0);

            if (odd && i == 0)
            {
                // The real pole's section: first, and left at unit DC gain.
                EXPECT_TRUE (isFirstOrder (s));
                // With b0 equal to b1 the single zero lies at z = -1. The next line requires the
                // DC gain (b0 + b1) / (1 + a1) to be exactly 1.
                EXPECT_EQ (s.b0, s.b1);
                EXPECT_NEAR ((s.b0 + s.b1) / (1.0 + s.a1), 1.0, 1e-12);
                continue;
            }

            EXPECT_NE (s.a2, 0.0);
            if (c.family == ChebyshevII || c.family == Elliptic)
            {
                EXPECT_NEAR (s.b2, s.b0, 1e-12 * s.b0); // zeros on the unit circle
            }
            else
            {
                // All-pole families put a double zero at Nyquist: b0 (1 + z^-1)^2, so b1 = 2 b0
                // and b2 = b0.
                EXPECT_NEAR (s.b1, 2.0 * s.b0, 1e-12 * s.b0);
                EXPECT_NEAR (s.b2, s.b0, 1e-12 * s.b0);
            }
        }

        const bool rippleAtDc = ! odd && (c.family == ChebyshevI || c.family == Elliptic);
        EXPECT_NEAR (dcGain (sections), rippleAtDc ? std::pow (10.0, passDb / 20.0) : 1.0, 1e-9);

        double passMin = 0.0, passMax = -1.0e9, stopMax = -1.0e9;
        for (double f = 0.0; f <= fp; f += 10.0)
        {
            passMin = std::min (passMin, gainDb (sections, f, fs));
            passMax = std::max (passMax, gainDb (sections, f, fs));
        }
        // The sweep runs from the stopband edge up to Nyquist inclusive, in 10 Hz steps.
        for (double f = c.stopbandEdge; f <= fs / 2; f += 10.0)
            stopMax = std::max (stopMax, gainDb (sections, f, fs));

        // The elliptic family keeps the selectivity the edges give instead of
        // re-solving it for the rounded-up order, so its ripple is only nearly
        // equal and may overshoot the request by a few 1e-5 dB.
        const bool elliptic = c.family == Elliptic;
        EXPECT_GE (passMin, passDb - (elliptic ? 1e-4 : 1e-6));
        EXPECT_LE (passMax, elliptic ? 1e-6 : 1e-9);
        EXPECT_LE (stopMax, c.stopbandGainDb + 1e-6);
    }

    // Ensures that both the first-order-front path and the all-biquad path were exercised.
    EXPECT_GE (oddOrders, 3);
    EXPECT_GE (evenOrders, 3);
}

TEST (LowpassDesigner, EllipticHelpers)
{
    // 0.863735758 is the modulus checked again below, alongside the extremes 0 and nearly 1.
    for (double k : {0.0, 0.1, 0.5, 0.863735758, 0.99, 0.999999})
    {
        SCOPED_TRACE ("k = " + std::to_string (k));
        // The test expects cd at 0 and sn at 1 to both equal 1 for every modulus, which is what
        // arguments in units of the quarter period K give.
        const auto cd = jacobiCd (0.0, k);
        const auto sn = jacobiSn (1.0, k);
        EXPECT_NEAR (cd.real(), 1.0, 1e-12);
        EXPECT_NEAR (cd.imag(), 0.0, 1e-12);
        EXPECT_NEAR (sn.real(), 1.0, 1e-12);
        EXPECT_NEAR (sn.imag(), 0.0, 1e-12);

        for (double u : {0.1, 0.3, 0.7})
        {
            // Round trip for real arguments inside the quarter period, which must come back real.
            const auto back = inverseJacobiSn (jacobiSn (u, k), k);
            EXPECT_NEAR (back.real(), u, 1e-9);
            EXPECT_NEAR (back.imag(), 0.0, 1e-9);
        }
    }

    EXPECT_DOUBLE_EQ (ellipticK (0.0), pi / 2.0);
    EXPECT_NEAR (ellipticK (0.5), 1.685750354812596, 1e-12); // converged after four steps

    // Four steps fall short for a modulus this close to 1, and the order of the
    // system's request rests on exactly that shortfall.
    const double k = 0.863735758, k1 = 1.5183008e-6;
    // This is the degree equation K(k) K'(k1) / (K'(k) K(k1)). A value near 11.759 rounds up to
    // the order 12 that the reference design has.
    const double ratio = ellipticK (k) * ellipticK (std::sqrt (1.0 - k1 * k1)) / (ellipticK (std::sqrt (1.0 - k * k)) * ellipticK (k1));
    EXPECT_NEAR (ratio, 11.759, 0.0005);

    // For modulus 0.5 the first Landen step is (0.5 / (1 + √0.75))², about 0.0718. Each later term
    // must be smaller.
    const auto v = landenSequence (0.5);
    EXPECT_NEAR (v[0], 0.0717967697244908, 1e-15);
    EXPECT_GT (v[0], v[1]);
    EXPECT_GT (v[1], v[2]);
}

TEST (LowpassDesigner, RequestOutsideDomainGivesEmptyCascade)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* what;
        LowpassSpec spec;
    };
    // Each request breaks an ordering, sign or finiteness rule, or passes them while rounding
    // leaves no finite order. Every one of them must give an empty cascade.
    const Case cases[] = {
        {"edges out of order", {88200.0, Elliptic, 22049.0, 20000.0, -0.01, -90.0}},
        {"equal edges", {88200.0, Elliptic, 20000.0, 20000.0, -0.01, -90.0}},
        {"stopband edge at Nyquist", {88200.0, Elliptic, 20000.0, 44100.0, -0.01, -90.0}},
        {"stopband edge beyond Nyquist", {88200.0, Butterworth, 20000.0, 50000.0, -0.01, -90.0}},
        {"zero passband edge", {88200.0, ChebyshevI, 0.0, 22049.0, -0.01, -90.0}},
        {"negative passband edge", {88200.0, ChebyshevII, -10.0, 22049.0, -0.01, -90.0}},
        {"zero sample rate", {0.0, Elliptic, 20000.0, 22049.0, -0.01, -90.0}},
        {"negative sample rate", {-88200.0, Elliptic, -30000.0, -20000.0, -0.01, -90.0}},
        {"passband gain 0 dB", {88200.0, Elliptic, 20000.0, 22049.0, 0.0, -90.0}},
        {"positive gains", {88200.0, Butterworth, 20000.0, 22049.0, 1.0, 0.5}},
        {"stopband gain above passband gain", {88200.0, Elliptic, 20000.0, 22049.0, -90.0, -0.01}},
        {"equal gains", {88200.0, ChebyshevI, 20000.0, 22049.0, -3.0, -3.0}},
        {"stopband gain at -300 dB", {88200.0, Elliptic, 20000.0, 22049.0, -0.01, -300.0}},
        {"passband gain at -300 dB", {88200.0, Elliptic, 20000.0, 22049.0, -300.0, -400.0}},
        {"NaN sample rate", {nan, Elliptic, 20000.0, 22049.0, -0.01, -90.0}},
        {"NaN edge", {88200.0, Elliptic, nan, 22049.0, -0.01, -90.0}},
        {"infinite stopband edge", {inf, Elliptic, 20000.0, inf, -0.01, -90.0}},
        {"NaN gain", {88200.0, Elliptic, 20000.0, 22049.0, nan, -90.0}},
        {"-inf stopband gain", {88200.0, Butterworth, 20000.0, 22049.0, -0.01, -inf}},
        // Inside the domain on paper, but rounding leaves no finite order.
        {"edges one ulp apart", {88200.0, Butterworth, 20000.0, std::nextafter (20000.0, 30000.0), -0.01, -90.0}},
        {"passband gain a hair below 0 dB", {88200.0, Elliptic, 20000.0, 22049.0, -1.0e-300, -90.0}},
        {"passband gain a hair below 0 dB, Butterworth", {88200.0, Butterworth, 20000.0, 22049.0, -1.0e-300, -90.0}},
    };

    for (const auto& c : cases)
        EXPECT_TRUE (designLowpassIIR (c.spec).empty()) << c.what;
}

TEST (LowpassDesigner, DemandingRequestInsideDomainStaysFiniteAndBounded)
{
    // Edges close together but well apart in double precision: a high but
    // finite order, every coefficient finite.
    for (std::uint32_t family : {(std::uint32_t) Butterworth, (std::uint32_t) ChebyshevI, (std::uint32_t) ChebyshevII, (std::uint32_t) Elliptic})
    {
        // Edges 400 Hz apart with -120 dB of stopband push every family to a high order.
        const LowpassSpec spec{88200.0, family, 20000.0, 20400.0, -0.01, -120.0};
        const auto sections = designLowpassIIR (spec);
        SCOPED_TRACE ("family " + std::to_string (family));

        EXPECT_LE (orderOf (sections), maxLowpassOrder);
        for (const auto& s : sections)
        {
            EXPECT_TRUE (std::isfinite (s.b0) && std::isfinite (s.b1) && std::isfinite (s.b2));
            EXPECT_TRUE (std::isfinite (s.a1) && std::isfinite (s.a2));
        }
    }
}
