#pragma once

#include "BlockRoad.h"
#include "RoadProbe.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

// Drives a BlockRoad as the processor does, without JUCE.
namespace roadtest
{

// The parameter set's defaults as plain values.
inline pelmora::ParameterValues defaultValues()
{
    pelmora::ParameterValues v;
    v.lfoSpeed = 0.2f;
    v.lfoSyncSpeed = 6.0f;
    v.lfoShape = 0.5f;
    v.lfoWidth = 0.5f;
    v.rndSpeed = 0.5f;
    v.rndSyncSpeed = 6.0f;
    v.rndShape = 0.8f;
    v.rndEnvTo = 0.5f;
    v.envSpeed = 0.5f;
    v.envSensitivity = 0.0f;
    v.tonePolarimix = 0.85f;
    v.toneStages = 10.0f;
    v.modLfo = 0.5f;
    v.modRnd = 0.25f;
    v.mainFrequency = 0.5f;
    v.mainFeedback = 0.5f;
    v.inputLevel = 0.68f;
    v.outputLevel = 0.68f;
    return v;
}

// Deterministic white noise in -amplitude .. amplitude.
inline std::vector<float> noise (size_t n, unsigned seed, float amplitude = 0.5f)
{
    std::vector<float> v (n);
    for (auto& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        x = amplitude * ((float) (seed >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

// The instruction sets this processor runs the road's lanes with, narrowest
// first.
inline std::vector<pelmora::InstructionSet> instructionSets()
{
    return pelmora::instructionSetsUpTo (pelmora::hostInstructionSet());
}

// The lane widths this processor runs the road's passes at: four always,
// eight where it has AVX2.
inline std::vector<bool> laneWidths()
{
    if (pelmora::hostInstructionSet() >= pelmora::InstructionSet::avx2)
        return {false, true};
    return {false};
}

// The set that runs the road's passes four or eight lanes wide.
inline pelmora::InstructionSet setForWidth (bool wide)
{
    return wide ? pelmora::InstructionSet::avx2 : pelmora::InstructionSet::portable;
}

// The depth a source gets with its knob at 1 and the other at 0: the depth
// curve's ends 1 and 0.000001 weighted as 1 * 1 / (1 + 0.000001).
inline constexpr float soleDepth = 1.0f / 1.000001f;

// A transport that plays without a tempo: synced sources get a rate of 0 and
// sit at the phase of the song position, taken again at every block.
inline pelmora::HostTransport frozenTransportAt (double ppq)
{
    return {true, true, false, 0.0, true, true, ppq};
}

struct Harness
{
    std::unique_ptr<pelmora::BlockRoad> road = std::make_unique<pelmora::BlockRoad>();
    pelmora::MeterValues meters{};
    pelmora::ParameterValues values = defaultValues();
    pelmora::HostTransport transport;
    std::vector<float> left, right;

    explicit Harness (double rate = 44100.0)
    {
        // The random modulator draws from the C library's generator.
        std::srand (1);
        road->prepare (rate);
    }

    // One block with the given input on both channels (or only the left
    // when mono); the output stays in left and right.
    void process (int numSamples, float input = 0.0f, int numChannels = 2)
    {
        left.assign ((size_t) std::max (numSamples, 0), input);
        right.assign ((size_t) std::max (numSamples, 0), numChannels > 1 ? input : 0.0f);
        processBuffers (numChannels);
    }

    void processBuffers (int numChannels = 2)
    {
        float* channels[2] = {left.data(), right.data()};
        road->process (values, transport, channels, numChannels, (int) left.size(), meters);
    }

    // Blocks of 1024 until about `seconds` of audio has passed.
    void settle (double seconds, double rate = 44100.0, float input = 0.0f)
    {
        const int blocks = (int) (seconds * rate / 1024.0) + 1;
        for (int b = 0; b < blocks; ++b)
            process (1024, input);
    }

    const pelmora::BlockRoad::WorkArrays& chunk() const { return pelmora::RoadProbe::lastChunk (*road); }
};

// Lets the random modulator draw a few held values at its default speed,
// then gives it `speed` and `width` and lets its 30 Hz lowpass settle on what
// it then puts out, at full random depth and without the LFO.
inline void holdRandomValues (Harness& h, float speed, float width)
{
    h.values.modLfo = 0.0f;
    h.values.modRnd = 1.0f;
    h.values.rndShape = 0.0f;
    h.settle (2.0);
    h.values.rndSpeed = speed;
    h.values.rndWidth = width;
    h.settle (3.0);
}

} // namespace roadtest
