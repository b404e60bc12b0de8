#include "PluginProcessor.h"

#include "Parameters.h"
#include "PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const juce::Identifier stateType{"Pelmora"};
const juce::Identifier versionProperty{"version"};
// How the parameter tree stores each parameter: <PARAM id="..." value="..."/>.
const juce::Identifier parameterType{"PARAM"};
const juce::Identifier idProperty{"id"};
const juce::Identifier valueProperty{"value"};
constexpr const char* stateVersion = "1.1.0";

pelmora::HostTransport readTransport (juce::AudioPlayHead* playHead)
{
    pelmora::HostTransport transport;
    if (playHead == nullptr)
        return transport;

    transport.hasPlayHead = true;
    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return transport;

    transport.hasPosition = true;
    transport.isPlaying = position->getIsPlaying();

    // A broken host's NaN or infinity counts as no value, so it cannot
    // derail the synced phases for the rest of the session.
    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm))
    {
        transport.hasTempo = true;
        transport.bpm = *bpm;
    }

    if (const auto ppq = position->getPpqPosition(); ppq.hasValue() && std::isfinite (*ppq))
    {
        transport.hasPpqPosition = true;
        transport.ppqPosition = *ppq;
    }

    return transport;
}

// The inverse of copyXmlToBinary, bounded by the data actually handed over:
// truncated or garbled blobs give no element instead of an over-read.
std::unique_ptr<juce::XmlElement> parseStateXml (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;
    constexpr int headerSize = 8;

    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magicXmlNumber)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declaredLength <= 0)
        return {};

    const char* text = bytes + headerSize;
    const auto available = (size_t) juce::jmin (declaredLength, sizeInBytes - headerSize);
    const auto* end = static_cast<const char*> (std::memchr (text, 0, available));
    const auto length = (int) (end != nullptr ? (size_t) (end - text) : available);

    if (length == 0 || ! juce::CharPointer_UTF8::isValidString (text, length))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, length));
}

// A saved parameter value the tree can use: a finite number, or text that is
// a plain decimal number (sign, digits, point, exponent) with a finite value.
// "nan", "inf", "abc" and "0.5x" are not; an overflowing "1e999" is not.
bool isUsableParameterValue (const juce::var& value)
{
    if (! value.isString())
        return (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
               && std::isfinite ((double) value);

    const auto text = value.toString().trim();
    auto p = text.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0;
    for (; p.isDigit(); ++p)
        ++digits;

    if (*p == '.')
        for (++p; p.isDigit(); ++p)
            ++digits;

    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;

        if (! p.isDigit())
            return false;

        while (p.isDigit())
            ++p;
    }

    return p.isEmpty() && std::isfinite (text.getDoubleValue());
}
} // namespace

//==============================================================================
PelmoraAudioProcessor::PelmoraAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, stateType, createParameterLayout())
{
    parameters.state.setProperty (versionProperty, stateVersion, nullptr);

    parameterValues = pelmora::findParameterValues (parameters);
}

PelmoraAudioProcessor::~PelmoraAudioProcessor() = default;

const juce::String PelmoraAudioProcessor::getName() const { return "Pelmora - Vellumoro"; }

void PelmoraAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // An unsupported rate leaves the road silent until a usable one arrives.
    const bool supported = road.prepare (sampleRate);
    setLatencySamples (supported ? road.latencySamples() : 0);

    for (auto& history : bypassHistory)
        history.fill (0.0f);
    bypassHistoryPosition = 0;

    const double fade = sampleRate > 0.0 && std::isfinite (sampleRate) ? bypassFadeSeconds * sampleRate : 1.0;
    bypassFadeLength = (int) juce::jlimit (1.0, (double) maxBypassFadeLength, std::round (fade));
    bypassSideKnown = false;
}

void PelmoraAudioProcessor::releaseResources() {}

void PelmoraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, false);
}

void PelmoraAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void PelmoraAudioProcessor::process (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = clearSurplusOutputs (buffer);
    const int numSamples = juce::jmax (buffer.getNumSamples(), 0);
    const int target = bypassed ? 0 : bypassFadeLength;

    if (! bypassSideKnown)
    {
        wetPosition = target;
        bypassSideKnown = true;
    }

    // While a switch fades, the first samples of the block mix the delayed
    // input with the processed signal; the rest of the block, and the whole
    // of a block that does not switch, takes one side. A road that sat idle
    // starts from rest.
    const int fade = juce::jmin (numSamples, std::abs (target - wetPosition));

    if (wetPosition == 0 && target != 0)
        road.restartAudioFromRest();

    const auto channels = channelPointers (buffer, numChannels);
    ChannelPointers dry{};
    ChannelPointers rest{};
    for (size_t ch = 0; ch < channels.size(); ++ch)
    {
        if (channels[ch] == nullptr)
            continue;

        dry[ch] = fadeDry[ch].data();
        std::copy_n (channels[ch], fade, dry[ch]);
        rest[ch] = channels[ch] + fade;
    }
    delayThroughHistory (dry, fade);

    if (bypassed)
    {
        // The road plays out the fade only; then it stays idle.
        delayThroughHistory (rest, numSamples - fade);
        if (fade > 0)
            runRoad (buffer, numChannels, fade);
    }
    else
    {
        recordBypassHistory (rest, numSamples - fade);
        runRoad (buffer, numChannels, numSamples);
    }

    const int step = bypassed ? -1 : 1;
    const float scale = 1.0f / (float) bypassFadeLength;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* data = channels[(size_t) ch];
        const float* delayed = dry[(size_t) ch];
        int position = wetPosition;

        for (int i = 0; i < fade; ++i)
        {
            position += step;
            const float wet = (float) position * scale;
            data[i] = wet * data[i] + (1.0f - wet) * delayed[i];
        }
    }

    wetPosition += step * fade;
}

void PelmoraAudioProcessor::runRoad (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    const auto values = pelmora::readParameterValues (parameterValues);
    const auto transport = readTransport (getPlayHead());
    road.process (values, transport, buffer.getArrayOfWritePointers(), numChannels, numSamples, meterValues);
}

int PelmoraAudioProcessor::clearSurplusOutputs (juce::AudioBuffer<float>& buffer) const
{
    const int numIn = getTotalNumInputChannels();
    for (int ch = numIn; ch < getTotalNumOutputChannels() && ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    return juce::jmin (numIn, buffer.getNumChannels(), 2);
}

PelmoraAudioProcessor::ChannelPointers PelmoraAudioProcessor::channelPointers (juce::AudioBuffer<float>& buffer, int numChannels)
{
    ChannelPointers channels{};
    for (int ch = 0; ch < numChannels; ++ch)
        channels[(size_t) ch] = buffer.getWritePointer (ch);
    return channels;
}

void PelmoraAudioProcessor::delayThroughHistory (const ChannelPointers& channels, int numSamples) noexcept
{
    static_assert ((bypassHistoryLength & (bypassHistoryLength - 1)) == 0, "the history wraps by masking");
    constexpr int mask = bypassHistoryLength - 1;
    const int delay = juce::jlimit (0, bypassHistoryLength, getLatencySamples());

    // Both histories move on together; a channel without input records silence.
    for (size_t ch = 0; ch < bypassHistory.size(); ++ch)
    {
        auto& history = bypassHistory[ch];
        float* data = channels[ch];
        int position = bypassHistoryPosition;

        for (int i = 0; i < numSamples; ++i)
        {
            const float x = data != nullptr ? data[i] : 0.0f;

            if (data != nullptr && delay > 0)
                data[i] = history[(size_t) ((position - delay) & mask)];

            history[(size_t) position] = x;
            position = (position + 1) & mask;
        }
    }

    bypassHistoryPosition = (bypassHistoryPosition + juce::jmax (numSamples, 0)) & mask;
}

void PelmoraAudioProcessor::recordBypassHistory (const ChannelPointers& channels, int numSamples) noexcept
{
    constexpr int mask = bypassHistoryLength - 1;
    numSamples = juce::jmax (numSamples, 0);

    // Only the last samples of the block can still be needed.
    for (size_t ch = 0; ch < bypassHistory.size(); ++ch)
    {
        auto& history = bypassHistory[ch];
        const float* data = channels[ch];

        for (int i = juce::jmax (0, numSamples - bypassHistoryLength); i < numSamples; ++i)
            history[(size_t) ((bypassHistoryPosition + i) & mask)] = data != nullptr ? data[i] : 0.0f;
    }

    bypassHistoryPosition = (bypassHistoryPosition + numSamples) & mask;
}

double PelmoraAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool PelmoraAudioProcessor::acceptsMidi() const { return false; }
bool PelmoraAudioProcessor::producesMidi() const { return false; }
bool PelmoraAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* PelmoraAudioProcessor::createEditor()
{
    return new WrappedPelmoraAudioProcessorEditor (*this);
}

bool PelmoraAudioProcessor::hasEditor() const { return true; }
int PelmoraAudioProcessor::getNumPrograms() { return 1; }
int PelmoraAudioProcessor::getCurrentProgram() { return 0; }
void PelmoraAudioProcessor::setCurrentProgram (int) {}
const juce::String PelmoraAudioProcessor::getProgramName (int) { return {}; }
void PelmoraAudioProcessor::changeProgramName (int, const juce::String&) {}

void PelmoraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The copy is this call's own, so it can be mended without a lock. The
    // parameters clamp and snap what they are given, while the tree keeps
    // what it was given until their values next move: the save holds the
    // values in use, so it restores what the plug-in plays.
    auto state = parameters.copyState();

    for (auto child : state)
    {
        const auto* inUse = child.hasType (parameterType)
                                ? parameters.getRawParameterValue (child.getProperty (idProperty).toString())
                                : nullptr;
        if (inUse == nullptr)
            continue;

        const float value = inUse->load();
        const auto& saved = child.getProperty (valueProperty);
        if (saved.isVoid() || saved.isString() || (float) saved != value)
            child.setProperty (valueProperty, value, nullptr);
    }

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void PelmoraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = parseStateXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (stateType.toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid() || ! tree.hasType (stateType))
        return;

    // A value that is not a finite number counts as no value: the parameter
    // takes its default, as it does for a PARAM without one. The rest of the
    // tree is taken as it is.
    for (auto child : tree)
        if (child.hasType (parameterType) && child.hasProperty (valueProperty)
            && ! isUsableParameterValue (child.getProperty (valueProperty)))
            child.removeProperty (valueProperty, nullptr);

    // The tree describes the running build, whatever wrote the saved copy.
    tree.setProperty (versionProperty, stateVersion, nullptr);

    // Hosts may restore from a thread of their own while the message thread
    // writes the parameter tree: the tree is handed over whole, under the
    // lock the parameter tree holds for it, and not touched afterwards.
    parameters.replaceState (tree);
}

bool PelmoraAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PelmoraAudioProcessor();
}
