#include "AntiAliasFilter.h"
#include "AllocationCounter.h"
#include "SimdLanes.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <utility>
#include <vector>

using pelmora::AntiAliasFilter;
using pelmora::FilterSection;

namespace
{
// How the phaser engine prepares its filters for an engine rate R:
// oversampled by 2 below 88.2 kHz, edges at fixed fractions of R.
struct EngineRate
{
    float rate;
    float filterRate;
    float passbandEdge;
    float stopbandEdge;
    size_t sectionCount;
};

EngineRate engineRate (float rate)
{
    const float factor = rate < 88200.0f ? 2.0f : 1.0f;
    return {rate, factor * rate, 0.45351472f * rate, 0.49997732f * rate, rate < 88200.0f ? 6u : 1u};
}

void prepareFor (AntiAliasFilter& filter, const EngineRate& r)
{
    filter.prepare (r.filterRate, r.passbandEdge, r.stopbandEdge);
}

const float engineRates[] = {44100.0f, 48000.0f, 96000.0f};
} // namespace

TEST (AntiAliasFilter, PrepareFillsRequestAndSizesCascade)
{
    for (float rate : engineRates)
    {
        SCOPED_TRACE ("engine rate " + std::to_string (rate));
        const auto r = engineRate (rate);
        AntiAliasFilter filter;
        prepareFor (filter, r);

        EXPECT_EQ (filter.spec.sampleRate, (double) r.filterRate);
        EXPECT_EQ (filter.spec.family, (std::uint32_t) pelmora::Elliptic);
        EXPECT_EQ (filter.spec.passbandEdge, (double) r.passbandEdge);
        EXPECT_EQ (filter.spec.stopbandEdge, (double) r.stopbandEdge);
        EXPECT_EQ (filter.spec.passbandGainDb, -0.009999999776482582);
        EXPECT_EQ (filter.spec.stopbandGainDb, -90.0);

        ASSERT_EQ (filter.sections.size(), r.sectionCount);
        ASSERT_EQ (filter.states.size(), r.sectionCount);
        for (const auto& s : filter.sections)
            EXPECT_NE (s.a2, 0.0); // no first-order section
    }

    // At 44.1 kHz the fractions give the round edges exactly.
    EXPECT_EQ (engineRate (44100.0f).passbandEdge, 20000.0f);
    EXPECT_EQ (engineRate (44100.0f).stopbandEdge, 22049.0f);
}

TEST (AntiAliasFilter, StepSettlesAtPassbandGain)
{
    for (float rate : engineRates)
    {
        SCOPED_TRACE ("engine rate " + std::to_string (rate));
        AntiAliasFilter filter;
        prepareFor (filter, engineRate (rate));

        double y = 0.0;
        for (int i = 0; i < 16384; ++i)
            y = filter.processSample (1.0);

        EXPECT_NEAR (y, 0.99885, 5e-6);
        EXPECT_NEAR (y, 0.99884937, 1e-8); // -0.01 dB
    }
}

TEST (AntiAliasFilter, CoefficientsScaleWithEngineRate)
{
    AntiAliasFilter at44, at48;
    prepareFor (at44, engineRate (44100.0f));
    prepareFor (at48, engineRate (48000.0f));

    ASSERT_EQ (at44.sections.size(), at48.sections.size());
    for (size_t i = 0; i < at44.sections.size(); ++i)
    {
        const auto& a = at44.sections[i];
        const auto& b = at48.sections[i];
        // Only the single-precision rounding of the edges differs.
        for (auto [x, y] : {std::pair{a.b0, b.b0}, {a.b1, b.b1}, {a.b2, b.b2}, {a.a1, b.a1}, {a.a2, b.a2}})
            EXPECT_NEAR (x, y, 1e-6) << "section " << i;
    }
}

TEST (AntiAliasFilter, SecondPrepareRedesignsAndClears)
{
    const auto r = engineRate (44100.0f);
    AntiAliasFilter fresh, reused;
    prepareFor (fresh, r);

    // Leave the reused filter with a different cascade, then with live states.
    prepareFor (reused, engineRate (96000.0f));
    prepareFor (reused, r);
    for (int i = 0; i < 100; ++i)
        reused.processSample (i % 3 == 0 ? 1.0 : -0.5);
    prepareFor (reused, r);

    ASSERT_EQ (reused.sections.size(), fresh.sections.size());
    ASSERT_EQ (reused.states.size(), fresh.sections.size());
    for (size_t i = 0; i < fresh.sections.size(); ++i)
    {
        const auto& a = fresh.sections[i];
        const auto& b = reused.sections[i];
        EXPECT_TRUE (a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a0 == b.a0 && a.a1 == b.a1 && a.a2 == b.a2);
        EXPECT_EQ (reused.states[i].z1, 0.0);
        EXPECT_EQ (reused.states[i].z2, 0.0);
    }

    // Shrinking from six sections to one keeps the lists in step too.
    prepareFor (reused, engineRate (96000.0f));
    EXPECT_EQ (reused.sections.size(), 1u);
    EXPECT_EQ (reused.states.size(), 1u);
}

// The cascade's output is pinned to transposed direct form II with this exact
// order of operations, so a faster formulation must reproduce it bit for bit.
TEST (AntiAliasFilter, OutputIsBitExactTransposedDirectFormII)
{
    for (float rate : engineRates)
    {
        SCOPED_TRACE ("engine rate " + std::to_string (rate));
        AntiAliasFilter filter;
        prepareFor (filter, engineRate (rate));

        std::vector<double> z1 (filter.sections.size()), z2 (filter.sections.size());
        std::mt19937 rng (1234);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

        for (int n = 0; n < 4096; ++n)
        {
            double x = (double) dist (rng);
            const double out = filter.processSample (x);

            for (size_t i = 0; i < filter.sections.size(); ++i)
            {
                const FilterSection& c = filter.sections[i];
                const double y = c.b0 * x + z1[i];
                z1[i] = (-c.a1 * y) + (c.b1 * x + z2[i]);
                z2[i] = (c.b2 * x) + (-c.a2 * y);
                x = y;
            }

            ASSERT_EQ (out, x) << "sample " << n;
        }
    }
}

TEST (AntiAliasFilter, ProcessingAllocatesNothing)
{
    AntiAliasFilter filter;
    prepareFor (filter, engineRate (44100.0f));

    pelmora::testing::ScopedAllocationCounter counter;
    double sum = 0.0;
    for (int i = 0; i < 1024; ++i)
        sum += filter.processSample (std::sin (0.01 * i));

    EXPECT_EQ (counter.count(), 0);
    EXPECT_TRUE (std::isfinite (sum));
}

TEST (AntiAliasFilter, EmptyCascadePassesInputUnchanged)
{
    AntiAliasFilter filter;
    EXPECT_EQ (filter.processSample (0.25), 0.25); // never prepared

    // Band edges beyond the filter's Nyquist frequency are outside the designer's domain.
    filter.prepare (44100.0f, 30000.0f, 33000.0f);
    EXPECT_TRUE (filter.sections.empty());
    EXPECT_TRUE (filter.states.empty());

    for (double x : {0.0, 1.0, -0.75, 1.0e-30, 12345.678})
        EXPECT_EQ (filter.processSample (x), x);
}

// Both channels in the lanes of one pass: each lane must be what the channel's
// own filter gives sample by sample, for every cascade length.
TEST (AntiAliasFilter, PairRunsEachLaneBitForBit)
{
    struct Design
    {
        float rate, passband, stopband;
    };
    // Six sections, one section, and longer cascades (a narrow band at a high
    // rate); the wide lanes take AVX2 where the processor has it.
    const std::pair<Design, Design> designs[] = {
        {{88200.0f, 20000.0f, 22049.0f}, {96000.0f, 21768.707f, 23998.912f}},
        {{96000.0f, 43537.414f, 47997.824f}, {88200.0f, 40000.0f, 44098.0f}},
        {{88200.0f, 10000.0f, 10500.0f}, {88200.0f, 10000.0f, 10500.0f}},
    };

    for (const auto set : pelmora::instructionSetsUpTo (pelmora::hostInstructionSet()))
    {
        for (const auto& [l, r] : designs)
        {
            AntiAliasFilter left, right, soloLeft, soloRight;
            left.prepare (l.rate, l.passband, l.stopband);
            soloLeft.prepare (l.rate, l.passband, l.stopband);
            right.prepare (r.rate, r.passband, r.stopband);
            soloRight.prepare (r.rate, r.passband, r.stopband);
            ASSERT_EQ (left.sections.size(), right.sections.size());
            SCOPED_TRACE (testing::Message() << left.sections.size() << " sections" << ", " << pelmora::nameOf (set));

            std::mt19937 rng (99);
            std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
            std::vector<double> data (2 * 700);
            const int counts[] = {700, 1, 3, 4, 700}; // states carry from pass to pass
            for (int pass = 0; pass < 5; ++pass)
            {
                const int count = counts[pass];
                for (int t = 0; t < 2 * count; ++t)
                    data[(size_t) t] = (double) dist (rng);
                std::vector<double> expected (data.begin(), data.begin() + 2 * count);
                for (int t = 0; t < count; ++t)
                {
                    expected[(size_t) (2 * t)] = soloLeft.processSample (expected[(size_t) (2 * t)]);
                    expected[(size_t) (2 * t + 1)] = soloRight.processSample (expected[(size_t) (2 * t + 1)]);
                }

                AntiAliasFilter::processPair (left, right, data.data(), count, set);
                for (int t = 0; t < 2 * count; ++t)
                    ASSERT_EQ (data[(size_t) t], expected[(size_t) t]) << "pass " << pass << " entry " << t;
            }

            // One record in both lanes, as a lone channel runs.
            AntiAliasFilter same;
            same.prepare (l.rate, l.passband, l.stopband);
            AntiAliasFilter reference;
            reference.prepare (l.rate, l.passband, l.stopband);
            for (int t = 0; t < 300; ++t)
            {
                const double x = (double) dist (rng);
                double lanes[2] = {x, x};
                AntiAliasFilter::processPair (same, same, lanes, 1, set);
                const double y = reference.processSample (x);
                ASSERT_EQ (lanes[0], y);
                ASSERT_EQ (lanes[1], y);
            }
        }
    }
}

// Two pairs in one pass (on AVX-512, four lanes of one vector): every lane
// is still its own filter sample by sample, whatever the block length.
TEST (AntiAliasFilter, TwoPairsRunEachLaneBitForBit)
{
    struct Design
    {
        float rate, passband, stopband;
    };
    // Six sections in all four (the shared pass), then one section (pairs in turn).
    const std::array<std::array<Design, 4>, 2> designs{{
        {{{88200.0f, 20000.0f, 22049.0f}, {96000.0f, 21768.707f, 23998.912f}, {88200.0f, 20000.0f, 22049.0f}, {96000.0f, 21000.0f, 23500.0f}}},
        {{{96000.0f, 43537.414f, 47997.824f}, {96000.0f, 43537.414f, 47997.824f}, {88200.0f, 40000.0f, 44098.0f}, {88200.0f, 40000.0f, 44098.0f}}},
    }};

    for (const auto set : pelmora::instructionSetsUpTo (pelmora::hostInstructionSet()))
        for (const auto& design : designs)
        {
            std::array<AntiAliasFilter, 4> filters, solo;
            for (size_t c = 0; c < 4; ++c)
            {
                filters[c].prepare (design[c].rate, design[c].passband, design[c].stopband);
                solo[c].prepare (design[c].rate, design[c].passband, design[c].stopband);
            }
            SCOPED_TRACE (testing::Message() << filters[0].sections.size() << " sections" << ", " << pelmora::nameOf (set));

            std::mt19937 rng (7);
            std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
            std::array<std::vector<double>, 2> data{std::vector<double> (2 * 700), std::vector<double> (2 * 700)};
            for (int count : {700, 1, 3, 4, 37, 700}) // states carry from pass to pass
            {
                std::array<std::vector<double>, 2> expected;
                for (size_t p = 0; p < 2; ++p)
                {
                    for (int t = 0; t < 2 * count; ++t)
                        data[p][(size_t) t] = (double) dist (rng);
                    expected[p].assign (data[p].begin(), data[p].begin() + 2 * count);
                    for (int t = 0; t < 2 * count; ++t)
                        expected[p][(size_t) t] = solo[2 * p + (size_t) (t % 2)].processSample (expected[p][(size_t) t]);
                }

                AntiAliasFilter::processTwoPairs (filters[0], filters[1], data[0].data(), filters[2], filters[3], data[1].data(), count, set);
                for (size_t p = 0; p < 2; ++p)
                    for (int t = 0; t < 2 * count; ++t)
                        ASSERT_EQ (data[p][(size_t) t], expected[p][(size_t) t]) << "count " << count << ", pair " << p << ", entry " << t;
            }
        }
}
