#include "HostedTest.h"

#include <cmath>
#include <sstream>
#include <vector>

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

    juce::AudioBuffer<float> makeImpulses (int numSamples, const std::vector<int>& positions)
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

                // Once the switch has faded (5 ms), the bypassed output is
                // the input, delayed by exactly the latency.
                const int fadeLength = juce::roundToInt (0.005 * c.sampleRate);
                int mismatches = 0;
                for (int i = bypassOn + fadeLength; i < bypassOff; ++i)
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

    // Every switch of the host's bypass, either way, on a block boundary or
    // where the host splits a block:
    // - an impulse at any offset from -8 to +8 samples around the switch
    //   comes out once, at the latency;
    // - a steady 1 kHz tone at -10 dBFS through the phaser at its defaults
    //   steps between neighbouring samples near the switch no more than 1.5
    //   times as far as it does in the steady output on either side: the
    //   switch fades instead of clicking;
    // - what the phaser held when bypass went on is not heard when it goes
    //   off: silence going in after a loud stretch gives silence out.
    TEST_P (HostedLatency, SwitchingBypassKeepsEverySampleAndFades)
    {
        struct Case
        {
            double sampleRate;
            int latency;
            // Where the switches fall past a block boundary; 0: on one.
            int splitAt;
        };

        const Case cases[] = {{11025.0, 1, 0}, {11025.0, 1, 137}, {22050.0, 2, 0}, {22050.0, 2, 301}, {48000.0, 4, 0}, {48000.0, 4, 137}, {96000.0, 0, 0}, {96000.0, 0, 389}};

        // The switches alternate, on first; each stays for `period` samples,
        // far longer than the fade, so every switch starts from a settled side.
        constexpr int period = 8 * blockSize;
        constexpr int firstSwitch = 4 * blockSize;
        constexpr int offsets = 17;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, switches " + (c.splitAt == 0 ? "on block boundaries" : "inside blocks"));
            const int fadeLength = juce::roundToInt (0.005 * c.sampleRate);

            const auto switchAt = [&] (int k)
            { return firstSwitch + k * period + c.splitAt; };

            const auto switches = [&] (juce::AudioProcessorParameter* bypass, int count)
            {
                std::vector<BlockEvent> events;
                for (int k = 0; k < count; ++k)
                    events.emplace_back (switchAt (k), [bypass, on = k % 2 == 0]
                                         { bypass->setValueNotifyingHost (on ? 1.0f : 0.0f); });
                return events;
            };

            // Impulses, dry only: each offset once at a switch on and once at
            // a switch off, in opposite orders, so that no impulse is where
            // the one at the switch before it was.
            {
                auto plugin = loadDry (c.sampleRate, c.latency);
                ASSERT_NE (plugin, nullptr);
                auto* bypass = plugin->getBypassParameter();
                ASSERT_NE (bypass, nullptr);

                std::vector<int> impulses;
                for (int k = 0; k < 2 * offsets; ++k)
                    impulses.push_back (switchAt (k) + (k % 2 == 0 ? 1 : -1) * (k / 2 - offsets / 2));

                const auto input = makeImpulses (switchAt (2 * offsets), impulses);
                const auto output = render (*plugin, input, blockSize, switches (bypass, 2 * offsets));
                ASSERT_TRUE (allFinite (output));

                for (int k = 0; k < 2 * offsets; ++k)
                {
                    const int at = impulses[(size_t) k];
                    SCOPED_TRACE (juce::String (k % 2 == 0 ? "bypass on" : "bypass off") + ", impulse at " + juce::String (at - switchAt (k)));

                    for (int ch = 0; ch < 2; ++ch)
                    {
                        const auto pulse = findPulse (output, ch, at - 64, at + 64);
                        EXPECT_EQ (pulse.position - at, c.latency) << describeAround (output, ch, at);
                        expectPulse (pulse, output, ch, at);
                        EXPECT_LT (findPulse (output, ch, at - 64, at).peak, 1.0e-4f) << describeAround (output, ch, at);
                    }
                }
            }

            // A steady tone through the phaser at its defaults; the largest
            // step near each switch against the steady output's, 10 ms on
            // either side once the fade is over.
            {
                auto plugin = load (c.sampleRate, blockSize);
                ASSERT_NE (plugin, nullptr);
                prepare (*plugin, c.sampleRate, blockSize);
                auto* bypass = plugin->getBypassParameter();
                ASSERT_NE (bypass, nullptr);

                auto input = makeSilence (switchAt (4) + period);
                const float amplitude = juce::Decibels::decibelsToGain (-10.0f);
                for (int i = 0; i < input.getNumSamples(); ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        input.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / c.sampleRate));

                const auto output = render (*plugin, input, blockSize, switches (bypass, 4));
                ASSERT_TRUE (allFinite (output));

                const auto largestStep = [&output] (int ch, int from, int to)
                {
                    float largest = 0.0f;
                    for (int i = from + 1; i < to; ++i)
                        largest = juce::jmax (largest, std::abs (output.getSample (ch, i) - output.getSample (ch, i - 1)));
                    return largest;
                };

                const int steady = (int) (0.01 * c.sampleRate);
                for (int k = 0; k < 4; ++k)
                {
                    SCOPED_TRACE (k % 2 == 0 ? "bypass on" : "bypass off");
                    const int nearFrom = switchAt (k) - 16;
                    const int nearTo = switchAt (k) + c.latency + fadeLength + 16;

                    for (int ch = 0; ch < 2; ++ch)
                    {
                        const float steadyStep = juce::jmax (largestStep (ch, nearFrom - steady, nearFrom), largestStep (ch, nearTo, nearTo + steady));
                        EXPECT_GT (steadyStep, 0.0f);
                        EXPECT_LE (largestStep (ch, nearFrom, nearTo), 1.5f * steadyStep);
                    }
                }
            }

            // Loud noise through the phaser with its feedback up, bypass on,
            // silence from the end of the fade, bypass off: the phaser's
            // ringing from before the bypass must not come back.
            {
                auto plugin = load (c.sampleRate, blockSize);
                ASSERT_NE (plugin, nullptr);
                prepare (*plugin, c.sampleRate, blockSize);
                applySettings ({{"MAINFeedback", 1.0f}}, hostedParameters (*plugin));
                auto* bypass = plugin->getBypassParameter();
                ASSERT_NE (bypass, nullptr);

                const int quietFrom = switchAt (0) + fadeLength;
                auto input = makeTestSignal (c.sampleRate, switchAt (2));
                for (int ch = 0; ch < 2; ++ch)
                    input.clear (ch, quietFrom, input.getNumSamples() - quietFrom);

                const auto output = render (*plugin, input, blockSize, switches (bypass, 2));
                ASSERT_TRUE (allFinite (output));
                EXPECT_GT (rms (output), 0.01);

                for (int ch = 0; ch < 2; ++ch)
                {
                    float loudest = 0.0f;
                    for (int i = quietFrom + c.latency; i < output.getNumSamples(); ++i)
                        loudest = juce::jmax (loudest, std::abs (output.getSample (ch, i)));
                    EXPECT_LT (loudest, 1.0e-6f);
                }
            }
        }
    }

    PELMORA_INSTANTIATE_FOR_FORMATS (HostedLatency);

} // namespace
} // namespace pelmora::host
