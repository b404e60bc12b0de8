#include "HostedTest.h"

#include <cstdlib>

namespace pelmora::host
{
namespace
{

    // The random modulator draws from the C library's rand(), one generator for
    // the whole process: a hosted instance and the in-process one draw from it in
    // turn, so their random values differ unless rand() stops mattering. With
    // RND Speed at 0 the random modulator is a constant (its held values are
    // replaced by 1), whatever rand() returns.
    const Settings steadyRandom{{"RNDSpeed", 0.0f}};

    // The heaviest road: eight stages, four taps, strong feedback, stretch, deep
    // modulation, envelope at full sensitivity, resonant random lowpass.
    const Settings heavy{{"TONEStages", 15.0f}, {"MAINFeedback", 0.95f}, {"TONEStretch", 0.5f}, {"LFOSync", 1.0f}, {"MODLfo", 0.9f}, {"MODRnd", 0.9f}, {"ENVSensitivity", 1.0f}, {"RNDBounce", 1.0f}, {"RNDSpeed", 0.0f}};

    constexpr int blockSize = 512;

    class HostedAudio : public HostedTest
    {
    protected:
        juce::AudioBuffer<float> renderHosted (double sampleRate, const Settings& settings, const juce::AudioBuffer<float>& input, const std::vector<BlockEvent>& events = {})
        {
            auto plugin = load (sampleRate, blockSize);

            if (plugin == nullptr)
                return {};

            prepare (*plugin, sampleRate, blockSize);
            applySettings (settings, hostedParameters (*plugin));
            return render (*plugin, input, blockSize, events);
        }
    };

    TEST_P (HostedAudio, MatchesTheInProcessProcessor)
    {
        struct Case
        {
            const char* label;
            double sampleRate;
            const Settings* settings;
            // Seeding rand() before each run gives both runs the same sequence of
            // draws (nothing else in this process draws while they run), so the
            // random modulator may run too.
            bool reseedRandom;
        };

        const Settings defaults;

        for (const auto& c : {Case{"steady random, 48 kHz", 48000.0, &steadyRandom, false},
                              Case{"defaults, rand() reseeded, 48 kHz", 48000.0, &defaults, true},
                              Case{"heavy, 44.1 kHz", 44100.0, &heavy, false},
                              Case{"heavy, 96 kHz", 96000.0, &heavy, false},
                              Case{"heavy, 22.05 kHz", 22050.0, &heavy, false}})
        {
            SCOPED_TRACE (c.label);
            const auto input = makeTestSignal (c.sampleRate, (int) c.sampleRate);

            if (c.reseedRandom)
                std::srand (1);

            const auto hosted = renderHosted (c.sampleRate, *c.settings, input);
            ASSERT_EQ (hosted.getNumSamples(), input.getNumSamples());

            auto processor = createInProcessProcessor();
            prepare (*processor, c.sampleRate, blockSize);
            applySettings (*c.settings, inProcessParameters (*processor));

            if (c.reseedRandom)
                std::srand (1);

            const auto inProcess = render (*processor, input, blockSize);

            EXPECT_TRUE (allFinite (hosted));
            EXPECT_LE (maxAbsDifference (hosted, inProcess), 1.0e-6);
            // Equal outputs prove little if the plug-in passed the input through.
            EXPECT_GT (relativeDifference (hosted, input), 0.1);
        }
    }

    TEST_P (HostedAudio, HostParametersChangeTheSound)
    {
        const double sampleRate = 48000.0;
        const auto input = makeTestSignal (sampleRate, 24000);
        const auto baseline = renderHosted (sampleRate, steadyRandom, input);
        ASSERT_EQ (baseline.getNumSamples(), input.getNumSamples());

        struct Case
        {
            const char* id;
            float value;
        };

        for (const auto& c : {Case{"MAINFrequency", 0.9f}, Case{"MAINFeedback", 0.95f}, Case{"TONEStages", 16.0f}, Case{"TONEPolarimix", 0.5f}, Case{"TONEStretch", 1.0f}, Case{"OUTPUTLevel", 0.5f}, Case{"INPUTLevel", 0.9f}, Case{"LFOSpeed", 1.0f}, Case{"LFOShape", 1.0f}, Case{"LFOWidth", 0.0f}, Case{"MODLfo", 0.0f}, Case{"ENVSensitivity", 1.0f}, Case{"ENVFlip", 1.0f}})
        {
            SCOPED_TRACE (c.id);
            auto settings = steadyRandom;
            settings.emplace_back (c.id, c.value);
            const auto changed = renderHosted (sampleRate, settings, input);
            ASSERT_EQ (changed.getNumSamples(), input.getNumSamples());

            EXPECT_TRUE (allFinite (changed));
            // Past the first 0.1 s, where the smoothed values still glide.
            EXPECT_GT (relativeDifference (changed, baseline, 4800), 0.2);
        }
    }

    TEST_P (HostedAudio, AutomationReachesARunningInstance)
    {
        const double sampleRate = 48000.0;
        const int switchAt = 48 * blockSize; // about 0.5 s, on a block boundary
        const auto input = makeTestSignal (sampleRate, 2 * switchAt);

        auto plugin = load (sampleRate, blockSize);
        ASSERT_NE (plugin, nullptr);
        prepare (*plugin, sampleRate, blockSize);
        applySettings (steadyRandom, hostedParameters (*plugin));
        auto* outputLevel = PluginHost::findParameter (*plugin, format(), "OUTPUTLevel");
        ASSERT_NE (outputLevel, nullptr);

        const auto automated = render (*plugin, input, blockSize, {{switchAt, [outputLevel]
                                                                    { outputLevel->setValueNotifyingHost (0.0f); }}});
        const auto untouched = renderHosted (sampleRate, steadyRandom, input);

        juce::AudioBuffer<float> before (2, switchAt), after (2, switchAt);

        for (int ch = 0; ch < 2; ++ch)
        {
            before.copyFrom (ch, 0, automated, ch, 0, switchAt);
            after.copyFrom (ch, 0, automated, ch, switchAt, switchAt);
        }

        // Nothing changes before the host moves the level, and the output then
        // fades to silence with the 5 Hz level glide: below -60 dB after 0.3 s.
        EXPECT_EQ (maxAbsDifference (before, untouched), 0.0);
        EXPECT_GT (rms (before, switchAt / 2), 0.01);
        EXPECT_LT (rms (after, (int) (0.3 * sampleRate)), 1.0e-3 * rms (before, switchAt / 2));
    }

    PELMORA_INSTANTIATE_FOR_FORMATS (HostedAudio);

} // namespace
} // namespace pelmora::host
