#pragma once

#include "RoadInputs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace pelmora
{

// Parameter IDs: the keys by which the road reads and the editor binds.
namespace ParameterIDs
{
    inline constexpr const char* lfoSpeed = "LFOSpeed";
    inline constexpr const char* lfoSyncSpeed = "LFOSyncSpeed";
    inline constexpr const char* lfoShape = "LFOShape";
    inline constexpr const char* lfoWidth = "LFOWidth";
    inline constexpr const char* rndSpeed = "RNDSpeed";
    inline constexpr const char* rndSyncSpeed = "RNDSyncSpeed";
    inline constexpr const char* rndShape = "RNDShape";
    inline constexpr const char* rndEnvTo = "RNDEnvTo";
    inline constexpr const char* envSpeed = "ENVSpeed";
    inline constexpr const char* envSensitivity = "ENVSensitivity";
    inline constexpr const char* tonePolarimix = "TONEPolarimix";
    inline constexpr const char* toneStages = "TONEStages";
    inline constexpr const char* modLfo = "MODLfo";
    inline constexpr const char* modRnd = "MODRnd";
    inline constexpr const char* mainFrequency = "MAINFrequency";
    inline constexpr const char* mainFeedback = "MAINFeedback";
    inline constexpr const char* inputLevel = "INPUTLevel";
    inline constexpr const char* outputLevel = "OUTPUTLevel";
    inline constexpr const char* toneStretch = "TONEStretch";
    inline constexpr const char* rndWidth = "RNDWidth";
    inline constexpr const char* lfoSync = "LFOSync";
    inline constexpr const char* rndSync = "RNDSync";
    inline constexpr const char* rndBounce = "RNDBounce";
    inline constexpr const char* envFlip = "ENVFlip";
    inline constexpr const char* rndWave = "RNDWave";
} // namespace ParameterIDs

// Every parameter's ID carries this version.
inline constexpr int parameterVersion = 1;

enum class ParameterKind
{
    continuous, // 0..1 in steps of 0.01
    choice,     // an index into one of the two lists below
    toggle      // off or on
};

enum class ChoiceList
{
    none,
    tempoDivisions,
    stageLayouts
};

struct ParameterInfo
{
    const char* id;
    const char* name;
    ParameterKind kind;
    float defaultValue; // the plain value: 0..1, a choice index, 0 or 1
    ChoiceList choices;
    float ParameterValues::*field; // where the road expects the value
};

inline constexpr int numParameters = 25;

// The one parameter table, in the order the host lists the parameters.
extern const std::array<ParameterInfo, numParameters> parameterTable;

// Slowest to fastest; "d" dotted, "t" triplet.
extern const std::array<const char*, 17> tempoDivisionNames;

// Stage count, " :", then the heard stages joined by " + ".
extern const std::array<const char*, 17> stageLayoutNames;

// The tree's value of every parameter, in table order.
using ParameterValuePointers = std::array<std::atomic<float>*, numParameters>;

// Looks every value up by ID. Done once: each lookup is a string search.
ParameterValuePointers findParameterValues (juce::AudioProcessorValueTreeState& parameters);

// Reads every value, once per block on the audio thread. Lock-free: each is
// an atomic. A value the tree lacks stays 0.
ParameterValues readParameterValues (const ParameterValuePointers& values) noexcept;

} // namespace pelmora

// The 25 parameters, flat, in table order; the tree takes ownership.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
