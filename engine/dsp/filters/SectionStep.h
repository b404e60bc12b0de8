#pragma once

namespace pelmora
{

// One sample through one second-order section in transposed direct form II:
//
//     y  = b0 x + z1
//     z1 = (b1 x + z2) - a1 y
//     z2 = b2 x - a2 y
//
// in that order, each product rounded on its own, so that every filter that
// steps through it gives the same output bit for bit at any width. V is
// double, or vector lanes that carry several sections' signals side by side;
// C is V, or double when one design serves every lane. Always inlined, so
// that the wide callers compile it for their own instruction set.
//
// x goes in and y comes out in place, and nothing passes by value: wide
// vectors never cross a call whose target lacks their instruction set.
template <typename V, typename C>
__attribute__ ((always_inline)) inline void stepSection (V& x, const C& b0, const C& b1, const C& b2, const C& a1, const C& a2, V& z1, V& z2) noexcept
{
    const V y = b0 * x + z1;
    z1 = (b1 * x + z2) - a1 * y;
    z2 = b2 * x - a2 * y;
    x = y;
}

} // namespace pelmora
