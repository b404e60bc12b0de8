/*
 * Designs the cascade from the request on prepare and sends every sample through the pair code in
 * filterlanes. A single sample is run as a pair of one, with the filter in both lanes.
 */
#include "AntiAliasFilter.h"

#include "FilterLanes.h"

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

    // One state per section, all zeroed. prepare therefore restarts the filter from silence. A
    // request outside the designer's domain leaves both vectors empty.
    states.resize (sections.size());
    for (auto& s : states)
        s = {};
}

double AntiAliasFilter::processSample (double x) noexcept
{
    // The filter in both lanes of a pair: the lanes agree, so it keeps one
    // set of states.
    double lanes[2] = {x, x};
    // The default instruction set (portable) is used here, with count 1. The lane-0 result stands
    // for both lanes.
    processPair (*this, *this, lanes, 1);
    return lanes[0];
}

void AntiAliasFilter::processTwoPairs (AntiAliasFilter& firstLeft,
                                       AntiAliasFilter& firstRight,
                                       double* first,
                                       AntiAliasFilter& secondLeft,
                                       AntiAliasFilter& secondRight,
                                       double* second,
                                       int count,
                                       InstructionSet set) noexcept
{
    AntiAliasFilter* const filters[4] = {&firstLeft, &firstRight, &secondLeft, &secondRight};
    // The array's order (first pair, then second) is the layout runTwoPairs reads.
    filterlanes::runTwoPairs (filters, first, second, count, set);
}

void AntiAliasFilter::processPair (AntiAliasFilter& left, AntiAliasFilter& right, double* interleaved, int count, InstructionSet set) noexcept
{
    filterlanes::runPair (left, right, interleaved, count, set);
}

} // namespace pelmora
