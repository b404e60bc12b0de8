#include "Parameters.h"
#include "PluginProcessor.h"

#include <cmath>
#include <gtest/gtest.h>

// The processor saves its parameter tree and restores it only from a
// well-formed tree of its own type.
namespace
{
void processOnce (PelmoraAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

TEST (ProcessorState, RoundTripsTheParameterTree)
{
    PelmoraAudioProcessor source;
    source.parameters.getParameter ("MAINFrequency")->setValueNotifyingHost (0.37f);
    source.parameters.getParameter ("TONEStages")->setValueNotifyingHost (1.0f);
    source.parameters.getParameter ("ENVFlip")->setValueNotifyingHost (1.0f);

    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    ASSERT_GT (blob.getSize(), 8u);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("Pelmora"));
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.1.0");

    PelmoraAudioProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (restored.parameters.getRawParameterValue ("MAINFrequency")->load(), 0.37f);
    EXPECT_EQ (restored.parameters.getRawParameterValue ("TONEStages")->load(), 16.0f);
    EXPECT_EQ (restored.parameters.getRawParameterValue ("ENVFlip")->load(), 1.0f);
    EXPECT_FLOAT_EQ (restored.parameters.getRawParameterValue ("LFOSpeed")->load(), 0.2f);
    EXPECT_EQ (restored.parameters.state.getProperty ("version").toString(), "1.1.0");
}

juce::MemoryBlock blobOf (const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    if (auto xml = juce::parseXML (xmlText))
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}

TEST (ProcessorState, BadDataChangesNothing)
{
    PelmoraAudioProcessor source;
    source.parameters.getParameter ("MAINFrequency")->setValueNotifyingHost (0.9f);
    juce::MemoryBlock valid;
    source.getStateInformation (valid);

    juce::MemoryBlock truncated (valid.getData(), valid.getSize() / 2);
    juce::MemoryBlock headerOnly (valid.getData(), 8);
    juce::MemoryBlock garbage (4096);
    juce::Random random (42);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);

    // The right header in front of bytes that are not UTF-8.
    juce::MemoryBlock badText (valid.getData(), 8);
    const char invalid[] = {'<', 'P', (char) 0xC3, (char) 0x28, (char) 0xF0, (char) 0x90};
    badText.append (invalid, sizeof (invalid));

    // The header claims far more text than there is.
    juce::MemoryBlock overlong (valid);
    const juce::uint32 hugeLength = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x7fffffff);
    overlong.copyFrom (&hugeLength, 4, 4);

    const auto foreign = blobOf ("<Other><PARAM id=\"MAINFrequency\" value=\"0.9\"/></Other>");
    const auto plainText = juce::MemoryBlock (juce::String ("<Pelmora><PARAM id=\"MAINFrequency\" value=\"0.9\"/></Pelmora>").toRawUTF8(), 60);

    struct Case
    {
        const char* name;
        const void* data;
        int size;
    };

    const Case cases[] = {
        {"null", nullptr, 0},
        {"null with a size", nullptr, 100},
        {"negative size", valid.getData(), -5},
        {"empty", valid.getData(), 0},
        {"header only", headerOnly.getData(), (int) headerOnly.getSize()},
        {"truncated", truncated.getData(), (int) truncated.getSize()},
        {"garbage", garbage.getData(), (int) garbage.getSize()},
        {"invalid text", badText.getData(), (int) badText.getSize()},
        {"overlong length", overlong.getData(), (int) overlong.getSize() / 3},
        {"foreign tree", foreign.getData(), (int) foreign.getSize()},
        {"xml without header", plainText.getData(), (int) plainText.getSize()},
    };

    for (const auto& c : cases)
    {
        PelmoraAudioProcessor processor;
        const auto before = processor.parameters.copyState().toXmlString();
        processor.setStateInformation (c.data, c.size);
        EXPECT_EQ (processor.parameters.copyState().toXmlString(), before) << c.name;
        EXPECT_EQ (processor.parameters.getRawParameterValue ("MAINFrequency")->load(), 0.5f) << c.name;
    }
}

TEST (ProcessorState, HostileValuesInAWellFormedTreeKeepAudioFinite)
{
    PelmoraAudioProcessor processor;
    juce::String xml ("<Pelmora version=\"0.1\">");
    for (const auto& info : pelmora::parameterTable)
        xml << "<PARAM id=\"" << info.id << "\" value=\"nan\"/>";
    xml << "</Pelmora>";
    const auto blob = blobOf (xml);
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (processor.parameters.state.getProperty ("version").toString(), "1.1.0");

    processor.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::Random random (3);
    for (int block = 0; block < 50; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);
        processOnce (processor, buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
}

} // namespace
