#include "HostedTest.h"

#include <cstdlib>

namespace pelmora::host
{
namespace
{

    class HostedState : public HostedTest
    {
    };

    TEST_P (HostedState, RoundTripsIntoAFreshInstance)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 512;

        // Every parameter away from its default, on the 0.01 grid.
        const Settings settings{{"LFOSpeed", 0.33f}, {"LFOSyncSpeed", 12.0f}, {"LFOShape", 0.71f}, {"LFOWidth", 0.9f}, {"RNDSpeed", 0.37f}, {"RNDSyncSpeed", 3.0f}, {"RNDShape", 0.42f}, {"RNDEnvTo", 0.2f}, {"ENVSpeed", 0.64f}, {"ENVSensitivity", 0.55f}, {"TONEPolarimix", 0.12f}, {"TONEStages", 13.0f}, {"MODLfo", 0.61f}, {"MODRnd", 0.47f}, {"MAINFrequency", 0.58f}, {"MAINFeedback", 0.81f}, {"INPUTLevel", 0.72f}, {"OUTPUTLevel", 0.63f}, {"TONEStretch", 0.35f}, {"RNDWidth", 0.66f}, {"LFOSync", 1.0f}, {"RNDSync", 1.0f}, {"RNDBounce", 1.0f}, {"ENVFlip", 1.0f}, {"RNDWave", 1.0f}};
        ASSERT_EQ (settings.size(), pelmora::parameterTable.size());

        const auto warmUp = makeSilence (blockSize);
        const auto input = makeTestSignal (sampleRate, 24000);

        auto original = load (sampleRate, blockSize);
        ASSERT_NE (original, nullptr);
        prepare (*original, sampleRate, blockSize);
        applySettings (settings, hostedParameters (*original));
        // An LV2 plug-in takes parameter changes with the next run.
        render (*original, warmUp, blockSize);

        juce::MemoryBlock state;
        original->getStateInformation (state);
        ASSERT_GT (state.getSize(), 0u);

        auto restored = load (sampleRate, blockSize);
        ASSERT_NE (restored, nullptr);
        prepare (*restored, sampleRate, blockSize);
        restored->setStateInformation (state.getData(), (int) state.getSize());
        render (*restored, warmUp, blockSize);

        for (const auto& [id, plainValue] : settings)
        {
            SCOPED_TRACE (id);
            auto* parameter = PluginHost::findParameter (*restored, format(), id);
            ASSERT_NE (parameter, nullptr);
            EXPECT_NEAR (parameter->getValue(), normalisedValue (*findParameterInfo (id), plainValue), 1.0e-6);
        }

        // Both instances glided from the constructor's values to the same targets
        // over one block, so from here on they must sound the same. RND Speed is
        // part of the state, so the random modulator runs: rand() is seeded before
        // each run to give both the same draws.
        std::srand (7);
        const auto fromOriginal = render (*original, input, blockSize);
        std::srand (7);
        const auto fromRestored = render (*restored, input, blockSize);

        EXPECT_TRUE (allFinite (fromRestored));
        EXPECT_GT (rms (fromRestored), 0.01);
        EXPECT_LE (maxAbsDifference (fromRestored, fromOriginal), 1.0e-6);
    }

    PELMORA_INSTANTIATE_FOR_FORMATS (HostedState);

} // namespace
} // namespace pelmora::host
