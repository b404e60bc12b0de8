#pragma once

#include "LowpassDesigner.h"

#include <vector>

namespace pelmora
{

struct SectionState
{
    double z1 = 0.0;
    double z2 = 0.0;
};

// Elliptic lowpass (0.01 dB ripple, 90 dB stopband) run one sample at a time in
// double precision, transposed direct form II. An empty cascade passes input through.
struct AntiAliasFilter
{
    LowpassSpec spec{48000.0, 0, 20000.0, 22000.0, -1.0, -120.0};
    std::vector<FilterSection> sections;
    std::vector<SectionState> states;

    void prepare (float sampleRate, float passbandEdge, float stopbandEdge);
    double processSample (double x) noexcept;

    // Runs count samples through two filters at once, left in the even and
    // right in the odd entries of interleaved, in place; each lane gives bit
    // for bit what processSample would. The two cascades must have the same
    // number of sections; they may be one and the same record. wideLanes
    // lets a six-section cascade use AVX2 (the caller has checked the CPU).
    static void processPair (AntiAliasFilter& left, AntiAliasFilter& right, double* interleaved, int count, bool wideLanes = false) noexcept;

    // Two pairs at once, each over its own interleaved buffer of count
    // samples (the engine's upsampling filters on one block beside its
    // downsampling filters on another): the same results as two processPair
    // calls. widestLanes lets six-section cascades share AVX-512 vectors
    // (the caller has checked the CPU); otherwise the pairs run in turn.
    static void processTwoPairs (AntiAliasFilter& firstLeft,
                                 AntiAliasFilter& firstRight,
                                 double* first,
                                 AntiAliasFilter& secondLeft,
                                 AntiAliasFilter& secondRight,
                                 double* second,
                                 int count,
                                 bool wideLanes,
                                 bool widestLanes) noexcept;
};

} // namespace pelmora
