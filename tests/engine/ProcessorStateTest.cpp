#include "MessagePump.h"
#include "Parameters.h"
#include "PluginProcessor.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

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

const pelmora::ParameterInfo& infoOf (const juce::String& id)
{
    for (const auto& info : pelmora::parameterTable)
        if (id == info.id)
            return info;

    ADD_FAILURE() << "no parameter " << id;
    return pelmora::parameterTable[0];
}

// The value attribute of the parameter's PARAM in a saved blob.
juce::String savedValue (PelmoraAudioProcessor& processor, const juce::String& id)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    if (xml == nullptr)
        return "(no state)";

    for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == id)
            return param->getStringAttribute ("value", "(none)");

    return "(no PARAM)";
}

// Each PARAM's value in a well-formed tree: a value that is not a finite number
// counts as a missing one, and a missing value or PARAM gives the default
// (within the float rounding of the tree's round trip through 0..1); finite
// values out of range are clamped. The other parameters of the tree are taken,
// and the next save holds the value in use.
TEST (ProcessorState, EachSavedValueIsTakenClampedOrCountedAsMissing)
{
    struct Case
    {
        const char* id;
        const char* param; // the case's PARAM element; empty: none
        float expected;    // plain value; NAN: the parameter's default
    };

    const float defaultValue = NAN;
    const Case cases[] = {
        {"MAINFrequency", "<PARAM id=\"MAINFrequency\" value=\"0.3\"/>", 0.3f},
        {"MAINFrequency", "<PARAM id=\"MAINFrequency\" value=\" 2.5e-1 \"/>", 0.25f},
        {"MAINFrequency", "<PARAM id=\"MAINFrequency\"/>", defaultValue},
        {"MAINFrequency", "", defaultValue},
        {"MAINFrequency", "<PARAM id=\"MAINFrequency\" value=\"nan\"/>", defaultValue},
        {"MAINFrequency", "<PARAM id=\"MAINFrequency\" value=\"NaN\"/>", defaultValue},
        {"MAINFrequency", "<PARAM id=\"MAINFrequency\" value=\"inf\"/>", defaultValue},
        {"MAINFrequency", "<PARAM id=\"MAINFrequency\" value=\"-inf\"/>", defaultValue},
        {"MAINFrequency", "<PARAM id=\"MAINFrequency\" value=\"1e999\"/>", defaultValue},
        {"MAINFrequency", "<PARAM id=\"MAINFrequency\" value=\"abc\"/>", defaultValue},
        {"MAINFrequency", "<PARAM id=\"MAINFrequency\" value=\"0.3x\"/>", defaultValue},
        {"MAINFrequency", "<PARAM id=\"MAINFrequency\" value=\"\"/>", defaultValue},
        {"MAINFrequency", "<PARAM id=\"MAINFrequency\" value=\"7\"/>", 1.0f},
        {"MAINFrequency", "<PARAM id=\"MAINFrequency\" value=\"-2\"/>", 0.0f},
        {"TONEStages", "<PARAM id=\"TONEStages\" value=\"5\"/>", 5.0f},
        {"TONEStages", "<PARAM id=\"TONEStages\" value=\"40\"/>", 16.0f},
        {"TONEStages", "<PARAM id=\"TONEStages\" value=\"inf\"/>", defaultValue},
        {"TONEStages", "<PARAM id=\"TONEStages\" value=\"abc\"/>", defaultValue},
        {"ENVFlip", "<PARAM id=\"ENVFlip\" value=\"nan\"/>", defaultValue},
        {"ENVFlip", "<PARAM id=\"ENVFlip\" value=\"-inf\"/>", defaultValue},
    };

    for (const auto& c : cases)
    {
        const juce::String name = juce::String (c.id) + " from '" + c.param + "'";
        const auto& info = infoOf (c.id);
        const float expected = std::isnan (c.expected) ? info.defaultValue : c.expected;

        PelmoraAudioProcessor processor;
        // Away from the default first, so that keeping the old value would show.
        auto* parameter = processor.parameters.getParameter (c.id);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (0.9f);
        const float before = processor.parameters.getRawParameterValue (c.id)->load();
        ASSERT_NE (before, info.defaultValue) << name;

        const auto blob = blobOf (juce::String ("<Pelmora version=\"1.1.0\">") + c.param
                                  + "<PARAM id=\"MAINFeedback\" value=\"0.25\"/></Pelmora>");
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        const float inUse = processor.parameters.getRawParameterValue (c.id)->load();
        EXPECT_FLOAT_EQ (inUse, expected) << name;
        EXPECT_TRUE (std::isfinite (parameter->getValue())) << name;
        EXPECT_EQ (processor.parameters.getRawParameterValue ("MAINFeedback")->load(), 0.25f) << name;

        // What is saved now is the value in use, and it comes back as itself.
        const auto saved = savedValue (processor, c.id);
        EXPECT_TRUE (saved.isNotEmpty() && saved.containsOnly ("0123456789.-+e")) << name << ", saved '" << saved << "'";
        EXPECT_EQ (saved.getFloatValue(), inUse) << name << ", saved '" << saved << "'";
        juce::MemoryBlock again;
        processor.getStateInformation (again);
        PelmoraAudioProcessor reloaded;
        reloaded.setStateInformation (again.getData(), (int) again.getSize());
        EXPECT_EQ (reloaded.parameters.getRawParameterValue (c.id)->load(), inUse) << name;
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
    for (const auto& info : pelmora::parameterTable)
    {
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (info.id)->load(), info.defaultValue) << info.id;
        EXPECT_FLOAT_EQ (savedValue (processor, info.id).getFloatValue(), info.defaultValue) << info.id;
    }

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

namespace
{
// What a save must hold whatever ran meanwhile: a Pelmora tree with every
// parameter once, each value a finite number within the parameter's range.
// Empty when it does; otherwise what is wrong.
juce::String checkSavedState (PelmoraAudioProcessor& processor, const juce::MemoryBlock& blob)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    if (xml == nullptr || ! xml->hasTagName ("Pelmora"))
        return "not a Pelmora tree";

    int found = 0;
    for (const auto* param : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        auto* parameter = processor.parameters.getParameter (id);
        // A saved tree may carry PARAMs of no parameter; they are kept as given.
        if (parameter == nullptr)
            continue;

        ++found;
        const auto text = param->getStringAttribute ("value");
        const float value = text.getFloatValue();
        const auto& range = parameter->getNormalisableRange();
        if (text.isEmpty() || ! text.containsOnly ("0123456789.-+e") || ! std::isfinite (value)
            || value < range.start || value > range.end)
            return id + " saved as '" + text + "'";
    }

    return found == pelmora::numParameters ? juce::String() : "saved " + juce::String (found) + " PARAMs";
}

// The states a host may hand over: its own saves, trees with odd values, and
// bytes that are no state at all.
std::vector<juce::MemoryBlock> makeStatesToRestore()
{
    std::vector<juce::MemoryBlock> states;
    juce::Random random (7);

    for (int i = 0; i < 6; ++i)
    {
        PelmoraAudioProcessor source;
        for (auto* parameter : source.getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());
        states.emplace_back();
        source.getStateInformation (states.back());
    }

    for (const char* xml : {"<Pelmora version=\"0.1\"><PARAM id=\"MAINFrequency\" value=\"nan\"/><PARAM id=\"TONEStages\" value=\"40\"/></Pelmora>",
                            "<Pelmora><PARAM id=\"MAINFrequency\" value=\"7\"/><PARAM id=\"ENVFlip\" value=\"abc\"/><PARAM id=\"Nope\" value=\"1\"/></Pelmora>",
                            "<Pelmora version=\"1.1.0\"><PARAM id=\"LFOSpeed\" value=\"1e999\"/><PARAM id=\"MAINFeedback\"/><PARAM id=\"RNDSyncSpeed\" value=\" 3.7 \"/></Pelmora>",
                            "<Pelmora/>"})
        states.push_back (blobOf (xml));

    juce::MemoryBlock garbage (2048);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);
    states.push_back (garbage);
    states.emplace_back (states.front().getData(), states.front().getSize() / 2);

    return states;
}
} // namespace

// Some hosts save and restore state from a thread of their own while the
// audio runs, automation moves parameters and the message thread writes the
// parameter tree on its timer. Every save holds a whole, valid state, the
// audio stays finite, and once the others stop, a restore on that thread
// saves exactly the values in use. Also meant to run under
// -DPELMORA_SANITIZE=thread, which must find nothing.
TEST (ProcessorState, SavesAndRestoresOnAHostThreadWhileAudioAutomationAndMessagesRun)
{
    PelmoraAudioProcessor processor;
    processor.prepareToPlay (48000.0, 128);
    const auto states = makeStatesToRestore();

    std::atomic<bool> stop{false};
    std::atomic<int> restores{0}, blocks{0}, moves{0};
    std::atomic<bool> audioFinite{true};
    juce::String badSave;

    std::thread stateThread ([&]
                             {
        juce::Random random (11);
        while (! stop.load())
        {
            const auto& state = states[(size_t) random.nextInt ((int) states.size())];
            processor.setStateInformation (state.getData(), (int) state.getSize());
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            if (const auto problem = checkSavedState (processor, saved); problem.isNotEmpty() && badSave.isEmpty())
                badSave = problem;
            ++restores;
        } });

    std::thread audioThread ([&]
                             {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        juce::Random random (12);
        while (! stop.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        audioFinite = false;
            ++blocks;
        } });

    std::thread automationThread ([&]
                                  {
        const auto& parameters = processor.getParameters();
        juce::Random random (13);
        while (! stop.load())
        {
            auto* parameter = parameters[random.nextInt (parameters.size())];
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (random.nextFloat());
            parameter->endChangeGesture();
            ++moves;
        } });

    // This thread is the message thread: the tree's timer runs here.
    const auto end = juce::Time::getMillisecondCounter() + 3000;
    while (juce::Time::getMillisecondCounter() < end)
        pelmora_test::pumpMessages (20);

    stop = true;
    stateThread.join();
    audioThread.join();
    automationThread.join();

    EXPECT_GT (restores.load(), 10);
    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (moves.load(), 10);
    EXPECT_TRUE (badSave.isEmpty()) << badSave;
    EXPECT_TRUE (audioFinite.load());

    // A restore of odd values on a thread of its own, with nothing else
    // running: the next save holds exactly what the plug-in plays.
    std::thread ([&]
                 {
        const auto odd = blobOf ("<Pelmora><PARAM id=\"MAINFrequency\" value=\"7\"/><PARAM id=\"TONEStages\" value=\"abc\"/>"
                                 "<PARAM id=\"ENVFlip\" value=\"0.75\"/><PARAM id=\"LFOSyncSpeed\" value=\"3.4\"/></Pelmora>");
        processor.setStateInformation (odd.getData(), (int) odd.getSize()); })
        .join();

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_TRUE (checkSavedState (processor, saved).isEmpty()) << checkSavedState (processor, saved);
    for (const auto& info : pelmora::parameterTable)
        EXPECT_EQ (savedValue (processor, info.id).getFloatValue(), processor.parameters.getRawParameterValue (info.id)->load()) << info.id;
    EXPECT_EQ (processor.parameters.getRawParameterValue ("MAINFrequency")->load(), 1.0f);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("ENVFlip")->load(), 1.0f);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("LFOSyncSpeed")->load(), 3.0f);
}
