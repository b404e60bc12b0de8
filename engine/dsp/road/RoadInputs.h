#pragma once

#include <array>
#include <atomic>

namespace pelmora
{

// The 25 parameter values as the host holds them, in the parameter table's
// order: floats 0..1, choices as their index, switches 0 or 1.
struct ParameterValues
{
    float lfoSpeed = 0.0f;
    float lfoSyncSpeed = 0.0f;
    float lfoShape = 0.0f;
    float lfoWidth = 0.0f;
    float rndSpeed = 0.0f;
    float rndSyncSpeed = 0.0f;
    float rndShape = 0.0f;
    float rndEnvTo = 0.0f;
    float envSpeed = 0.0f;
    float envSensitivity = 0.0f;
    float tonePolarimix = 0.0f;
    float toneStages = 0.0f;
    float modLfo = 0.0f;
    float modRnd = 0.0f;
    float mainFrequency = 0.0f;
    float mainFeedback = 0.0f;
    float inputLevel = 0.0f;
    float outputLevel = 0.0f;
    float toneStretch = 0.0f;
    float rndWidth = 0.0f;
    float lfoSync = 0.0f;
    float rndSync = 0.0f;
    float rndBounce = 0.0f;
    float envFlip = 0.0f;
    float rndWave = 0.0f;
};

// What the host's play head said for this block.
struct HostTransport
{
    bool hasPlayHead = false;
    bool hasPosition = false;
    bool hasTempo = false;
    double bpm = 0.0;
    bool isPlaying = false;
    bool hasPpqPosition = false;
    double ppqPosition = 0.0;
};

// LFO, random modulator, envelope, input level: written by the audio thread,
// polled by the editor without a lock.
using MeterValues = std::array<std::atomic<float>, 4>;

} // namespace pelmora
