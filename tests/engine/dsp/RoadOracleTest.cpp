// The road runs its sources in one fused loop, its mappings in vector lanes
// and its lowpasses with held designs; these scenes hold it, block by block,
// to the plain road that takes every step as the formulas give it.
//
// With PELMORA_RENDER_DIR set, the scenes also write what the shipped road
// gave on each instruction set, one file per scene and set, so that two
// builds can be compared byte for byte (docs/DESIGN.md, "Checking a change").
#include "ReferenceRoad.h"
#include "RoadTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using pelmora::HostTransport;
using pelmora::ParameterValues;

// What the host's play head says: nothing, or a transport at a tempo that
// starts at a song position, moves on with the audio and may stop part-way;
// later still the play head may give no position at all, when the last tempo
// stays in use.
struct Transport
{
    bool playHead = false;
    double bpm = 0.0;
    double startPpq = 0.0;
    double stopAfterSeconds = 1.0e9;
    double positionLostAfterSeconds = 1.0e9;
};

struct Scene
{
    const char* name;
    double rate;
    std::vector<int> blockSizes; // used in turn
    int numChannels;
    void (*adjust) (ParameterValues&);
    // Called before every block with the time of its first sample.
    void (*automate) (ParameterValues&, double seconds);
    Transport transport;
    // From here on the host hands over the left channel only.
    double monoAfterSeconds = 1.0e9;
};

void PrintTo (const Scene& scene, std::ostream* os) { *os << scene.name; }

void keepDefaults (ParameterValues&) {}

// Steps that land between blocks: every smoothed quantity glides, the stage
// layout and the polarity switch, and the envelope is set to work. Stretch
// stays at 0.2 and below: further out, with heavy feedback and loud bursts,
// the plain engine's own single-precision rounding comes within -90 dB of
// its output (against the same engine in double precision), and the scenes
// would be measuring that rather than the road.
void automateEverything (ParameterValues& v, double t)
{
    const int step = (int) (t / 0.2);
    const auto grid = [] (double x)
    { return (float) std::round (x * 100.0) / 100.0f; };
    v.envSensitivity = step % 3 == 0 ? 0.0f : 0.6f;
    v.envSpeed = grid (0.3 + 0.1 * (step % 4));
    v.envFlip = step % 5 == 3 ? 1.0f : 0.0f;
    v.rndEnvTo = grid (0.2 + 0.15 * (step % 5));
    v.lfoSpeed = grid (0.55 + 0.3 * std::sin (1.7 * t));
    v.lfoShape = step % 2 == 0 ? 0.2f : 0.85f;
    v.lfoWidth = grid (0.5 + 0.5 * std::sin (0.9 * t));
    v.rndSpeed = grid (0.6 + 0.3 * std::sin (2.3 * t));
    v.rndShape = step % 3 == 1 ? 0.1f : 0.7f;
    v.rndWidth = grid (0.4 + 0.4 * std::cos (1.3 * t));
    v.rndBounce = step % 4 == 2 ? 1.0f : 0.0f;
    v.modLfo = grid (0.5 + 0.4 * std::sin (3.1 * t));
    v.modRnd = grid (0.5 + 0.4 * std::cos (2.9 * t));
    v.mainFrequency = grid (0.5 + 0.35 * std::sin (4.0 * t));
    v.mainFeedback = step % 2 == 0 ? 0.9f : 0.2f;
    v.toneStretch = grid (0.1 + 0.1 * std::sin (1.1 * t));
    v.tonePolarimix = step % 3 == 2 ? 0.3f : 0.85f;
    v.toneStages = (float) ((step * 5) % 17);
    v.inputLevel = grid (0.68 + 0.1 * std::sin (5.0 * t));
    v.outputLevel = grid (0.6 + 0.1 * std::cos (4.5 * t));
}

const Scene scenes[] = {
    {"defaults_16k", 16000.0, {512}, 2, keepDefaults, nullptr, {}},
    {"defaults_22k05", 22050.0, {512}, 2, keepDefaults, nullptr, {}},
    {"defaults_44k1", 44100.0, {512}, 2, keepDefaults, nullptr, {}},
    {"defaults_48k", 48000.0, {256}, 2, keepDefaults, nullptr, {}},
    {"defaults_96k", 96000.0, {1024}, 2, keepDefaults, nullptr, {}},
    {"envelope_flipped_48k", 48000.0, {512}, 2, [] (ParameterValues& v)
     {
         v.envSensitivity = 1.0f;
         v.envFlip = 1.0f;
     },
     nullptr,
     {}},
    {"envelope_to_random_44k1", 44100.0, {333}, 2, [] (ParameterValues& v)
     {
         v.envSensitivity = 1.0f;
         v.rndEnvTo = 0.35f;
         v.modRnd = 0.8f;
         v.rndWidth = 0.6f;
     },
     nullptr,
     {}},
    {"short_envelope_44k1", 44100.0, {128}, 2, [] (ParameterValues& v)
     {
         v.envSpeed = 1.0f;
         v.envSensitivity = 0.7f;
         v.rndEnvTo = 0.8f;
     },
     nullptr,
     {}},
    {"eight_stages_full_feedback_48k", 48000.0, {1000}, 2, [] (ParameterValues& v)
     {
         v.toneStages = 16.0f;
         v.mainFeedback = 1.0f;
     },
     nullptr,
     {}},
    {"synced_playing_44k1", 44100.0, {37, 1000, 2048}, 2, [] (ParameterValues& v)
     {
         v.lfoSync = 1.0f;
         v.rndSync = 1.0f;
         v.lfoSyncSpeed = 12.0f;
         v.rndSyncSpeed = 9.0f;
         v.modRnd = 0.7f;
         v.envSensitivity = 0.5f;
     },
     nullptr,
     {true, 128.0, 3.37}},
    {"synced_stopping_16k", 16000.0, {1000, 37}, 2, [] (ParameterValues& v)
     {
         v.lfoSync = 1.0f;
         v.rndSync = 1.0f;
         v.lfoSyncSpeed = 15.0f;
         v.rndSyncSpeed = 4.0f;
         v.rndWave = 1.0f;
     },
     nullptr,
     {true, 97.5, -1.3, 1.2, 1.6}},
    {"bounce_and_wave_48k", 48000.0, {2048}, 2, [] (ParameterValues& v)
     {
         v.rndBounce = 1.0f;
         v.rndWave = 1.0f;
         v.rndWidth = 0.7f;
         v.rndShape = 0.3f;
         v.rndSpeed = 0.8f;
         v.modRnd = 0.9f;
     },
     nullptr,
     {}},
    {"bounce_held_values_96k", 96000.0, {37, 1000}, 2, [] (ParameterValues& v)
     {
         v.rndBounce = 1.0f;
         v.rndShape = 0.05f;
         v.rndSpeed = 0.9f;
         v.rndWidth = 0.4f;
         v.modLfo = 0.2f;
         v.modRnd = 1.0f;
     },
     nullptr,
     {}},
    {"odd_blocks_22k05", 22050.0, {37, 1000, 2048}, 2, [] (ParameterValues& v)
     {
         v.envSensitivity = 0.4f;
         v.lfoSpeed = 0.7f;
     },
     nullptr,
     {}},
    {"mono_44k1", 44100.0, {1000, 2048}, 1, [] (ParameterValues& v)
     {
         v.envSensitivity = 0.5f;
         v.toneStages = 3.0f;
     },
     nullptr,
     {}},
    {"stereo_then_mono_22k05", 22050.0, {2048, 37}, 2, [] (ParameterValues& v)
     {
         v.inputLevel = 1.0f;
         v.outputLevel = 1.0f;
         v.envSensitivity = 0.5f;
     },
     nullptr,
     {},
     1.0},
    {"random_stopped_without_play_head_48k", 48000.0, {700}, 2, [] (ParameterValues& v)
     {
         v.rndSpeed = 0.0f;
         v.lfoSync = 1.0f;
         v.modRnd = 0.6f;
     },
     nullptr,
     {}},
    {"automation_44k1", 44100.0, {256, 37}, 2, keepDefaults, automateEverything, {}},
    {"automation_synced_32k", 32000.0, {1000, 2048}, 2, [] (ParameterValues& v)
     {
         v.lfoSync = 1.0f;
         v.rndSync = 1.0f;
     },
     automateEverything,
     {true, 140.0, 0.0, 1.5}},
};

//==============================================================================
enum class Signal
{
    tones,
    noise,
    bursts
};

const char* nameOf (Signal s) { return s == Signal::tones ? "tones" : (s == Signal::noise ? "noise" : "bursts"); }

constexpr double seconds = 2.0;
constexpr double twoPi = 6.283185307179586;

// Two seconds per channel: three tones each, white noise, or tone-and-noise
// bursts switched hard on and off, loud and soft in turn, the right channel
// late by 40 ms.
std::array<std::vector<float>, 2> inputFor (Signal signal, double rate)
{
    const size_t length = (size_t) (seconds * rate);
    std::array<std::vector<float>, 2> x;

    for (int c = 0; c < 2; ++c)
    {
        if (signal == Signal::noise)
        {
            x[(size_t) c] = roadtest::noise (length, 17u + (unsigned) c, 0.5f);
            continue;
        }

        const double f[2][3] = {{220.0, 1375.0, 5500.0}, {331.0, 2090.0, 7700.0}};
        const auto noise = roadtest::noise (length, 29u + (unsigned) c, 0.3f);
        auto& v = x[(size_t) c];
        v.resize (length);

        for (size_t i = 0; i < length; ++i)
        {
            const double t = (double) i / rate;
            const auto* fc = f[c];
            const double tones = 0.3 * std::sin (twoPi * fc[0] * t) + 0.2 * std::sin (twoPi * fc[1] * t) + 0.1 * std::sin (twoPi * fc[2] * t);

            if (signal == Signal::tones)
            {
                v[i] = (float) tones;
                continue;
            }

            const double late = t - 0.04 * c;
            const int burst = (int) std::floor (late / 0.25);
            const bool on = late >= 0.0 && late - 0.25 * burst < 0.06;
            const double gain = burst % 2 == 0 ? 1.3 : 0.3;
            v[i] = on ? (float) (gain * tones) + noise[i] : 0.0f;
        }
    }
    return x;
}

HostTransport transportAt (const Transport& t, double secondsIn)
{
    HostTransport h;
    if (! t.playHead)
        return h;

    h.hasPlayHead = true;
    if (secondsIn >= t.positionLostAfterSeconds)
        return h;

    h.hasPosition = true;
    h.hasTempo = true;
    h.bpm = t.bpm;
    h.isPlaying = secondsIn < t.stopAfterSeconds;
    h.hasPpqPosition = true;
    h.ppqPosition = t.startPpq + std::min (secondsIn, t.stopAfterSeconds) * t.bpm / 60.0;
    return h;
}

// One side's output: the audio and the four meter values after every block.
struct Played
{
    std::array<std::vector<float>, 2> audio;
    std::vector<std::array<float, 4>> meters;
};

// Runs a scene's blocks through one side. Both sides draw their held values
// from the C library's generator, seeded alike before each.
template <typename ProcessBlock>
Played play (const Scene& scene, const std::array<std::vector<float>, 2>& input, ProcessBlock&& processBlock)
{
    Played played;
    played.audio = input;
    const size_t length = input[0].size();
    ParameterValues values = roadtest::defaultValues();
    scene.adjust (values);

    std::srand (20240611u);
    size_t pos = 0;
    for (size_t b = 0; pos < length; ++b)
    {
        const int n = (int) std::min ((size_t) scene.blockSizes[b % scene.blockSizes.size()], length - pos);
        const double t = (double) pos / scene.rate;
        if (scene.automate != nullptr)
            scene.automate (values, t);

        float* channels[2] = {played.audio[0].data() + pos, played.audio[1].data() + pos};
        const int numChannels = t >= scene.monoAfterSeconds ? 1 : scene.numChannels;
        played.meters.push_back (processBlock (values, transportAt (scene.transport, t), channels, numChannels, n));
        pos += (size_t) n;
    }
    return played;
}

Played playReference (const Scene& scene, const std::array<std::vector<float>, 2>& input)
{
    auto road = std::make_unique<pelmora::oracle::ReferenceRoad>();
    road->prepare (scene.rate);
    const auto processBlock = [&] (const ParameterValues& values, const HostTransport& transport, float* const* channels, int numChannels, int n)
    {
        road->process (values, transport, channels, numChannels, n);
        return road->meterValues;
    };
    return play (scene, input, processBlock);
}

// Every path the road can take on this processor, through prepare as the
// processor takes its own.
Played playRoad (const Scene& scene, const std::array<std::vector<float>, 2>& input, pelmora::InstructionSet set)
{
    auto road = std::make_unique<pelmora::BlockRoad>();
    road->prepare (scene.rate, set);

    pelmora::MeterValues meters{};
    const auto processBlock = [&] (const ParameterValues& values, const HostTransport& transport, float* const* channels, int numChannels, int n)
    {
        road->process (values, transport, channels, numChannels, n, meters);
        return std::array<float, 4>{meters[0].load(), meters[1].load(), meters[2].load(), meters[3].load()};
    };
    return play (scene, input, processBlock);
}

// Error energy over signal energy in dB; -inf when the two agree exactly,
// +inf when a silent reference is not matched by silence.
double relativeErrorDb (const std::vector<float>& value, const std::vector<float>& expected)
{
    double error = 0.0, signal = 0.0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const double d = (double) value[i] - (double) expected[i];
        error += d * d;
        signal += (double) expected[i] * expected[i];
    }
    if (error == 0.0)
        return -std::numeric_limits<double>::infinity();
    if (signal == 0.0 || ! std::isfinite (error))
        return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10 (error / signal);
}

// One meter's values, block after block.
std::vector<float> meterTrack (const Played& played, size_t meter)
{
    std::vector<float> track;
    for (const auto& values : played.meters)
        track.push_back (values[meter]);
    return track;
}

constexpr double boundDb = -100.0;

// Appends one signal's output of the shipped road to dir/<scene>.<set>.f32,
// which the first signal starts afresh: the left and the right audio, then
// the four meter values after every block, as raw floats in the machine's
// byte order. Returns false when the file cannot be written.
bool appendRender (const char* dir, const Scene& scene, pelmora::InstructionSet set, const Played& played, bool first)
{
    std::error_code ignored;
    std::filesystem::create_directories (dir, ignored);
    const auto path = std::filesystem::path (dir) / (std::string (scene.name) + "." + pelmora::nameOf (set) + ".f32");
    std::FILE* file = std::fopen (path.c_str(), first ? "wb" : "ab");
    if (file == nullptr)
        return false;

    bool written = true;
    for (const auto& channel : played.audio)
        written = written && std::fwrite (channel.data(), sizeof (float), channel.size(), file) == channel.size();
    for (const auto& values : played.meters)
        written = written && std::fwrite (values.data(), sizeof (float), values.size(), file) == values.size();
    return std::fclose (file) == 0 && written;
}

class RoadOracle : public ::testing::TestWithParam<Scene>
{
};

// Output audio of every channel, and each of the four meter values over the
// blocks, as error RMS against the plain road's RMS: both within -100 dB.
TEST_P (RoadOracle, AgreesWithThePlainRoad)
{
    const Scene& scene = GetParam();
    const auto paths = roadtest::instructionSets();
    const char* const renderVariable = std::getenv ("PELMORA_RENDER_DIR");
    const char* const renderDir = renderVariable != nullptr && *renderVariable != '\0' ? renderVariable : nullptr;

    for (Signal signal : {Signal::tones, Signal::noise, Signal::bursts})
    {
        const auto input = inputFor (signal, scene.rate);
        const Played expected = playReference (scene, input);

        double signalEnergy = 0.0;
        for (int c = 0; c < scene.numChannels; ++c)
            for (float x : expected.audio[(size_t) c])
                signalEnergy += (double) x * x;
        ASSERT_GT (signalEnergy, 0.0) << nameOf (signal);

        for (const auto& path : paths)
        {
            const std::string where = std::string (nameOf (signal)) + ", " + pelmora::nameOf (path);
            SCOPED_TRACE (where);
            const Played got = playRoad (scene, input, path);
            ASSERT_EQ (got.meters.size(), expected.meters.size());
            if (renderDir != nullptr)
                EXPECT_TRUE (appendRender (renderDir, scene, path, got, signal == Signal::tones)) << "rendering into " << renderDir;

            std::array<double, 2> audioDb{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
            for (int c = 0; c < scene.numChannels; ++c)
            {
                audioDb[(size_t) c] = relativeErrorDb (got.audio[(size_t) c], expected.audio[(size_t) c]);
                EXPECT_LT (audioDb[(size_t) c], boundDb) << "channel " << c;
            }

            std::array<double, 4> meterDb{};
            for (size_t m = 0; m < 4; ++m)
            {
                meterDb[m] = relativeErrorDb (meterTrack (got, m), meterTrack (expected, m));
                EXPECT_LT (meterDb[m], boundDb) << "meter " << m;
            }

            const auto db = [] (double v)
            {
                if (v == -std::numeric_limits<double>::infinity())
                    return std::string ("  exact");
                char text[16];
                std::snprintf (text, sizeof text, "%7.1f", v);
                return std::string (text);
            };
            const std::string right = scene.numChannels > 1 ? db (audioDb[1]) : "      -";
            const std::string line = "audio L " + db (audioDb[0]) + " R " + right + " dB | meters lfo " + db (meterDb[0])
                                     + " rnd " + db (meterDb[1]) + " env " + db (meterDb[2]) + " level " + db (meterDb[3]) + " dB";
            std::printf ("[ oracle   ] %-38s %-20s %s\n", scene.name, where.c_str(), line.c_str());
            RecordProperty (where, line);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (, RoadOracle, ::testing::ValuesIn (scenes), [] (const ::testing::TestParamInfo<Scene>& scene)
                          { return std::string (scene.param.name); });

} // namespace
