#include "HostedTest.h"

#include <cmath>
#include <sstream>

namespace pelmora::host
{
namespace
{

    // TONE Polarimix 0.5 gives a wet amount of 0: what is left is the dry
    // signal, which the engines take through their oversampling filters on
    // both sides. An impulse then comes out as a pulse that only the road's
    // delay places, whatever the modulation does.
    const Settings dryOnly{{"TONEPolarimix", 0.5f}};

    constexpr int blockSize = 512;

    // Where the pulse of an impulse comes out, per channel, and how it
    // stands out from the rest of the output.
    struct Pulse
    {
        int position = -1;
        float peak = 0.0f;
        // The largest magnitude anywhere else in the window.
        float runnerUp = 0.0f;
    };

    Pulse findPulse (const juce::AudioBuffer<float>& output, int channel, int from, int to)
    {
        Pulse pulse;
        to = juce::jmin (to, output.getNumSamples());

        for (int i = from; i < to; ++i)
            if (std::abs (output.getSample (channel, i)) > pulse.peak)
            {
                pulse.peak = std::abs (output.getSample (channel, i));
                pulse.position = i;
            }

        for (int i = from; i < to; ++i)
            if (i != pulse.position)
                pulse.runnerUp = juce::jmax (pulse.runnerUp, std::abs (output.getSample (channel, i)));

        return pulse;
    }

    std::string describeAround (const juce::AudioBuffer<float>& output, int channel, int centre)
    {
        std::ostringstream text;
        text << "output around " << centre << ":";

        for (int i = juce::jmax (0, centre - 3); i < juce::jmin (output.getNumSamples(), centre + 8); ++i)
            text << ' ' << output.getSample (channel, i);

        return text.str();
    }

    juce::AudioBuffer<float> makeImpulses (int numSamples, std::initializer_list<int> positions)
    {
        auto buffer = makeSilence (numSamples);

        for (const int at : positions)
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, at, 1.0f);

        return buffer;
    }

    class HostedLatency : public HostedTest
    {
    protected:
        // A fresh instance at a rate, dry only, once the host has taken up
        // the latency it reports there: an LV2 host reads the port after a
        // run, a VST3 host hears of it on its message thread. Half a second
        // of silence lets the levels glide in from 0.
        std::unique_ptr<juce::AudioPluginInstance> loadDry (double sampleRate, int expectedLatency)
        {
            auto plugin = load (sampleRate, blockSize);

            if (plugin == nullptr)
                return {};

            prepare (*plugin, sampleRate, blockSize);
            applySettings (dryOnly, hostedParameters (*plugin));
            render (*plugin, makeSilence ((int) (0.5 * sampleRate)), blockSize);
            runMessageLoopUntil ([&]
                                 { return plugin->getLatencySamples() == expectedLatency; });
            return plugin;
        }

        // The pulse holds at least half of the impulse in one sample, which
        // stands clear of every other sample in the window by 10%. At 44.1
        // and 48 kHz the delay lies between 4 and 5 samples, nearer 4, and
        // the filters ring on near their band edge: there the runner-up is
        // the sample after the peak, at 0.87 of it.
        static void expectPulse (const Pulse& pulse, const juce::AudioBuffer<float>& output, int channel, int impulseAt)
        {
            EXPECT_GT (pulse.peak, 0.5f);
            EXPECT_LT (pulse.runnerUp, 0.9f * pulse.peak) << describeAround (output, channel, impulseAt);
        }
    };

    TEST_P (HostedLatency, ImpulseComesOutAtTheReportedLatency)
    {
        struct Case
        {
            double sampleRate;
            // Where the pulse lands, in host samples after the impulse.
            int delay;
        };

        for (const auto& c : {Case{8000.0, 1}, Case{11025.0, 1}, Case{16000.0, 2}, Case{22050.0, 2}, Case{32000.0, 2}, Case{44100.0, 4}, Case{48000.0, 4}, Case{96000.0, 0}})
        {
            SCOPED_TRACE (c.sampleRate);
            auto plugin = loadDry (c.sampleRate, c.delay);
            ASSERT_NE (plugin, nullptr);
            const int reported = plugin->getLatencySamples();

            // An impulse in the middle of a block.
            const int impulseAt = 137;
            const auto output = render (*plugin, makeImpulses (4 * blockSize, {impulseAt}), blockSize);
            ASSERT_TRUE (allFinite (output));

            for (int ch = 0; ch < 2; ++ch)
            {
                SCOPED_TRACE (ch == 0 ? "left" : "right");
                const auto pulse = findPulse (output, ch, 0, output.getNumSamples());
                const int measured = pulse.position - impulseAt;

                EXPECT_EQ (measured, c.delay) << describeAround (output, ch, impulseAt);
                EXPECT_EQ (reported, measured);

                // Nothing comes out before the impulse has gone in.
                EXPECT_EQ (findPulse (output, ch, 0, impulseAt).peak, 0.0f);
                expectPulse (pulse, output, ch, impulseAt);
            }
        }
    }

    TEST_P (HostedLatency, BypassKeepsTheDelay)
    {
        // Bypass goes on at the second block boundary and off at the
        // fourth. One impulse before, one after, one inside the bypassed
        // blocks, and one just before the switch, which the latency carries
        // into the first bypassed block.
        constexpr int bypassOn = 2 * blockSize;
        constexpr int bypassOff = 4 * blockSize;
        const int impulses[] = {blockSize + 200, bypassOn - 2, 3 * blockSize + 300, 5 * blockSize + 100};
        const auto input = makeImpulses (6 * blockSize, {impulses[0], impulses[1], impulses[2], impulses[3]});

        struct Case
        {
            double sampleRate;
            int latency;
        };

        for (const auto& c : {Case{48000.0, 4}, Case{96000.0, 0}})
        {
            SCOPED_TRACE (c.sampleRate);
            auto plugin = loadDry (c.sampleRate, c.latency);
            ASSERT_NE (plugin, nullptr);
            ASSERT_EQ (plugin->getLatencySamples(), c.latency);

            // The host's own bypass: JUCE's VST3 wrapper adds one, and JUCE's
            // LV2 host shows the plug-in's "enabled" port as one, inverted.
            auto* bypass = plugin->getBypassParameter();
            ASSERT_NE (bypass, nullptr);

            const std::vector<BlockEvent> switches{{bypassOn, [bypass]
                                                    { bypass->setValueNotifyingHost (1.0f); }},
                                                   {bypassOff, [bypass]
                                                    { bypass->setValueNotifyingHost (0.0f); }}};
            const auto output = render (*plugin, input, blockSize, switches);
            ASSERT_TRUE (allFinite (output));

            for (int ch = 0; ch < 2; ++ch)
            {
                SCOPED_TRACE (ch == 0 ? "left" : "right");

                // While bypassed the output is the input, delayed by exactly
                // the latency, also across the switch: its first samples are
                // the last of the processed block before it.
                int mismatches = 0;
                for (int i = bypassOn; i < bypassOff; ++i)
                    if (output.getSample (ch, i) != input.getSample (ch, i - c.latency))
                        ++mismatches;
                EXPECT_EQ (mismatches, 0);

                for (const int at : impulses)
                {
                    SCOPED_TRACE (at);
                    const auto pulse = findPulse (output, ch, at - 64, at + 64);
                    EXPECT_EQ (pulse.position - at, c.latency) << describeAround (output, ch, at);
                    expectPulse (pulse, output, ch, at);
                }
            }
        }
    }

    PELMORA_INSTANTIATE_FOR_FORMATS (HostedLatency);

} // namespace
} // namespace pelmora::host
