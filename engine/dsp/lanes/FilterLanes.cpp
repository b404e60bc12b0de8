#include "FilterLanes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

// The anti-aliasing cascades of both channels, side by side in lanes: a
// fixed-length run with every state in registers, a pipelined six-section
// run on AVX2 and two of those at once on AVX-512.
namespace pelmora::filterlanes
{

namespace
{
    using simd::Double2;

    // The cascade lengths the engine meets (six sections below 88.2 kHz, one
    // above), with every state held in registers for the whole run.
    template <size_t S>
    void runFixed (AntiAliasFilter& left, AntiAliasFilter& right, double* data, int count) noexcept
    {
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

#if PELMORA_X86
    // Six sections on AVX2: the first three of sample t and the last three of
    // sample t - 3 side by side in 4-double vectors, one section pair (i,
    // i + 3) per vector. The lag lets each vector's two halves wait on
    // nothing but their own sections' states; every section still sees its
    // own input sequence in order.
    PELMORA_AVX2_ENTRY void runSixWide (AntiAliasFilter& left, AntiAliasFilter& right, double* data, int count) noexcept
    {
        using simd::Double4;
        constexpr int lag = 3;

        if (count <= lag)
        {
            runFixed<6> (left, right, data, count);
            return;
        }

        using Quad = filterlanes::SectionLanes<Double4>;

        CascadePair<6> pairs;
        pairs.load (left, right);

        const auto front = [&pairs] (Double2 x) PELMORA_LAMBDA_INLINE
        {
            for (size_t i = 0; i < 3; ++i)
                pairs.sections[i].process (x);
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
                        PELMORA_SHUFFLE (a.a1, b.a1, 0, 1, 2, 3),
                        PELMORA_SHUFFLE (a.a2, b.a2, 0, 1, 2, 3),
                        PELMORA_SHUFFLE (a.z1, b.z1, 0, 1, 2, 3),
                        PELMORA_SHUFFLE (a.z2, b.z2, 0, 1, 2, 3)};
        }

        for (int t = lag; t < count; ++t)
        {
            Double4 x = PELMORA_SHUFFLE (Double2{data[2 * t], data[2 * t + 1]}, older, 0, 1, 2, 3);
            for (auto& q : quads)
                q.process (x);
            older = old;
            old = recent;
            recent = PELMORA_SHUFFLE (x, x, 0, 1);
            data[2 * (t - lag)] = x[2];
            data[2 * (t - lag) + 1] = x[3];
        }

        for (size_t i = 0; i < 3; ++i)
        {
            pairs.sections[i].z1 = PELMORA_SHUFFLE (quads[i].z1, quads[i].z1, 0, 1);
            pairs.sections[i].z2 = PELMORA_SHUFFLE (quads[i].z2, quads[i].z2, 0, 1);
            pairs.sections[i + 3].z1 = PELMORA_SHUFFLE (quads[i].z1, quads[i].z1, 2, 3);
            pairs.sections[i + 3].z2 = PELMORA_SHUFFLE (quads[i].z2, quads[i].z2, 2, 3);
        }

        // The last three samples through the second half.
        const Double2 pending[lag] = {older, old, recent};
        for (int p = 0; p < lag; ++p)
        {
            Double2 x = pending[p];
            for (size_t i = 3; i < 6; ++i)
                pairs.sections[i].process (x);
            const int t = count - lag + p;
            data[2 * t] = x[0];
            data[2 * t + 1] = x[1];
        }

        pairs.store (left, right);
    }
#endif

#if PELMORA_X86
    // Two pairs of six-section cascades on AVX-512, as runSixWide runs one.
    PELMORA_AVX512_ENTRY void runSixWidest (AntiAliasFilter* const filters[4], double* first, double* second, int count) noexcept
    {
        constexpr int lag = 3;
        if (count <= lag)
        {
            runFixed<6> (*filters[0], *filters[1], first, count);
            runFixed<6> (*filters[2], *filters[3], second, count);
            return;
        }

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
        constexpr size_t group = 4;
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
                    pairs[i].process (x);
                data[2 * t] = x[0];
                data[2 * t + 1] = x[1];
            }

            for (size_t i = 0; i < used; ++i)
                pairs[i].store (left, right, first + i);
        }
    }
} // namespace

void runPair (AntiAliasFilter& left, AntiAliasFilter& right, double* interleaved, int count, InstructionSet set) noexcept
{
    if (count <= 0)
        return;

#if PELMORA_X86
    if (set >= InstructionSet::avx2 && left.sections.size() == 6)
    {
        runSixWide (left, right, interleaved, count);
        return;
    }
#endif
    (void) set;

    switch (left.sections.size())
    {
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

void runTwoPairs (AntiAliasFilter* const filters[4], double* first, double* second, int count, InstructionSet set) noexcept
{
#if PELMORA_X86
    if (set == InstructionSet::avx512 && count > 0 && std::all_of (filters, filters + 4, [] (const AntiAliasFilter* f) PELMORA_LAMBDA_INLINE
                                                 { return f->sections.size() == 6; }))
    {
        runSixWidest (filters, first, second, count);
        return;
    }
#endif
    runPair (*filters[0], *filters[1], first, count, set);
    runPair (*filters[2], *filters[3], second, count, set);
}

} // namespace pelmora::filterlanes
