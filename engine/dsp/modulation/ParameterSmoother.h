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

    // True when the last process() left one value in all the entries it was
    // asked for: settled, or gliding so close to the target that a step no
    // longer moves the value in single precision (which happens for targets
    // from about 1.5 up, still more than 0.0001 away). Readers may then work
    // out what depends on the value once per chunk.
    bool rampIsConstant = true;

    // How many leading ramp entries are known to hold current, so that a
    // stalled glide does not write the same values chunk after chunk. Only
    // this record's own functions write the ramp.
    int entriesHoldingCurrent = 0;

    ParameterSmoother() = default;
    explicit ParameterSmoother (float cutoff)
        : cutoffHz (cutoff)
    {
    }

    void prepare (float newSampleRate);
    void setTarget (float value);
    void process (int n);

    // A smoother whose value is not finite snaps to its target, or to 0
    // when the target is not finite either.
    void restartIfNotFinite() noexcept;
};

} // namespace pelmora
