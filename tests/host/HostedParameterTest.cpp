#include "HostedTest.h"

namespace pelmora::host
{
namespace
{

    class HostedParameters : public HostedTest
    {
    };

    TEST_P (HostedParameters, PublishesTheParameterSetWithNamesAndDefaults)
    {
        auto plugin = load (48000.0, 512);
        ASSERT_NE (plugin, nullptr);

        for (const auto& info : pelmora::parameterTable)
        {
            SCOPED_TRACE (info.id);
            auto* parameter = PluginHost::findParameter (*plugin, format(), info.id);
            ASSERT_NE (parameter, nullptr);

            const float expected = normalisedValue (info, info.defaultValue);
            EXPECT_EQ (parameter->getName (64), juce::String (info.name));
            EXPECT_NEAR (parameter->getDefaultValue(), expected, 1.0e-6);
            EXPECT_NEAR (parameter->getValue(), expected, 1.0e-6);
        }

        // VST3 keeps the layout's order (JUCE's wrapper adds its own bypass after
        // it); JUCE's LV2 host sorts patch parameters by URI, so there only the
        // count can be held to.
        const auto& parameters = plugin->getParameters();
        auto* bypass = plugin->getBypassParameter();
        const bool addedBypass = bypass != nullptr && parameters.contains (bypass);
        EXPECT_EQ (parameters.size(), pelmora::numParameters + (addedBypass ? 1 : 0));

        if (format() == Format::vst3)
        {
            for (int i = 0; i < pelmora::numParameters && i < parameters.size(); ++i)
                EXPECT_EQ (parameters[i], PluginHost::findParameter (*plugin, format(), pelmora::parameterTable[(size_t) i].id)) << "position " << i;
        }
    }

    TEST_P (HostedParameters, ChoicesShowTheirEntries)
    {
        auto plugin = load (48000.0, 512);
        ASSERT_NE (plugin, nullptr);
        int choices = 0;

        for (const auto& info : pelmora::parameterTable)
        {
            const auto* names = choiceNames (info);

            if (names == nullptr)
                continue;

            SCOPED_TRACE (info.id);
            ++choices;
            auto* parameter = PluginHost::findParameter (*plugin, format(), info.id);
            ASSERT_NE (parameter, nullptr);
            EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String ((*names)[(size_t) info.defaultValue]));

            for (size_t i = 0; i < names->size(); ++i)
                EXPECT_EQ (parameter->getText (normalisedValue (info, (float) i), 64), juce::String ((*names)[i])) << "entry " << i;
        }

        EXPECT_EQ (choices, 3);
    }

    TEST_P (HostedParameters, ReportsLatencyForEachRate)
    {
        // The chains oversample below 88.2 kHz; below 44.1 kHz the road runs at a
        // multiple of the host rate, where the same delay is fewer host samples.
        // The host learns of the change when the same instance is prepared again
        // at another rate.
        struct Case
        {
            double sampleRate;
            int latency;
        };

        auto plugin = load (48000.0, 512);
        ASSERT_NE (plugin, nullptr);
        const auto silence = makeSilence (512);

        for (const auto& c : {Case{48000.0, 4}, Case{96000.0, 0}, Case{44100.0, 4}, Case{88200.0, 0}, Case{22050.0, 2}, Case{8000.0, 1}, Case{16000.0, 2}, Case{11025.0, 1}, Case{32000.0, 2}, Case{48000.0, 4}})
        {
            SCOPED_TRACE (c.sampleRate);
            prepare (*plugin, c.sampleRate, 512);
            // LV2 hosts read the latency port after a run; a VST3 plug-in asks its
            // host to restart, which reaches the host on its message thread.
            render (*plugin, silence, 512);
            runMessageLoopUntil ([&]
                                 { return plugin->getLatencySamples() == c.latency; });
            EXPECT_EQ (plugin->getLatencySamples(), c.latency);
        }
    }

    PELMORA_INSTANTIATE_FOR_FORMATS (HostedParameters);

} // namespace
} // namespace pelmora::host
