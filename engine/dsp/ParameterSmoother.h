#pragma once

#include <array>

namespace pelmora
{

// One-pole glide from a block-rate target to a per-sample ramp. The owner sets
// a target once per block, calls process(n) and reads ramp[0 .. n-1]. A settled
// smoother keeps its target in every ramp entry, so reading it costs nothing.
struct ParameterSmoother
{
    static constexpr int maxRampLength = 1024;

    float sampleRate = 44100.0f;
    float cutoffHz = 5.0f;
    float coefficient = 0.0f;
    float target = 0.0f;
    float current = 0.0f;
    bool active = false;
    std::array<float, maxRampLength> ramp{};

    ParameterSmoother() = default;
    explicit ParameterSmoother (float cutoff)
        : cutoffHz (cutoff)
    {
    }

    void prepare (float newSampleRate);
    void setTarget (float value);
    void process (int n);
};

} // namespace pelmora
