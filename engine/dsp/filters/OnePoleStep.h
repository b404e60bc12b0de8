#pragma once

namespace pelmora
{

// One step of a one-pole lowpass: the state moves towards x by the product
// of the factors, state + ((x - state) f1 f2 ...), multiplied left to right
// and each product rounded on its own, so that a rate and a sample period
// given apart keep the rounding of each product, which their product worked
// out first would not. T is a float, or vector lanes that carry several
// filters side by side with the same arithmetic; a factor is a float or
// such lanes.
template <typename T, typename... Factors>
__attribute__ ((always_inline)) inline T followOnePole (T& state, T x, Factors... factors) noexcept
{
    static_assert (sizeof...(Factors) > 0, "a one-pole moves by at least one factor");
    state = state + ((x - state) * ... * factors);
    return state;
}

} // namespace pelmora
