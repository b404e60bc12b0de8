#pragma once

#include "AntiAliasFilter.h"
#include "SimdLanes.h"

#include <array>
#include <cstddef>

// The anti-aliasing cascades of both channels in the two lanes of a double
// vector. Inside the DSP library only.
namespace pelmora::filterlanes
{

using simd::Double2;

// One section of both channels; the negated feedback coefficients are
// exact, so the products equal those of processSample.
struct SectionPair
{
    Double2 b0, b1, b2, minusA1, minusA2;
    Double2 z1, z2;

    void load (const AntiAliasFilter& left, const AntiAliasFilter& right, std::size_t i) noexcept
    {
        const auto& l = left.sections[i];
        const auto& r = right.sections[i];
        b0 = Double2{l.b0, r.b0};
        b1 = Double2{l.b1, r.b1};
        b2 = Double2{l.b2, r.b2};
        minusA1 = Double2{-l.a1, -r.a1};
        minusA2 = Double2{-l.a2, -r.a2};
        z1 = Double2{left.states[i].z1, right.states[i].z1};
        z2 = Double2{left.states[i].z2, right.states[i].z2};
    }

    void store (AntiAliasFilter& left, AntiAliasFilter& right, std::size_t i) const noexcept
    {
        left.states[i] = {z1[0], z2[0]};
        right.states[i] = {z1[1], z2[1]};
    }

    Double2 process (Double2 x) noexcept
    {
        const Double2 y = b0 * x + z1;
        z1 = (minusA1 * y) + (b1 * x + z2);
        z2 = (b2 * x) + (minusA2 * y);
        return y;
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
            x = s.process (x);
        return x;
    }
};

} // namespace pelmora::filterlanes
