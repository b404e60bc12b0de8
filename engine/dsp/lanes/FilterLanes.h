#pragma once

#include "AntiAliasFilter.h"
#include "SectionStep.h"
#include "SimdLanes.h"

#include <array>
#include <cstddef>
#include <cstring>

// The anti-aliasing cascades of both channels in the two lanes of a double
// vector, and of two pairs in AVX-512 vectors. Inside the DSP library only.

namespace pelmora::filterlanes
{

using simd::Double2;

// One section's coefficients and states in lanes of V, each lane a section
// of its own.
template <typename V>
struct SectionLanes
{
    V b0, b1, b2, a1, a2;
    V z1, z2;

    __attribute__ ((always_inline)) void process (V& x) noexcept
    {
        stepSection (x, b0, b1, b2, a1, a2, z1, z2);
    }
};

// One section of both channels.
struct SectionPair : SectionLanes<Double2>
{
    void load (const AntiAliasFilter& left, const AntiAliasFilter& right, std::size_t i) noexcept
    {
        const auto& l = left.sections[i];
        const auto& r = right.sections[i];
        b0 = Double2{l.b0, r.b0};
        b1 = Double2{l.b1, r.b1};
        b2 = Double2{l.b2, r.b2};
        a1 = Double2{l.a1, r.a1};
        a2 = Double2{l.a2, r.a2};
        z1 = Double2{left.states[i].z1, right.states[i].z1};
        z2 = Double2{left.states[i].z2, right.states[i].z2};
    }

    void store (AntiAliasFilter& left, AntiAliasFilter& right, std::size_t i) const noexcept
    {
        left.states[i] = {z1[0], z2[0]};
        right.states[i] = {z1[1], z2[1]};
    }
};

// A whole cascade of S sections, its states held in locals while it runs.
template <std::size_t S>
struct CascadePair
{
    std::array<SectionPair, S> sections;

    void load (const AntiAliasFilter& left, const AntiAliasFilter& right) noexcept
    {
        for (std::size_t i = 0; i < S; ++i)
            sections[i].load (left, right, i);
    }

    void store (AntiAliasFilter& left, AntiAliasFilter& right) const noexcept
    {
        for (std::size_t i = 0; i < S; ++i)
            sections[i].store (left, right, i);
    }

    Double2 process (Double2 x) noexcept
    {
        for (auto& s : sections)
            s.process (x);
        return x;
    }
};

// Two pairs of six-section cascades (four channels: first left, right,
// second left, right) sample by sample, in AVX-512 vectors. Each 8-double
// vector holds sections i and i + 3 of the four channels, the second half
// three samples behind the first; every
// section still sees its own input sequence in order, so each lane gives
// what its own filter's processSample gives. begin runs the first three
// samples through the first half, step (t) sample t >= 3, end the last
// three through the second half. Only ever inlined into functions built for
// AVX-512; a template so that nothing of it is compiled elsewhere.
template <int Lag = 3>
struct TwoPairPipe
{
    using Double4 = simd::Double4;
    using Double8 = simd::Double8;

    using Section = SectionLanes<Double4>;
    using Oct = SectionLanes<Double8>;

    AntiAliasFilter* const* filters = nullptr;
    double* first = nullptr;
    double* second = nullptr;
    int count = 0;
    std::array<Section, 6> sections;
    std::array<Oct, 3> octs;
    Double4 older, old, recent;

    __attribute__ ((always_inline)) Double4 load (int t) const noexcept
    {
        Double2 a, b;
        std::memcpy (&a, first + 2 * t, sizeof (a));
        std::memcpy (&b, second + 2 * t, sizeof (b));
        return PELMORA_SHUFFLE (a, b, 0, 1, 2, 3);
    }

    __attribute__ ((always_inline)) void store (int t, Double4 y) const noexcept
    {
        const Double2 a = PELMORA_SHUFFLE (y, y, 0, 1);
        const Double2 b = PELMORA_SHUFFLE (y, y, 2, 3);
        std::memcpy (first + 2 * t, &a, sizeof (a));
        std::memcpy (second + 2 * t, &b, sizeof (b));
    }

    __attribute__ ((always_inline)) static Double8 join (Double4 a, Double4 b) noexcept { return PELMORA_SHUFFLE (a, b, 0, 1, 2, 3, 4, 5, 6, 7); }

    // count > Lag samples of each pair; all four cascades have six sections.
    __attribute__ ((always_inline)) void begin (AntiAliasFilter* const* f, double* firstData, double* secondData, int n) noexcept
    {
        filters = f;
        first = firstData;
        second = secondData;
        count = n;
        for (std::size_t i = 0; i < 6; ++i)
        {
            const FilterSection* c[4];
            const SectionState* z[4];
            for (std::size_t k = 0; k < 4; ++k)
            {
                c[k] = &filters[k]->sections[i];
                z[k] = &filters[k]->states[i];
            }
            sections[i] = {Double4{c[0]->b0, c[1]->b0, c[2]->b0, c[3]->b0},
                           Double4{c[0]->b1, c[1]->b1, c[2]->b1, c[3]->b1},
                           Double4{c[0]->b2, c[1]->b2, c[2]->b2, c[3]->b2},
                           Double4{c[0]->a1, c[1]->a1, c[2]->a1, c[3]->a1},
                           Double4{c[0]->a2, c[1]->a2, c[2]->a2, c[3]->a2},
                           Double4{z[0]->z1, z[1]->z1, z[2]->z1, z[3]->z1},
                           Double4{z[0]->z2, z[1]->z2, z[2]->z2, z[3]->z2}};
        }

        Double4 pending[Lag];
        for (int t = 0; t < Lag; ++t)
        {
            Double4 x = load (t);
            for (std::size_t i = 0; i < 3; ++i)
                sections[i].process (x);
            pending[t] = x;
        }
        older = pending[0];
        old = pending[1];
        recent = pending[2];

        for (std::size_t i = 0; i < 3; ++i)
        {
            const auto& a = sections[i];
            const auto& b = sections[i + 3];
            octs[i] = {join (a.b0, b.b0), join (a.b1, b.b1), join (a.b2, b.b2), join (a.a1, b.a1), join (a.a2, b.a2), join (a.z1, b.z1), join (a.z2, b.z2)};
        }
    }

    __attribute__ ((always_inline)) void step (int t) noexcept
    {
        Double8 x = join (load (t), older);
        for (auto& o : octs)
            o.process (x);
        older = old;
        old = recent;
        recent = PELMORA_SHUFFLE (x, x, 0, 1, 2, 3);
        store (t - Lag, PELMORA_SHUFFLE (x, x, 4, 5, 6, 7));
    }

    __attribute__ ((always_inline)) void end() noexcept
    {
        for (std::size_t i = 0; i < 3; ++i)
        {
            sections[i].z1 = PELMORA_SHUFFLE (octs[i].z1, octs[i].z1, 0, 1, 2, 3);
            sections[i].z2 = PELMORA_SHUFFLE (octs[i].z2, octs[i].z2, 0, 1, 2, 3);
            sections[i + 3].z1 = PELMORA_SHUFFLE (octs[i].z1, octs[i].z1, 4, 5, 6, 7);
            sections[i + 3].z2 = PELMORA_SHUFFLE (octs[i].z2, octs[i].z2, 4, 5, 6, 7);
        }

        const Double4 pending[Lag] = {older, old, recent};
        for (int p = 0; p < Lag; ++p)
        {
            Double4 x = pending[p];
            for (std::size_t i = 3; i < 6; ++i)
                sections[i].process (x);
            store (count - Lag + p, x);
        }

        // Stored lane by lane: a record may stand in more than one lane, and
        // then every one of them holds the same states.
        for (std::size_t i = 0; i < 6; ++i)
            for (std::size_t c = 0; c < 4; ++c)
                filters[c]->states[i] = {sections[i].z1[c], sections[i].z2[c]};
    }
};

// Both channels' cascades over count interleaved samples, in place, with
// the code for the given instruction set: what AntiAliasFilter::processPair
// runs.
void runPair (AntiAliasFilter& left, AntiAliasFilter& right, double* interleaved, int count, InstructionSet set) noexcept;

// Two such pairs, each over its own buffer: AntiAliasFilter::processTwoPairs.
void runTwoPairs (AntiAliasFilter* const filters[4], double* first, double* second, int count, InstructionSet set) noexcept;

} // namespace pelmora::filterlanes
