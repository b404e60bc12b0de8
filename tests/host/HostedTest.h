#pragma once

#include "HostHarness.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace pelmora::host
{

// Base of the suites that run once per plug-in format. One host per suite:
// scanning and loading bundles is the slow part.
class HostedTest : public ::testing::TestWithParam<Format>
{
protected:
    static void SetUpTestSuite() { host = std::make_unique<PluginHost>(); }
    static void TearDownTestSuite() { host.reset(); }

    Format format() const { return GetParam(); }

    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate, int blockSize)
    {
        return host->load (format(), sampleRate, blockSize);
    }

    ParameterFinder hostedParameters (juce::AudioProcessor& processor) const
    {
        return [&processor, f = format()] (const juce::String& id)
        { return PluginHost::findParameter (processor, f, id); };
    }

    static ParameterFinder inProcessParameters (juce::AudioProcessor& processor)
    {
        return [&processor] (const juce::String& id)
        { return findInProcessParameter (processor, id); };
    }

    static inline std::unique_ptr<PluginHost> host;
};

inline std::string formatTestName (const ::testing::TestParamInfo<Format>& info)
{
    return formatName (info.param);
}

// Names the format, not its bytes, where test names and failures print it.
inline void PrintTo (Format format, std::ostream* os)
{
    *os << formatName (format);
}

} // namespace pelmora::host

#define PELMORA_INSTANTIATE_FOR_FORMATS(suite) \
    INSTANTIATE_TEST_SUITE_P (Formats, suite, ::testing::Values (pelmora::host::Format::vst3, pelmora::host::Format::lv2), pelmora::host::formatTestName)
