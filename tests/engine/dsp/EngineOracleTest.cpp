// The engine runs both channels in vector lanes with its loops multiplied out;
// these scenes hold it to the plain one-channel formulation, sample by sample.
#include "AllocationCounter.h"
#include "PhaserEngine.h"
#include "ReferencePhaserEngine.h"
#include "SimdLanes.h"
#include "StageLayouts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <type_traits>
#include <random>
#include <string>
#include <vector>

using pelmora::PhaserEngine;
using pelmora::oracle::ReferencePhaserEngine;

namespace
{
// Chooses how modulationFor builds each channel's centre-frequency track.
enum class Modulation
{
    synced, // a smooth periodic sweep, the two channels a quarter cycle apart
    free    // held random steps through a one-pole glide, each channel its own
};

// One case run on every lane path. layout indexes both stage tables, and chunk is the length of
// each process call, from 1 to 1024, so block edges land at varied places.
struct Scene
{
    std::string name;
    float rate;
    int layout;
    float feedback;
    float stretch;
    float mix;
    Modulation modulation;
    int chunk;
};

const Scene scenes[] = {
    {"default 48k", 48000.0f, 3, 0.0f, 0.0f, 0.5f, Modulation::synced, 256},
    {"heavy 48k", 48000.0f, 15, 0.9f, 1.0f, 0.75f, Modulation::synced, 256},
    {"heavy free 44.1k", 44100.0f, 15, 0.9f, 1.0f, 1.0f, Modulation::free, 1024},
    {"negative feedback 44.1k", 44100.0f, 16, -0.95f, 0.4f, 1.0f, Modulation::free, 100},
    {"four stages 48k", 48000.0f, 0, 0.7f, 0.2f, 0.5f, Modulation::free, 37},
    {"six stages 96k", 96000.0f, 9, 0.8f, 0.6f, 0.9f, Modulation::synced, 512},
    {"eight stages 88.2k", 88200.0f, 16, -0.6f, 1.5f, 0.3f, Modulation::free, 1},
    {"three times 32k", 32000.0f, 13, 0.5f, 0.3f, 0.6f, Modulation::synced, 300},
    {"four times 22.05k", 22050.0f, 4, 0.9f, 0.1f, 1.0f, Modulation::free, 128},
};

// The road's frequency curve: 32.653 Hz at 0, 19000 Hz at 1, exponential.
float frequencyAt (float m) { return 32.653f * std::pow (19000.0f / 32.653f, std::clamp (m, 0.0f, 1.0f)); }

// Returns one centre frequency in Hz per sample for the given channel.
std::vector<float> modulationFor (Modulation modulation, int channel, float rate, size_t length)
{
    std::vector<float> f (length);
    if (modulation == Modulation::synced)
    {
        for (size_t i = 0; i < length; ++i)
        {
            // This is a 3 Hz sine in which channel 1 is shifted a quarter cycle. The range 0.5 ±
            // 0.48 keeps m within [0.02, 0.98], so the clamp never acts.
            const double phase = 6.283185307179586 * (3.0 * (double) i / (double) rate + 0.25 * channel);
            f[i] = frequencyAt (0.5f + 0.48f * (float) std::sin (phase));
        }
        return f;
    }

    // Each channel has its own fixed seed, so runs repeat exactly.
    std::mt19937 rng (77u + (unsigned) channel);
    std::uniform_real_distribution<float> step (0.0f, 1.0f);
    float held = step (rng), glide = held;
    // A one-pole glide coefficient for a 40 Hz corner, 1 − e^(−2π·40/rate).
    const float coefficient = 1.0f - std::exp (-6.2831855f * 40.0f / rate);
    for (size_t i = 0; i < length; ++i)
    {
        // A new random step every rate/9 samples, for example every 5333 samples at 48 kHz.
        if (i % (size_t) (rate / 9.0f) == 0)
            held = step (rng);
        glide += (held - glide) * coefficient;
        f[i] = frequencyAt (glide);
    }
    return f;
}

// Noise and a sweep at about -18 dBFS, then a full-scale stretch that drives
// the saturation into its upper range.
std::vector<float> inputFor (int channel, float rate, size_t length)
{
    std::mt19937 rng (11u + (unsigned) channel);
    std::normal_distribution<float> noise (0.0f, 0.1f);
    std::vector<float> x (length);
    for (size_t i = 0; i < length; ++i)
    {
        const double t = (double) i / rate;
        // Samples strictly between half and three quarters of the length are boosted eightfold.
        const float gain = i > length / 2 && i < 3 * length / 4 ? 8.0f : 1.0f;
        // The chirp's phase is (200 + 4000t)·t cycles, so its frequency is 200 + 8000t Hz, which
        // reaches 3400 Hz after 0.4 s.
        x[i] = gain * (noise (rng) + 0.05f * (float) std::sin (6.283185307179586 * (200.0 + 4000.0 * t) * t));
    }
    return x;
}

// A scene's input and centre frequencies for both channels.
struct SceneSignals
{
    // Indexed by channel: 0 is left, 1 is right.
    std::vector<float> input[2], frequency[2];

    SceneSignals (const Scene& scene, size_t length)
    {
        for (int c = 0; c < 2; ++c)
        {
            input[c] = inputFor (c, scene.rate, length);
            frequency[c] = modulationFor (scene.modulation, c, scene.rate, length);
        }
    }
};

// Configures a PhaserEngine or the reference engine identically: the same smoother targets set
// before prepare, the same saturation constants and the same layout. This lets any difference in
// output come only from the processing code.
template <typename Engine>
void setUp (Engine& e, const Scene& scene, const pelmora::StageClassTable& classes, const pelmora::TapTable& taps, pelmora::InstructionSet set = pelmora::InstructionSet::portable)
{
    e.feedbackSmoother.setTarget (scene.feedback);
    e.stretchSmoother.setTarget (scene.stretch);
    e.mixSmoother.setTarget (scene.mix);
    e.polaritySmoother.setTarget (1.0f);
    // Only PhaserEngine's prepare takes an instruction set; the reference engine has one code
    // path.
    if constexpr (std::is_same_v<Engine, PhaserEngine>)
        e.prepare (scene.rate, set);
    else
        e.prepare (scene.rate);
    constexpr auto saturation = PhaserEngine::defaultSaturation;
    e.saturationBias = saturation.bias;
    e.saturationOffset = saturation.offset;
    e.saturationDrive = saturation.drive;
    e.saturationMakeup = saturation.makeup;
    // The stage class and tap row come from the same layout index. tapRow points into the caller's
    // table, which must outlive the engine's use of it.
    e.stageMode = classes[(size_t) scene.layout];
    e.tapRow = taps[(size_t) scene.layout].data();
}

// A third of the way in, every setting starts to glide elsewhere.
template <typename Engine>
void moveTargets (Engine& e, const Scene& scene)
{
    // Feedback flips sign and halves, mix is mirrored about 0.5, and polarity swings from +1 to
    // −1, so every smoother has a long glide to make.
    e.feedbackSmoother.setTarget (-0.5f * scene.feedback);
    e.stretchSmoother.setTarget (scene.stretch * 0.5f + 0.25f);
    e.mixSmoother.setTarget (1.0f - scene.mix);
    e.polaritySmoother.setTarget (-1.0f);
}

// The ratio of two energies in dB. Callers add 1e-300 so an error of exactly 0 gives a finite,
// very negative level instead of log10 of 0.
double levelDb (double energy, double reference) { return 10.0 * std::log10 (energy / reference); }
} // namespace

// Every path this processor runs: 4-lane everywhere, 8-lane with AVX2, and
// AVX-512's weights.
const auto lanePaths = pelmora::instructionSetsUpTo (pelmora::hostInstructionSet());

TEST (EngineOracle, LanesStayWithinMinus100DbOfThePlainEngine)
{
    pelmora::StageClassTable classes{};
    pelmora::TapTable taps{};
    pelmora::fillStageLayoutTables (classes, taps);

    for (const auto set : lanePaths)
        for (const auto& scene : scenes)
        {
            SCOPED_TRACE (scene.name + ", " + pelmora::nameOf (set));
            // This runs 0.4 seconds of signal at the scene's rate.
            const size_t length = (size_t) (0.4f * scene.rate);

            PhaserEngine left, right;
            // One reference per channel, each run on its own, against the lane engines run as a
            // pair.
            ReferencePhaserEngine references[2];
            setUp (left, scene, classes, taps, set);
            setUp (right, scene, classes, taps, set);
            for (auto& r : references)
                setUp (r, scene, classes, taps);

            const SceneSignals signals (scene, length);
            const auto& input = signals.input;
            const auto& frequency = signals.frequency;
            std::vector<float> output[2], expected[2];
            for (int c = 0; c < 2; ++c)
            {
                output[c].resize (length);
                expected[c].resize (length);
            }

            for (size_t pos = 0; pos < length; pos += (size_t) scene.chunk)
            {
                // The chunk that contains length/3 moves every engine's targets at its start; with
                // a chunk of 1 this happens exactly at length/3.
                if (pos <= length / 3 && pos + (size_t) scene.chunk > length / 3)
                {
                    moveTargets (left, scene);
                    moveTargets (right, scene);
                    for (auto& r : references)
                        moveTargets (r, scene);
                }

                // Only the last chunk can be shorter than scene.chunk.
                const int n = (int) std::min ((size_t) scene.chunk, length - pos);
                for (int c = 0; c < 2; ++c)
                    references[c].process (&input[c][pos], &expected[c][pos], &frequency[c][pos], n);
                PhaserEngine::processPair (left, right, &input[0][pos], &input[1][pos], &output[0][pos], &output[1][pos], &frequency[0][pos], &frequency[1][pos], n);
            }

            for (int c = 0; c < 2; ++c)
            {
                double error = 0.0, signal = 0.0;
                for (size_t i = 0; i < length; ++i)
                {
                    ASSERT_TRUE (std::isfinite (output[c][i])) << "channel " << c << " sample " << i;
                    // Accumulated in double so the small error energy is not lost next to the
                    // signal.
                    const double d = (double) output[c][i] - (double) expected[c][i];
                    error += d * d;
                    signal += (double) expected[c][i] * expected[c][i];
                }
                // A silent reference would make the dB ratio meaningless.
                ASSERT_GT (signal, 0.0);
                // The error energy must sit more than 100 dB below the reference's energy over the
                // whole run.
                EXPECT_LT (levelDb (error + 1e-300, signal), -100.0) << "channel " << c;
            }

            const PhaserEngine* engines[2] = {&left, &right};
            for (int c = 0; c < 2; ++c)
                for (size_t m = 0; m < pelmora::maxStages; ++m)
                    EXPECT_NEAR (engines[c]->stageStates[m], references[c].stageStates[m], 1e-4f) << "channel " << c << " stage " << m + 1;
        }
}

// Lanes do not mix: a pair gives each channel what its own call gives.
TEST (EngineOracle, PairEqualsEachChannelOnItsOwn)
{
    pelmora::StageClassTable classes{};
    pelmora::TapTable taps{};
    pelmora::fillStageLayoutTables (classes, taps);

    for (const auto set : lanePaths)
        for (const auto& scene : scenes)
        {
            SCOPED_TRACE (scene.name + ", " + pelmora::nameOf (set));
            const size_t length = 4000;
            PhaserEngine pair[2], single[2];
            for (int c = 0; c < 2; ++c)
            {
                setUp (pair[c], scene, classes, taps, set);
                setUp (single[c], scene, classes, taps, set);
            }

            const SceneSignals signals (scene, length);
            const auto& input = signals.input;
            const auto& frequency = signals.frequency;
            std::vector<float> viaPair[2], alone[2];
            for (int c = 0; c < 2; ++c)
            {
                viaPair[c].resize (length);
                // The single-channel run reads and writes the same buffer.
                alone[c] = input[c]; // in place, as the road runs it
            }

            for (size_t pos = 0; pos < length; pos += (size_t) scene.chunk)
            {
                const int n = (int) std::min ((size_t) scene.chunk, length - pos);
                PhaserEngine::processPair (pair[0], pair[1], &input[0][pos], &input[1][pos], &viaPair[0][pos], &viaPair[1][pos], &frequency[0][pos], &frequency[1][pos], n);
                for (int c = 0; c < 2; ++c)
                    single[c].process (&alone[c][pos], &alone[c][pos], &frequency[c][pos], n);
            }

            for (int c = 0; c < 2; ++c)
            {
                // Bit-for-bit equality of the outputs and of every internal buffer compared, for
                // each path and scene.
                EXPECT_EQ (viaPair[c], alone[c]) << "channel " << c;
                EXPECT_EQ (pair[c].stageStates, single[c].stageStates) << "channel " << c;
                EXPECT_EQ (pair[c].stageOutputs, single[c].stageOutputs) << "channel " << c;
                EXPECT_EQ (pair[c].oversampledBlock, single[c].oversampledBlock) << "channel " << c;
            }
        }
}

// The 8-lane code runs each lane through the same operations in the same
// order as the 4-lane code: whether the weights are worked out two or (on
// AVX-512) four base samples at a time, the wide paths give the same
// samples. The 4-lane code gives them too where it fuses its multiply-adds
// as the wide code does; on x86 it keeps them apart, and the paths then part
// by single-precision rounding only, far below the oracle's bound.
TEST (EngineOracle, WideLanesEqualFourLanes)
{
    // The wide paths need AVX2; without it there is nothing to compare.
    if (pelmora::hostInstructionSet() < pelmora::InstructionSet::avx2)
        GTEST_SKIP() << "no AVX2 on this processor";

    pelmora::StageClassTable classes{};
    pelmora::TapTable taps{};
    pelmora::fillStageLayoutTables (classes, taps);

    enum class Path
    {
        four,
        wide,
        widest
    };

    for (const auto& scene : scenes)
    {
        SCOPED_TRACE (scene.name);
        const size_t length = 6000;
        const SceneSignals signals (scene, length);
        const auto& input = signals.input;
        const auto& frequency = signals.frequency;

        // Runs the whole scene on fresh engines for one path, stores each channel's final stage
        // states in states, and returns both outputs.
        const auto run = [&] (Path path, std::array<float, pelmora::maxStages> states[2])
        {
            PhaserEngine engines[2];
            const auto set = path == Path::four ? pelmora::InstructionSet::portable : (path == Path::wide ? pelmora::InstructionSet::avx2 : pelmora::InstructionSet::avx512);
            for (auto& e : engines)
                setUp (e, scene, classes, taps, set);

            std::array<std::vector<float>, 2> out{std::vector<float> (length), std::vector<float> (length)};
            for (size_t pos = 0; pos < length; pos += (size_t) scene.chunk)
            {
                if (pos <= length / 3 && pos + (size_t) scene.chunk > length / 3)
                    for (auto& e : engines)
                        moveTargets (e, scene);
                const int n = (int) std::min ((size_t) scene.chunk, length - pos);
                PhaserEngine::processPair (engines[0], engines[1], &input[0][pos], &input[1][pos], &out[0][pos], &out[1][pos], &frequency[0][pos], &frequency[1][pos], n);
            }
            for (int c = 0; c < 2; ++c)
                states[c] = engines[c].stageStates;
            return out;
        };

        std::array<float, pelmora::maxStages> wideStates[2], otherStates[2];
        // The AVX2 run is the baseline every other path is compared against.
        const auto wide = run (Path::wide, wideStates);

        // The four-at-a-time weights run only where the processor has AVX-512.
        if (pelmora::hostInstructionSet() == pelmora::InstructionSet::avx512)
        {
            const auto widest = run (Path::widest, otherStates);
            for (int c = 0; c < 2; ++c)
            {
                EXPECT_EQ (widest[(size_t) c], wide[(size_t) c]) << "four weights at once, channel " << c;
                EXPECT_EQ (otherStates[c], wideStates[c]) << "four weights at once, channel " << c;
            }
        }

        const auto four = run (Path::four, otherStates);
        for (int c = 0; c < 2; ++c)
        {
            // The choice between exact equality and the −120 dB bound depends on whether the
            // 4-lane code fuses its multiply-adds.
            if (pelmora::simd::fourLanesFuse)
            {
                EXPECT_EQ (four[(size_t) c], wide[(size_t) c]) << "four lanes, channel " << c;
                EXPECT_EQ (otherStates[c], wideStates[c]) << "four lanes, channel " << c;
                continue;
            }

            double difference = 0.0, signal = 0.0;
            for (size_t i = 0; i < length; ++i)
            {
                const double d = (double) four[(size_t) c][i] - (double) wide[(size_t) c][i];
                difference += d * d;
                signal += (double) wide[(size_t) c][i] * wide[(size_t) c][i];
            }
            EXPECT_LT (levelDb (difference + 1e-300, signal), -120.0) << "four lanes, channel " << c;
        }
    }
}

TEST (EngineOracle, SilenceStaysExactlyZeroOnEveryPath)
{
    // A silent input leaves every stage at the saturator's bias, where the
    // offset takes its output to exactly 0: the states and the output stay 0
    // for good, however the settings move. With no offset the stages settle
    // on tanh (bias) instead, which must not be mistaken for silence.
    pelmora::StageClassTable classes{};
    pelmora::TapTable taps{};
    pelmora::fillStageLayoutTables (classes, taps);

    // The same list as lanePaths: every instruction set up to the host's.
    const auto paths = pelmora::instructionSetsUpTo (pelmora::hostInstructionSet());

    const size_t length = 3000;
    const std::vector<float> silence (length, 0.0f);
    for (const auto& path : paths)
        for (const auto& scene : {scenes[1], scenes[4], scenes[5]})
            for (float offset : {PhaserEngine::defaultSaturation.offset, 0.0f})
            {
                SCOPED_TRACE (scene.name + ", " + pelmora::nameOf (path) + (offset == 0.0f ? ", no offset" : ""));
                const SceneSignals signals (scene, length);
                PhaserEngine engines[2];
                for (auto& e : engines)
                {
                    setUp (e, scene, classes, taps, path);
                    // The offset is overridden after setUp, which installed the default
                    // saturation.
                    e.saturationOffset = offset;
                }

                std::vector<float> out[2] = {std::vector<float> (length), std::vector<float> (length)};
                for (size_t pos = 0; pos < length; pos += 256)
                {
                    // The targets move at the start of the fourth 256-sample chunk, while the
                    // input is still silent.
                    if (pos == 768)
                        for (auto& e : engines)
                            moveTargets (e, scene);
                    const int n = (int) std::min<size_t> (256, length - pos);
                    // Both channels read the same silent buffer, but their frequencies still
                    // modulate.
                    PhaserEngine::processPair (engines[0], engines[1], &silence[pos], &silence[pos], &out[0][pos], &out[1][pos], &signals.frequency[0][pos], &signals.frequency[1][pos], n);
                }

                // Only stages the layout uses are checked; both engines share the same layout.
                const int stages = engines[0].stageCount();
                for (int c = 0; c < 2; ++c)
                    for (int m = 0; m < stages; ++m)
                    {
                        const float state = engines[c].stageStates[(size_t) m];
                        if (offset != 0.0f)
                            EXPECT_EQ (state, 0.0f) << "channel " << c << " stage " << m;
                        else
                            EXPECT_NE (state, 0.0f) << "channel " << c << " stage " << m;
                    }
                if (offset != 0.0f)
                    for (int c = 0; c < 2; ++c)
                        EXPECT_EQ (std::count (out[c].begin(), out[c].end(), 0.0f), (long) length) << "channel " << c;
            }
}

// The left engine runs at 48 kHz with default stages, and the right at 96 kHz with stage mode 3.
// processPair must then give each engine what its own process call gives.
TEST (EngineOracle, MismatchedEnginesRunOneAfterTheOther)
{
    // A pair whose stage counts or rates differ cannot share lanes.
    PhaserEngine left, right, soloLeft, soloRight;
    for (auto* e : {&left, &soloLeft})
        e->prepare (48000.0f);
    for (auto* e : {&right, &soloRight})
    {
        e->prepare (96000.0f);
        e->stageMode = 3;
    }

    std::vector<float> in = inputFor (0, 48000.0f, 512), f = modulationFor (Modulation::free, 0, 48000.0f, 512);
    std::vector<float> outL (512), outR (512), expectL (512), expectR (512);
    // Both channels take the same input and frequency buffers, matching the solo calls.
    PhaserEngine::processPair (left, right, in.data(), in.data(), outL.data(), outR.data(), f.data(), f.data(), 512);
    soloLeft.process (in.data(), expectL.data(), f.data(), 512);
    soloRight.process (in.data(), expectR.data(), f.data(), 512);
    EXPECT_EQ (outL, expectL);
    EXPECT_EQ (outR, expectR);
}

TEST (EngineOracle, PairAllocatesNothing)
{
    PhaserEngine left, right;
    left.prepare (44100.0f);
    right.prepare (44100.0f);
    std::vector<float> in (1024, 0.25f), out (1024), f (1024, 440.0f);

    // Counts allocations made while it is in scope; a paired call on prepared engines must make
    // none.
    pelmora::testing::ScopedAllocationCounter counter;
    PhaserEngine::processPair (left, right, in.data(), in.data(), out.data(), out.data(), f.data(), f.data(), 1024);
    EXPECT_EQ (counter.count(), 0);
}
