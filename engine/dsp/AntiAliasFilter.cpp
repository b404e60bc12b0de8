/*
 * Designs and runs the elliptic anti-aliasing lowpass. prepare fills the cascade from
 * designLowpassIIR and zeroes one state per section, and processSample runs one sample through it.
 * processPair runs two cascades together on an interleaved buffer, and processTwoPairs runs four
 * cascades on two buffers. processPair chooses a path by section count and the wideLanes flag: an
 * AVX2 pipelined six-section path, register-held fixed-length paths, or a grouped general path.
 * processTwoPairs adds an AVX-512 path when all four cascades have six sections. Every path loads
 * the states from the filter records, runs, and stores them back, so later calls on any path
 * continue from where the last one stopped.
 */
#include "AntiAliasFilter.h"

#include "FilterLanes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace pelmora
{

void AntiAliasFilter::prepare (float sampleRate, float passbandEdge, float stopbandEdge)
{
    spec.sampleRate = (double) sampleRate;
    spec.family = Elliptic;
    spec.passbandEdge = (double) passbandEdge;
    spec.stopbandEdge = (double) stopbandEdge;
    spec.passbandGainDb = (double) -0.01f;
    spec.stopbandGainDb = -90.0;

    // A request outside the designer's valid range gives an empty cascade, which processSample and
    // processPair then pass through unchanged.
    sections = designLowpassIIR (spec);

    // resize keeps any elements left from an earlier prepare, so the loop below is what returns
    // every section to rest.
    states.resize (sections.size());
    for (auto& s : states)
        s = {};
}

double AntiAliasFilter::processSample (double x) noexcept
{
    // Transposed direct form II; the sum order is kept as designed so that the
    // output is reproducible bit for bit.
    const size_t count = sections.size();
    const FilterSection* coeffs = sections.data();
    SectionState* state = states.data();

    // With no sections the loop is skipped and x comes back as given.
    for (size_t i = 0; i < count; ++i)
    {
        const auto& c = coeffs[i];
        auto& s = state[i];
        const double y = c.b0 * x + s.z1;
        // z1 reads the old z2 before the next line overwrites it; swapping the two updates would
        // feed z1 the new z2 and change the response.
        s.z1 = (-c.a1 * y) + (c.b1 * x + s.z2);
        s.z2 = (c.b2 * x) + (-c.a2 * y);
        x = y;
    }

    return x;
}

//==============================================================================
namespace
{
    using filterlanes::CascadePair;
    using filterlanes::SectionPair;
    using simd::Double2;

    // The cascade lengths the engine meets (six sections below 88.2 kHz, one
    // above), with every state held in registers for the whole run.
    template <size_t S>
    void runFixed (AntiAliasFilter& left, AntiAliasFilter& right, double* data, int count) noexcept
    {
        // The coefficients and states are copied into locals for the run; the store below writes
        // the states back, without which the next call would restart from the old states.
        CascadePair<S> cascade;
        cascade.load (left, right);

        for (int t = 0; t < count; ++t)
        {
            const Double2 y = cascade.process (Double2{data[2 * t], data[2 * t + 1]});
            data[2 * t] = y[0];
            data[2 * t + 1] = y[1];
        }

        cascade.store (left, right);
    }

#if defined(__x86_64__) || defined(__i386__)
    // Six sections on AVX2: the first three of sample t and the last three of
    // sample t - 3 side by side in 4-double vectors, one section pair (i,
    // i + 3) per vector. The lag lets each vector's two halves wait on
    // nothing but their own sections' states; every section still sees its
    // own input sequence in order.
    __attribute__ ((target ("avx2"), flatten, noinline)) void runSixWide (AntiAliasFilter& left, AntiAliasFilter& right, double* data, int count) noexcept
    {
        using simd::Double4;
        constexpr int lag = 3;

        // Priming reads three samples, so runs this short go through runFixed<6> instead.
        if (count <= lag)
        {
            runFixed<6> (left, right, data, count);
            return;
        }

        // Lanes 0-1 of each vector hold section i for left and right, and lanes 2-3 hold section i
        // + 3.
        struct Quad
        {
            Double4 b0, b1, b2, minusA1, minusA2, z1, z2;
        };

        CascadePair<6> pairs;
        pairs.load (left, right);

        const auto front = [&pairs] (Double2 x) PELMORA_LAMBDA_INLINE
        {
            for (size_t i = 0; i < 3; ++i)
                x = pairs.sections[i].process (x);
            return x;
        };

        // The first three samples through the first half: a pipeline of three
        // samples between the halves, oldest first.
        Double2 older = front (Double2{data[0], data[1]});
        Double2 old = front (Double2{data[2], data[3]});
        Double2 recent = front (Double2{data[4], data[5]});

        std::array<Quad, 3> quads;
        for (size_t i = 0; i < 3; ++i)
        {
            const auto& a = pairs.sections[i];
            const auto& b = pairs.sections[i + 3];
            quads[i] = {PELMORA_SHUFFLE (a.b0, b.b0, 0, 1, 2, 3),
                        PELMORA_SHUFFLE (a.b1, b.b1, 0, 1, 2, 3),
                        PELMORA_SHUFFLE (a.b2, b.b2, 0, 1, 2, 3),
                        PELMORA_SHUFFLE (a.minusA1, b.minusA1, 0, 1, 2, 3),
                        PELMORA_SHUFFLE (a.minusA2, b.minusA2, 0, 1, 2, 3),
                        PELMORA_SHUFFLE (a.z1, b.z1, 0, 1, 2, 3),
                        PELMORA_SHUFFLE (a.z2, b.z2, 0, 1, 2, 3)};
        }

        for (int t = lag; t < count; ++t)
        {
            // At t = 3, lanes 0-1 carry sample 3 into sections 0-2, while lanes 2-3 carry sample
            // 0, already through sections 0-2 from priming, into sections 3-5. Writes trail reads
            // by three samples, so working in place only overwrites entries already read.
            Double4 x = PELMORA_SHUFFLE (Double2{data[2 * t], data[2 * t + 1]}, older, 0, 1, 2, 3);
            for (auto& q : quads)
            {
                const Double4 y = q.b0 * x + q.z1;
                q.z1 = (q.minusA1 * y) + (q.b1 * x + q.z2);
                q.z2 = (q.b2 * x) + (q.minusA2 * y);
                x = y;
            }
            older = old;
            old = recent;
            // Sample t's output from the first half waits three steps before entering the second
            // half.
            recent = PELMORA_SHUFFLE (x, x, 0, 1);
            data[2 * (t - lag)] = x[2];
            data[2 * (t - lag) + 1] = x[3];
        }

        // The drain below runs sections 3-5 through the SectionPair states, so the quad states
        // must be unpacked first or the drain would start from the states before the loop.
        for (size_t i = 0; i < 3; ++i)
        {
            pairs.sections[i].z1 = PELMORA_SHUFFLE (quads[i].z1, quads[i].z1, 0, 1);
            pairs.sections[i].z2 = PELMORA_SHUFFLE (quads[i].z2, quads[i].z2, 0, 1);
            pairs.sections[i + 3].z1 = PELMORA_SHUFFLE (quads[i].z1, quads[i].z1, 2, 3);
            pairs.sections[i + 3].z2 = PELMORA_SHUFFLE (quads[i].z2, quads[i].z2, 2, 3);
        }

        // The last three samples through the second half.
        const Double2 pending[lag] = {older, old, recent};
        // Oldest first: samples count - 3 to count - 1 finish through sections 3-5 in their order,
        // keeping each section's input sequence intact.
        for (int p = 0; p < lag; ++p)
        {
            Double2 x = pending[p];
            for (size_t i = 3; i < 6; ++i)
                x = pairs.sections[i].process (x);
            const int t = count - lag + p;
            data[2 * t] = x[0];
            data[2 * t + 1] = x[1];
        }

        // This store is what keeps the states for the next call, including those of sections 0-2
        // updated in the loop.
        pairs.store (left, right);
    }
#endif

#if defined(__x86_64__) || defined(__i386__)
    // Two pairs of six-section cascades on AVX-512, as runSixWide runs one.
    __attribute__ ((target ("avx2,avx512f"), flatten, noinline)) void runSixWidest (AntiAliasFilter* const filters[4], double* first, double* second, int count) noexcept
    {
        constexpr int lag = 3;
        // Runs this short take the plain six-section path, one pair after the other.
        if (count <= lag)
        {
            runFixed<6> (*filters[0], *filters[1], first, count);
            runFixed<6> (*filters[2], *filters[3], second, count);
            return;
        }

        // The pipe is driven as begin, then one step per sample from lag to count - 1, then end.
        filterlanes::TwoPairPipe<lag> pipe;
        pipe.begin (filters, first, second, count);
        for (int t = lag; t < count; ++t)
            pipe.step (t);
        pipe.end();
    }
#endif

    // Any other length, a few sections at a time through the whole run.
    void runAny (AntiAliasFilter& left, AntiAliasFilter& right, double* data, int count) noexcept
    {
        // The cascade runs in blocks of up to four sections over the whole run, each block's
        // states held in locals; a later block reads the earlier block's outputs from data. For
        // ten sections the blocks are 0-3, 4-7 and 8-9, with used = 2 for the last.
        constexpr size_t group = 4;
        // Only the left count is read, since both cascades must have the same length.
        const size_t total = left.sections.size();

        for (size_t first = 0; first < total; first += group)
        {
            const size_t used = std::min (group, total - first);
            std::array<SectionPair, group> pairs;
            for (size_t i = 0; i < used; ++i)
                pairs[i].load (left, right, first + i);

            for (int t = 0; t < count; ++t)
            {
                Double2 x{data[2 * t], data[2 * t + 1]};
                for (size_t i = 0; i < used; ++i)
                    x = pairs[i].process (x);
                data[2 * t] = x[0];
                data[2 * t + 1] = x[1];
            }

            for (size_t i = 0; i < used; ++i)
                pairs[i].store (left, right, first + i);
        }
    }
} // namespace

void AntiAliasFilter::processTwoPairs (AntiAliasFilter& firstLeft,
                                       AntiAliasFilter& firstRight,
                                       double* first,
                                       AntiAliasFilter& secondLeft,
                                       AntiAliasFilter& secondRight,
                                       double* second,
                                       int count,
                                       bool wideLanes,
                                       bool widestLanes) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    // The AVX-512 path is taken only with widestLanes, a non-empty run, and six sections in all
    // four cascades; otherwise the two pairs run in turn through processPair.
    AntiAliasFilter* const filters[4] = {&firstLeft, &firstRight, &secondLeft, &secondRight};
    if (widestLanes && count > 0 && std::all_of (filters, filters + 4, [] (const AntiAliasFilter* f) PELMORA_LAMBDA_INLINE
                                                 { return f->sections.size() == 6; }))
    {
        runSixWidest (filters, first, second, count);
        return;
    }
#else
    (void) widestLanes;
#endif
    processPair (firstLeft, firstRight, first, count, wideLanes);
    processPair (secondLeft, secondRight, second, count, wideLanes);
}

void AntiAliasFilter::processPair (AntiAliasFilter& left, AntiAliasFilter& right, double* interleaved, int count, bool wideLanes) noexcept
{
    // An empty or negative count leaves the data and the states untouched.
    if (count <= 0)
        return;

#if defined(__x86_64__) || defined(__i386__)
    // Only the left section count is checked; the right one must match it.
    if (wideLanes && left.sections.size() == 6)
    {
        runSixWide (left, right, interleaved, count);
        return;
    }
#else
    (void) wideLanes;
#endif

    switch (left.sections.size())
    {
        // An empty cascade leaves the samples as they are.
        case 0:
            break;
        case 1:
            runFixed<1> (left, right, interleaved, count);
            break;
        case 6:
            runFixed<6> (left, right, interleaved, count);
            break;
        default:
            runAny (left, right, interleaved, count);
            break;
    }
}

} // namespace pelmora
