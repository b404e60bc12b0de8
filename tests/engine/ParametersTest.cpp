/*
 * Checks that the processor's parameter list, the shared parameterTable and the choice name arrays
 * all agree with one expected table, in host order. expectedParameters is the single reference:
 * each test walks it by index against the processor's parameters, against parameterTable, and
 * against the ParameterValues members that readParameterValues fills. The choice names are checked
 * both literally and against the road's stage layouts and sync division cycles they describe.
 * Other tests move parameters with setValueNotifyingHost and read them back as raw plain values,
 * covering snapping, defaults and the ends of each choice.
 */
#include "Parameters.h"
#include "BlockRoad.h"
#include "PluginProcessor.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
using pelmora::ParameterKind;

// One expected parameter; defaultValue is the plain value: a 0..1 value for continuous parameters,
// an index into the choice names for choices, and 0 or 1 for toggles.
struct Expected
{
    const char* id;
    const char* name;
    ParameterKind kind;
    float defaultValue;
};

// The host-facing parameter list, in order.
const Expected expectedParameters[] = {
    {"LFOSpeed", "LFO Speed", ParameterKind::continuous, 0.2f},
    {"LFOSyncSpeed", "LFO Sync Speed", ParameterKind::choice, 6.0f},
    {"LFOShape", "LFO Shape", ParameterKind::continuous, 0.5f},
    {"LFOWidth", "LFO Width", ParameterKind::continuous, 0.5f},
    {"RNDSpeed", "RND Speed", ParameterKind::continuous, 0.5f},
    {"RNDSyncSpeed", "RND Sync Speed", ParameterKind::choice, 6.0f},
    {"RNDShape", "RND Shape", ParameterKind::continuous, 0.8f},
    {"RNDEnvTo", "RND Env To", ParameterKind::continuous, 0.5f},
    {"ENVSpeed", "ENV Speed", ParameterKind::continuous, 0.5f},
    {"ENVSensitivity", "ENV Sensitivity", ParameterKind::continuous, 0.0f},
    {"TONEPolarimix", "TONE Polarimix", ParameterKind::continuous, 0.85f},
    {"TONEStages", "TONE Stages", ParameterKind::choice, 10.0f},
    {"MODLfo", "MOD Lfo", ParameterKind::continuous, 0.5f},
    {"MODRnd", "MOD Rnd", ParameterKind::continuous, 0.25f},
    {"MAINFrequency", "MAIN Frequency", ParameterKind::continuous, 0.5f},
    {"MAINFeedback", "MAIN Feedback", ParameterKind::continuous, 0.5f},
    {"INPUTLevel", "INPUT Level", ParameterKind::continuous, 0.68f},
    {"OUTPUTLevel", "OUTPUT Level", ParameterKind::continuous, 0.68f},
    {"TONEStretch", "TONE Stretch", ParameterKind::continuous, 0.0f},
    {"RNDWidth", "RND Width", ParameterKind::continuous, 0.0f},
    {"LFOSync", "LFO Sync", ParameterKind::toggle, 0.0f},
    {"RNDSync", "RND Sync", ParameterKind::toggle, 0.0f},
    {"RNDBounce", "RND Bounce", ParameterKind::toggle, 0.0f},
    {"ENVFlip", "ENV Flip", ParameterKind::toggle, 0.0f},
    {"RNDWave", "RND Wave", ParameterKind::toggle, 0.0f},
};

// Both lists hold 17 names, so index 16 is each choice's top end; index 6 of the divisions is
// "1/2", the default of both sync speeds, and index 10 of the layouts is "6 :6", the TONEStages
// default.
const juce::StringArray expectedDivisions{"8", "4", "2", "1", "1/2d", "1/1t", "1/2", "1/4d", "1/2t", "1/4", "1/8d", "1/4t", "1/8", "1/16d", "1/8t", "1/16", "1/16t"};
const juce::StringArray expectedLayouts{"4 :2", "6 :2", "8 :2", "6 :2 + 4", "8 :2 + 4", "4 :4", "6 :4", "8 :4", "8 :2 + 6", "6 :4 + 6", "6 :6", "8 :6", "8 :6 + 8", "8 :2 + 4 + 8", "8 :2 + 6 + 8", "8 :2 + 4 + 6 + 8", "8 :8"};

TEST (Parameters, HostSeesTheTableInOrder)
{
    PelmoraAudioProcessor processor;
    const auto& list = processor.getParameters();
    // The count must match expectedParameters, because the loop below indexes that array by the
    // host list's position.
    ASSERT_EQ (list.size(), 25);

    // Flat: no groups.
    EXPECT_TRUE (processor.getParameterTree().getSubgroups (false).isEmpty());

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& e = expectedParameters[i];
        // Every parameter must be ranged so its normalisable range can be read; the index is
        // streamed because SCOPED_TRACE is not yet set when this check can fail.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (p, nullptr) << i;
        SCOPED_TRACE (e.id);

        EXPECT_EQ (p->getParameterID(), e.id);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getLabel(), juce::String());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_FALSE (p->isOrientationInverted());
        // The host list and the lookup by id must give the same object, so automation and saved
        // state reach one parameter.
        EXPECT_EQ (processor.parameters.getParameter (e.id), p);

        const auto& range = p->getNormalisableRange();
        // Mapping the normalised default back through the range gives the plain default for every
        // kind, e.g. TONEStages stores 10/16 = 0.625, which maps back to index 10.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (p->getDefaultValue()), e.defaultValue);
        // JUCE snaps a default to the 0.01 grid in float arithmetic, which
        // may land a float step away from the nearest float to the decimal.
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (e.id)->load(), e.defaultValue);

        switch (e.kind)
        {
            case ParameterKind::continuous:
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);
                // With a 0..1 range the normalised and plain defaults are the same number, so
                // getDefaultValue is compared directly.
                EXPECT_FLOAT_EQ (p->getDefaultValue(), e.defaultValue);
                EXPECT_EQ (range.start, 0.0f);
                EXPECT_EQ (range.end, 1.0f);
                EXPECT_EQ (range.interval, 0.01f);
                EXPECT_EQ (range.skew, 1.0f);
                EXPECT_FALSE (range.symmetricSkew);
                break;

            case ParameterKind::choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p);
                ASSERT_NE (choice, nullptr);
                // TONEStages is the only choice that lists stage layouts; the other two choices
                // list tempo divisions.
                EXPECT_EQ (choice->choices, juce::String (e.id) == "TONEStages" ? expectedLayouts : expectedDivisions);
                break;
            }

            case ParameterKind::toggle:
                ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
                break;
        }
    }
}

TEST (Parameters, TableIsTheOneTheLayoutIsBuiltFrom)
{
    // Member pointers seen so far; each new entry's field is compared with all earlier ones, so no
    // two ids write the same ParameterValues member.
    std::vector<float pelmora::ParameterValues::*> fields;
    for (size_t i = 0; i < pelmora::parameterTable.size(); ++i)
    {
        const auto& info = pelmora::parameterTable[i];
        EXPECT_STREQ (info.id, expectedParameters[i].id);
        EXPECT_STREQ (info.name, expectedParameters[i].name);
        EXPECT_EQ (info.kind, expectedParameters[i].kind);
        for (auto seen : fields)
            EXPECT_NE (seen, info.field) << info.id;
        fields.push_back (info.field);
    }

    // The 17 matches both expected name lists, so every division and layout name is checked in
    // order.
    for (size_t i = 0; i < 17; ++i)
    {
        EXPECT_EQ (juce::String (pelmora::tempoDivisionNames[i]), expectedDivisions[(int) i]);
        EXPECT_EQ (juce::String (pelmora::stageLayoutNames[i]), expectedLayouts[(int) i]);
    }
}

// A choice's name describes the road's entry at its index. A stage layout is
// named by its stage count, " :" and its heard stages joined by " + ". A tempo
// division is named by the note one cycle lasts, in whole notes ("2", "1/8",
// "d" dotted, "t" triplet); the road holds the inverse, in cycles per quarter
// note, to six decimals.
TEST (Parameters, ChoiceNamesDescribeTheRoadsEntries)
{
    // Each tap must be 0 or 1, and 1 only on a stage below the layout's stage count; the heard
    // stages are the 1-based numbers of the taps that are 1, e.g. 6 stages with taps on stages 2
    // and 4 must be named "6 :2 + 4".
    for (size_t i = 0; i < pelmora::stageLayouts::table.size(); ++i)
    {
        const auto& layout = pelmora::stageLayouts::table[i];
        const int stages = pelmora::stageCountForClass (layout.stageClass);
        juce::StringArray heard;
        for (int m = 0; m < pelmora::maxStages; ++m)
        {
            const float tap = layout.taps[(size_t) m];
            EXPECT_TRUE (tap == 0.0f || (tap == 1.0f && m < stages)) << "layout " << i << " stage " << m + 1;
            if (tap != 0.0f)
                heard.add (juce::String (m + 1));
        }
        EXPECT_EQ (juce::String (pelmora::stageLayoutNames[i]), juce::String (stages) + " :" + heard.joinIntoString (" + ")) << i;
    }

    for (size_t i = 0; i < pelmora::syncDivisionCycles.size(); ++i)
    {
        const juce::String name (pelmora::tempoDivisionNames[i]);
        const juce::String note = name.trimCharactersAtEnd ("dt");
        // The name is parsed back into whole notes, with any "d" or "t" suffix already trimmed:
        // "1/8" gives 1 / 8 = 0.125 and "2" gives 2.
        double wholeNotes = note.contains ("/") ? 1.0 / note.fromFirstOccurrenceOf ("/", false, false).getDoubleValue() : note.getDoubleValue();
        if (name.endsWith ("d"))
            wholeNotes *= 1.5;
        if (name.endsWith ("t"))
            wholeNotes *= 2.0 / 3.0;
        // A quarter note is a quarter of a whole note, so cycles per quarter is 1 / (4 ×
        // wholeNotes); for "1/8d", 0.125 × 1.5 = 0.1875 whole notes gives 1 / 0.75 ≈ 1.333333, and
        // "1/2" gives 0.5.
        const double cyclesPerQuarter = 1.0 / (4.0 * wholeNotes);
        // The road's entry must equal the cycle count rounded to six decimals and then cast to
        // float exactly, not just nearly.
        EXPECT_EQ (pelmora::syncDivisionCycles[i], (float) (std::round (cyclesPerQuarter * 1.0e6) / 1.0e6)) << name;
    }
}

TEST (Parameters, EachIdFeedsItsOwnRoadValue)
{
    using V = pelmora::ParameterValues;
    // Each id paired by hand with the ParameterValues member it must drive, kept apart from
    // parameterTable so the table's own field pointers are checked against a separate list.
    const std::pair<const char*, float V::*> wiring[] = {
        {"LFOSpeed", &V::lfoSpeed},
        {"LFOSyncSpeed", &V::lfoSyncSpeed},
        {"LFOShape", &V::lfoShape},
        {"LFOWidth", &V::lfoWidth},
        {"RNDSpeed", &V::rndSpeed},
        {"RNDSyncSpeed", &V::rndSyncSpeed},
        {"RNDShape", &V::rndShape},
        {"RNDEnvTo", &V::rndEnvTo},
        {"ENVSpeed", &V::envSpeed},
        {"ENVSensitivity", &V::envSensitivity},
        {"TONEPolarimix", &V::tonePolarimix},
        {"TONEStages", &V::toneStages},
        {"MODLfo", &V::modLfo},
        {"MODRnd", &V::modRnd},
        {"MAINFrequency", &V::mainFrequency},
        {"MAINFeedback", &V::mainFeedback},
        {"INPUTLevel", &V::inputLevel},
        {"OUTPUTLevel", &V::outputLevel},
        {"TONEStretch", &V::toneStretch},
        {"RNDWidth", &V::rndWidth},
        {"LFOSync", &V::lfoSync},
        {"RNDSync", &V::rndSync},
        {"RNDBounce", &V::rndBounce},
        {"ENVFlip", &V::envFlip},
        {"RNDWave", &V::rndWave},
    };

    for (const auto& [id, field] : wiring)
    {
        // A new processor per id keeps earlier moves from showing up as changed fields.
        PelmoraAudioProcessor processor;
        auto* p = processor.parameters.getParameter (id);
        // Move just this one parameter off its default.
        const float target = p->getDefaultValue() > 0.5f ? 0.0f : 1.0f;
        p->setValueNotifyingHost (target);

        const auto values = pelmora::readParameterValues (pelmora::findParameterValues (processor.parameters));
        // A fresh processor supplies the default of every field to compare against.
        PelmoraAudioProcessor fresh;
        const auto defaults = pelmora::readParameterValues (pelmora::findParameterValues (fresh.parameters));
        // The read value must be the plain value of the target, such as a choice index, not the
        // normalised one.
        EXPECT_EQ (values.*field, p->convertFrom0to1 (target)) << id;
        EXPECT_NE (values.*field, defaults.*field) << id;

        int changed = 0;
        for (const auto& info : pelmora::parameterTable)
            changed += values.*info.field != defaults.*info.field ? 1 : 0;
        // Exactly one field may differ, so no parameter also feeds a second member.
        EXPECT_EQ (changed, 1) << id;
    }
}

TEST (Parameters, FloatsSnapToTheirGrid)
{
    PelmoraAudioProcessor processor;
    auto* p = processor.parameters.getParameter ("MAINFrequency");
    const auto* raw = processor.parameters.getRawParameterValue ("MAINFrequency");

    struct Case
    {
        float normalised;
        float expected;
    };

    // The raw value rounds to the nearest 0.01 step, e.g. 0.126 becomes 0.13 and 0.996 becomes
    // 1.0, while 0.004 falls to 0.0 and both ends stay exact.
    for (auto c : {Case{0.123456f, 0.12f}, Case{0.126f, 0.13f}, Case{0.994f, 0.99f}, Case{0.0f, 0.0f}, Case{1.0f, 1.0f}, Case{0.004f, 0.0f}, Case{0.996f, 1.0f}})
    {
        p->setValueNotifyingHost (c.normalised);
        EXPECT_FLOAT_EQ (raw->load(), c.expected) << c.normalised;
    }
}

TEST (Parameters, ChoiceEndsAndDefaultsAsTheHostShowsThem)
{
    PelmoraAudioProcessor processor;
    auto text = [&] (const char* id)
    { return processor.parameters.getParameter (id)->getCurrentValueAsText(); };

    // The defaults as the host shows them: division index 6 reads "1/2" and layout index 10 reads
    // "6 :6".
    EXPECT_EQ (text ("LFOSyncSpeed"), "1/2");
    EXPECT_EQ (text ("RNDSyncSpeed"), "1/2");
    EXPECT_EQ (text ("TONEStages"), "6 :6");
    for (const auto* id : {"LFOSync", "RNDSync", "RNDBounce", "ENVFlip", "RNDWave"})
        EXPECT_EQ (processor.parameters.getRawParameterValue (id)->load(), 0.0f) << id;
    EXPECT_EQ (processor.parameters.getRawParameterValue ("INPUTLevel")->load(), 0.68f);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("OUTPUTLevel")->load(), 0.68f);

    struct Case
    {
        const char* id;
        float normalised;
        const char* expected;
        float index;
    };

    // Normalised 0 and 1 must reach the first and last names, with raw values being the indices 0
    // and 16.
    const Case cases[] = {
        {"LFOSyncSpeed", 0.0f, "8", 0.0f},
        {"LFOSyncSpeed", 1.0f, "1/16t", 16.0f},
        {"RNDSyncSpeed", 0.0f, "8", 0.0f},
        {"RNDSyncSpeed", 1.0f, "1/16t", 16.0f},
        {"TONEStages", 0.0f, "4 :2", 0.0f},
        {"TONEStages", 1.0f, "8 :8", 16.0f},
    };

    for (const auto& c : cases)
    {
        processor.parameters.getParameter (c.id)->setValueNotifyingHost (c.normalised);
        EXPECT_EQ (text (c.id), c.expected) << c.id;
        EXPECT_EQ (processor.parameters.getRawParameterValue (c.id)->load(), c.index) << c.id;
    }

    // A switch and its neighbouring choice are different parameters.
    EXPECT_NE (processor.parameters.getParameter ("LFOSync"), processor.parameters.getParameter ("LFOSyncSpeed"));
    EXPECT_NE (processor.parameters.getParameter ("RNDSync"), processor.parameters.getParameter ("RNDSyncSpeed"));
}

} // namespace
