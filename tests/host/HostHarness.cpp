/*
 * Loads the plug-in bundles of this build through JUCE's hosting classes, or builds the same
 * processor in-process, so tests can drive both through one set of helpers. A PluginHost points
 * HOME at a fresh temporary folder before creating its formats and restores it when destroyed, so
 * its lifetime should span every instance it loads. Tests look parameters up with findParameter or
 * findInProcessParameter, set them in plain units with applySettings, call prepare, then render in
 * blocks with optional mid-stream actions. The remaining functions build deterministic input and
 * compare outputs.
 */
#include "HostHarness.h"

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace pelmora::host
{

// The strings must equal JUCE's format names, since describe picks a format by comparing them with
// getName().
const char* formatName (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

// Linear search of the table; null for an unknown ID, which applySettings reports as a failure.
const pelmora::ParameterInfo* findParameterInfo (const juce::String& id)
{
    for (const auto& info : pelmora::parameterTable)
        if (id == info.id)
            return &info;

    return nullptr;
}

// Every enum value has a case, so only ChoiceList::none falls out of the switch to null.
const std::array<const char*, 17>* choiceNames (const pelmora::ParameterInfo& info)
{
    switch (info.choices)
    {
        case pelmora::ChoiceList::tempoDivisions:
            return &pelmora::tempoDivisionNames;
        case pelmora::ChoiceList::stageLayouts:
            return &pelmora::stageLayoutNames;
        case pelmora::ChoiceList::none:
            break;
    }

    return nullptr;
}

// A choice's plain value is its index, spread evenly over 0..1: with 17 names, index 4 becomes 4 /
// 16 = 0.25. Any other parameter's plain value is sent as it is.
float normalisedValue (const pelmora::ParameterInfo& info, float plainValue)
{
    if (const auto* names = choiceNames (info))
        return plainValue / (float) (names->size() - 1);

    return plainValue;
}

//==============================================================================
PluginHost::PluginHost()
{
    // A new, uniquely named folder under the temp directory, named without a bracketed number.
    home = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getNonexistentChildFile ("pelmora-host-test", {}, false);
    home.createDirectory();

    // Records whether HOME was set at all, so the destructor can unset it rather than leave a
    // value that never existed.
    if (const char* previous = std::getenv ("HOME"))
    {
        hadHome = true;
        previousHome = previous;
    }

    // Before the formats exist: the LV2 host reads ~/.lv2 as it starts.
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    formats.addDefaultFormats();
}

PluginHost::~PluginHost()
{
    // The environment is restored before the folder HOME pointed at is deleted.
    if (hadHome)
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
    else
        ::unsetenv ("HOME");

    home.deleteRecursively();
}

juce::PluginDescription PluginHost::describe (Format format)
{
    for (auto* pluginFormat : formats.getFormats())
    {
        // Only the format matching the request is tried; every other one is skipped.
        if (pluginFormat->getName() != formatName (format))
            continue;

        juce::String identifier;

        // A VST3 plug-in is identified by its bundle folder, two levels above the directory
        // holding the binary.
        if (format == Format::vst3)
        {
            // The shared object sits in Pelmora.vst3/Contents/<arch>-linux.
            identifier = juce::File (PELMORA_TEST_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();
        }
        else
        {
            // JUCE's LV2 host ignores LV2_PATH: scan the folder that holds the bundle.
            const auto bundle = juce::File (PELMORA_TEST_LV2_BUNDLE_DIR);
            // Scans non-recursively the folder holding the bundle before the plug-in is looked up
            // by its URI.
            pluginFormat->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false);
            identifier = PELMORA_TEST_LV2_URI;
        }

        juce::OwnedArray<juce::PluginDescription> found;
        pluginFormat->findAllTypesForFile (found, identifier);

        // Nothing found falls through to the default description, whose empty fileOrIdentifier
        // load treats as failure.
        if (found.isEmpty())
            break;

        // When a file yields several types, the first is used.
        return *found.getFirst();
    }

    return {};
}

std::unique_ptr<juce::AudioPluginInstance> PluginHost::load (Format format, double sampleRate, int blockSize)
{
    const auto description = describe (format);

    if (description.fileOrIdentifier.isEmpty())
    {
        // ADD_FAILURE records the failure without ending the test, so callers must still check for
        // null.
        ADD_FAILURE() << "no " << formatName (format) << " plug-in found in the bundle of this build";
        return nullptr;
    }

    juce::String error;
    auto instance = formats.createPluginInstance (description, sampleRate, blockSize, error);

    if (instance == nullptr)
        ADD_FAILURE() << formatName (format) << " instance not created: " << error;

    return instance;
}

// The VST3 form masks the signed hash to 31 bits and prints it in decimal, so the string never
// carries a minus sign.
juce::AudioProcessorParameter* PluginHost::findParameter (juce::AudioProcessor& processor, Format format, const juce::String& id)
{
    // JUCE's VST3 wrapper publishes the ID's hash with the top bit cleared;
    // JUCE's LV2 host names a patch parameter "des:" plus its property URI.
    const auto hostedId = format == Format::vst3
                              ? juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu)
                              : "des:" + juce::String (PELMORA_TEST_LV2_URI) + ":" + id;

    // Only hosted parameters carry the host-side ID; other kinds are passed over, and the first
    // match wins.
    for (auto* parameter : processor.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == hostedId)
                return parameter;

    return nullptr;
}

//==============================================================================
std::unique_ptr<juce::AudioProcessor> createInProcessProcessor()
{
    return std::make_unique<PelmoraAudioProcessor>();
}

// Matches the plug-in's own parameter ID exactly; parameters without an ID are passed over.
juce::AudioProcessorParameter* findInProcessParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (withId->paramID == id)
                return parameter;

    return nullptr;
}

void applySettings (const Settings& settings, const ParameterFinder& find)
{
    for (const auto& [id, plainValue] : settings)
    {
        const auto* info = findParameterInfo (id);
        auto* parameter = find (id);

        // A missing table entry or parameter records a failure and moves on, so one bad ID does
        // not stop the other settings being applied.
        if (info == nullptr || parameter == nullptr)
        {
            ADD_FAILURE() << "no parameter " << id;
            continue;
        }

        // Wraps the change in a gesture, as a host does for automation.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalisedValue (*info, plainValue));
        parameter->endChangeGesture();
    }
}

void prepare (juce::AudioProcessor& processor, double sampleRate, int blockSize)
{
    // A plug-in wrapper tells the processor its rate before preparing it. A
    // hosted instance must not be told first: JUCE's VST3 host skips a prepare
    // whose rate and block size it already holds, so the plug-in would go on
    // running at its old rate.
    if (dynamic_cast<juce::AudioPluginInstance*> (&processor) == nullptr)
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);

    processor.prepareToPlay (sampleRate, blockSize);
}

juce::AudioBuffer<float> render (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize, const std::vector<BlockEvent>& events)
{
    const int channels = input.getNumChannels();
    const int length = input.getNumSamples();
    // The block must hold every channel the processor's buses use, even when the test input has
    // fewer; extra channels start each block cleared and are never copied out.
    const int width = juce::jmax (channels, processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> output (channels, length);
    juce::AudioBuffer<float> block (width, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0, n = 0; start < length; start += n)
    {
        // A block ends early where an event falls inside it, as hosts split
        // their blocks at automation.
        n = juce::jmin (blockSize, length - start);
        // With blockSize 512 and an event at 700, the block starting at 512 is cut to 188 samples
        // and the next starts at 700, where the action runs first. Events before 0 or at or past
        // length never fire; several at one position fire in list order.
        for (const auto& [at, action] : events)
        {
            if (at == start)
                action();
            else if (at > start && at < start + n)
                n = at - start;
        }

        // The last flag keeps the allocation when shorter blocks shrink it; clearing removes
        // whatever the previous block left, including channels not fed from the input.
        block.setSize (width, n, false, false, true);
        block.clear();

        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);

        processor.processBlock (block, midi);
        // Cleared after each call, since processBlock may leave MIDI in it, so every block starts
        // with no MIDI in.
        midi.clear();

        // The blocks tile 0..length exactly, so every output sample is written.
        for (int ch = 0; ch < channels; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);
    }

    return output;
}

juce::AudioBuffer<float> makeTestSignal (double sampleRate, int numSamples)
{
    juce::AudioBuffer<float> signal (2, numSamples);
    // A fixed seed gives the same noise on every run.
    juce::Random random (0x5eed);
    const double twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        const double tone = 0.15 * std::sin (twoPi * 220.0 * t) + 0.1 * std::sin (twoPi * 1375.0 * t);

        // Noise is drawn per channel and sample, so the channels share the tones but not the
        // noise; magnitudes stay within 0.15 + 0.1 + 0.12 = 0.37.
        for (int ch = 0; ch < 2; ++ch)
            signal.setSample (ch, i, (float) (tone + 0.12 * (random.nextFloat() * 2.0f - 1.0f)));
    }

    return signal;
}

juce::AudioBuffer<float> makeSilence (int numSamples)
{
    juce::AudioBuffer<float> silence (2, numSamples);
    // A new AudioBuffer's samples are not zeroed, so the clear is what makes it silent.
    silence.clear();
    return silence;
}

bool runMessageLoopUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // done is polled between dispatch slices of up to 10 ms, so the time-out can be overrun by
    // about one slice.
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    // Asked once more so a condition met during the last slice still counts.
    return done();
}

double rms (const juce::AudioBuffer<float>& buffer, int startSample)
{
    double sum = 0.0;
    // Averages over all channels from startSample; a start at or beyond the end gives 0.
    const int count = buffer.getNumSamples() - startSample;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = startSample; i < buffer.getNumSamples(); ++i)
            sum += juce::square ((double) buffer.getSample (ch, i));

    return count > 0 ? std::sqrt (sum / (count * buffer.getNumChannels())) : 0.0;
}

double relativeDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int startSample)
{
    // Starts from a copy of a and subtracts b sample by sample over b's length.
    juce::AudioBuffer<float> difference (a);

    for (int ch = 0; ch < difference.getNumChannels(); ++ch)
        difference.addFrom (ch, 0, b, ch, 0, b.getNumSamples(), -1.0f);

    const double reference = rms (b, startSample);
    // A silent b gives no scale to divide by, so the plain RMS of the difference is returned
    // instead, which is still 0 when both are silent.
    return reference > 0.0 ? rms (difference, startSample) / reference : rms (difference, startSample);
}

double maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int startSample)
{
    double worst = 0.0;

    // Compares only the channels and samples both buffers have.
    for (int ch = 0; ch < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++ch)
        for (int i = startSample; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
            worst = juce::jmax (worst, std::abs ((double) a.getSample (ch, i) - (double) b.getSample (ch, i)));

    return worst;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;

    return true;
}

} // namespace pelmora::host
