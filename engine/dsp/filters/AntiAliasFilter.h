#pragma once

#include "InstructionSet.h"
#include "LowpassDesigner.h"

#include <vector>

namespace pelmora
{

struct SectionState
{
    double z1 = 0.0;
    double z2 = 0.0;
};

// A lowpass cascade in double precision, its sections stepped in transposed
// direct form II (stepSection). prepare writes every field of the design
// request below and designs from it: an elliptic lowpass with -0.01 dB at the
// passband edge (the float -0.01f widened) and -90 dB from the stopband edge.
// The request's initial values are never designed from; until prepare the
// cascade is empty, and an empty cascade passes input through.
struct AntiAliasFilter
{
    LowpassSpec spec{48000.0, 0, 20000.0, 22000.0, -1.0, -120.0};
    std::vector<FilterSection> sections;
    std::vector<SectionState> states;

    void prepare (float sampleRate, float passbandEdge, float stopbandEdge);

    // One sample of this filter alone: the pair code below with the filter
    // in both lanes.
    double processSample (double x) noexcept;

    // Runs count samples through two filters at once, left in the even and
    // right in the odd entries of interleaved, in place; each lane gives bit
    // for bit what its own filter gives sample by sample, whichever
    // instruction set runs it. The two cascades must have the same
    // number of sections; they may be one and the same record. With AVX2 a
    // six-section cascade runs in wider vectors.
    static void processPair (AntiAliasFilter& left, AntiAliasFilter& right, double* interleaved, int count, InstructionSet set = InstructionSet::portable) noexcept;

    // Two pairs at once, each over its own interleaved buffer of count
    // samples (the engine's upsampling filters on one block beside its
    // downsampling filters on another): the same results as two processPair
    // calls. With AVX-512 six-section cascades share its vectors; otherwise
    // the pairs run in turn.
    static void processTwoPairs (AntiAliasFilter& firstLeft,
                                 AntiAliasFilter& firstRight,
                                 double* first,
                                 AntiAliasFilter& secondLeft,
                                 AntiAliasFilter& secondRight,
                                 double* second,
                                 int count,
                                 InstructionSet set) noexcept;
};

} // namespace pelmora
