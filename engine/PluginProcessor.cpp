#include "PluginProcessor.h"

#include "Parameters.h"
#include "PluginEditor.h"

#include <cmath>
#include <cstring>

namespace
{
const juce::Identifier stateType{"Pelmora"};
const juce::Identifier versionProperty{"version"};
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
}

void PelmoraAudioProcessor::releaseResources() {}

void PelmoraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numIn = getTotalNumInputChannels();
    const int numOut = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    for (int ch = numIn; ch < numOut && ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    const auto values = pelmora::readParameterValues (parameterValues);
    const auto transport = readTransport (getPlayHead());
    const int numChannels = juce::jmin (numIn, buffer.getNumChannels(), 2);

    road.process (values, transport, buffer.getArrayOfWritePointers(), numChannels, numSamples, meterValues);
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
    if (const auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void PelmoraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = parseStateXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (stateType.toString()))
        return;

    const auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid() || ! tree.hasType (stateType))
        return;

    parameters.replaceState (tree);
    // The tree describes the running build, whatever wrote the saved copy.
    parameters.state.setProperty (versionProperty, stateVersion, nullptr);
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
