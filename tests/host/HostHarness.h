#pragma once

#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pelmora::host
{

enum class Format
{
    vst3,
    lv2
};

const char* formatName (Format format);

// The plug-in's own parameter table (IDs, names, kinds, defaults), which the
// engine's tests pin to the published values: here it is what a host must see.
const pelmora::ParameterInfo* findParameterInfo (const juce::String& id);

// The entries a host shows for a choice parameter; null for the others.
const std::array<const char*, 17>* choiceNames (const pelmora::ParameterInfo& info);

// The 0..1 value a host sends for a plain value of this parameter.
float normalisedValue (const pelmora::ParameterInfo& info, float plainValue);

// Plain values by parameter ID; the rest stay as they are.
using Settings = std::vector<std::pair<juce::String, float>>;

// Loads the bundles of this build through JUCE's hosting classes. Owns a
// throw-away HOME for the lifetime of the host: the LV2 host scans ~/.lv2 when
// it starts, and an installed copy of the plug-in must not stand in for the
// one under test.
class PluginHost
{
public:
    PluginHost();
    ~PluginHost();

    // Null (with a failure recorded) when the bundle cannot be loaded.
    std::unique_ptr<juce::AudioPluginInstance> load (Format format, double sampleRate, int blockSize);

    // The hosted parameter that stands for a parameter ID: VST3 hosts see a
    // hash of the ID, LV2 hosts the ID appended to the plug-in's URI.
    static juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, Format format, const juce::String& id);

private:
    juce::PluginDescription describe (Format format);

    juce::File home;
    juce::String previousHome;
    bool hadHome = false;
    juce::AudioPluginFormatManager formats;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginHost)
};

// The processor compiled into this executable from the plug-in's own sources.
std::unique_ptr<juce::AudioProcessor> createInProcessProcessor();

// The in-process processor's parameter of this ID (null when absent).
juce::AudioProcessorParameter* findInProcessParameter (juce::AudioProcessor& processor, const juce::String& id);

// Sends each setting through the parameter API the way a host does.
using ParameterFinder = std::function<juce::AudioProcessorParameter*(const juce::String&)>;
void applySettings (const Settings& settings, const ParameterFinder& find);

void prepare (juce::AudioProcessor& processor, double sampleRate, int blockSize);

// Runs the input through in blocks of blockSize; before the sample listed in
// an event, calls its action (host automation). A block that an event falls
// inside is split there, as hosts do.
using BlockEvent = std::pair<int, std::function<void()>>;
juce::AudioBuffer<float> render (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize, const std::vector<BlockEvent>& events = {});

// Deterministic stereo programme: two sines under noise that differs between
// the channels, about -17 dBFS RMS, so the phaser has something to act on at
// every frequency.
juce::AudioBuffer<float> makeTestSignal (double sampleRate, int numSamples);

juce::AudioBuffer<float> makeSilence (int numSamples);

// Runs the message loop until done() holds or the time-out passes; returns
// done(). What plug-ins post to their host arrives this way.
bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs = 2000);

double rms (const juce::AudioBuffer<float>& buffer, int startSample = 0);
// RMS of a - b over the RMS of b.
double relativeDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int startSample = 0);
double maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int startSample = 0);
bool allFinite (const juce::AudioBuffer<float>& buffer);

} // namespace pelmora::host
