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
};

} // namespace pelmora
