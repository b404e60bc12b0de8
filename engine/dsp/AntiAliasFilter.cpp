#include "AntiAliasFilter.h"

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

    sections = designLowpassIIR (spec);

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

    for (size_t i = 0; i < count; ++i)
    {
        const auto& c = coeffs[i];
        auto& s = state[i];
        const double y = c.b0 * x + s.z1;
        s.z1 = (-c.a1 * y) + (c.b1 * x + s.z2);
        s.z2 = (c.b2 * x) + (-c.a2 * y);
        x = y;
    }

    return x;
}

} // namespace pelmora
