/*
 * Builds the plug-in's 25 parameters from one table and reads their values back each block. Each
 * table row gives an ID, a name, a kind, a plain default and a pointer to the ParameterValues
 * member it fills. createParameterLayout turns the rows into JUCE parameters for the tree.
 * findParameterValues then looks up each row's atomic once, so it needs a tree already built from
 * that layout. readParameterValues copies the atomics into a plain ParameterValues through the
 * same rows, so the table's order ties the three together.
 */
#include "Parameters.h"

#include "BlockRoad.h"

namespace pelmora
{

namespace
{
    // Short aliases keep each table row on one line.
    constexpr auto continuous = ParameterKind::continuous;
    constexpr auto choice = ParameterKind::choice;
    constexpr auto toggle = ParameterKind::toggle;
    constexpr auto none = ChoiceList::none;
    constexpr auto divisions = ChoiceList::tempoDivisions;
    constexpr auto layouts = ChoiceList::stageLayouts;
    using V = ParameterValues;
} // namespace

namespace IDs = ParameterIDs;

// Defaults are plain values. A choice's default is an index into its list: 6.0 picks "1/2" among
// the tempo divisions, and 10.0 picks "6 :6" among the stage layouts. A toggle's default is 0
// (off) or 1 (on).
const std::array<ParameterInfo, numParameters> parameterTable{{
    {IDs::lfoSpeed, "LFO Speed", continuous, 0.2f, none, &V::lfoSpeed},
    {IDs::lfoSyncSpeed, "LFO Sync Speed", choice, 6.0f, divisions, &V::lfoSyncSpeed},
    {IDs::lfoShape, "LFO Shape", continuous, 0.5f, none, &V::lfoShape},
    {IDs::lfoWidth, "LFO Width", continuous, 0.5f, none, &V::lfoWidth},
    {IDs::rndSpeed, "RND Speed", continuous, 0.5f, none, &V::rndSpeed},
    {IDs::rndSyncSpeed, "RND Sync Speed", choice, 6.0f, divisions, &V::rndSyncSpeed},
    {IDs::rndShape, "RND Shape", continuous, 0.8f, none, &V::rndShape},
    {IDs::rndEnvTo, "RND Env To", continuous, 0.5f, none, &V::rndEnvTo},
    {IDs::envSpeed, "ENV Speed", continuous, 0.5f, none, &V::envSpeed},
    {IDs::envSensitivity, "ENV Sensitivity", continuous, 0.0f, none, &V::envSensitivity},
    {IDs::tonePolarimix, "TONE Polarimix", continuous, 0.85f, none, &V::tonePolarimix},
    {IDs::toneStages, "TONE Stages", choice, 10.0f, layouts, &V::toneStages},
    {IDs::modLfo, "MOD Lfo", continuous, 0.5f, none, &V::modLfo},
    {IDs::modRnd, "MOD Rnd", continuous, 0.25f, none, &V::modRnd},
    {IDs::mainFrequency, "MAIN Frequency", continuous, 0.5f, none, &V::mainFrequency},
    {IDs::mainFeedback, "MAIN Feedback", continuous, 0.5f, none, &V::mainFeedback},
    {IDs::inputLevel, "INPUT Level", continuous, 0.68f, none, &V::inputLevel},
    {IDs::outputLevel, "OUTPUT Level", continuous, 0.68f, none, &V::outputLevel},
    {IDs::toneStretch, "TONE Stretch", continuous, 0.0f, none, &V::toneStretch},
    {IDs::rndWidth, "RND Width", continuous, 0.0f, none, &V::rndWidth},
    {IDs::lfoSync, "LFO Sync", toggle, 0.0f, none, &V::lfoSync},
    {IDs::rndSync, "RND Sync", toggle, 0.0f, none, &V::rndSync},
    {IDs::rndBounce, "RND Bounce", toggle, 0.0f, none, &V::rndBounce},
    {IDs::envFlip, "ENV Flip", toggle, 0.0f, none, &V::envFlip},
    {IDs::rndWave, "RND Wave", toggle, 0.0f, none, &V::rndWave},
}};

// Reordering these names changes which road entry each index picks, and with it what a saved index
// means.
const std::array<const char*, 17> tempoDivisionNames{
    "8", "4", "2", "1", "1/2d", "1/1t", "1/2", "1/4d", "1/2t", "1/4", "1/8d", "1/4t", "1/8", "1/16d", "1/8t", "1/16", "1/16t"};

const std::array<const char*, 17> stageLayoutNames{
    "4 :2", "6 :2", "8 :2", "6 :2 + 4", "8 :2 + 4", "4 :4", "6 :4", "8 :4", "8 :2 + 6", "6 :4 + 6", "6 :6", "8 :6", "8 :6 + 8", "8 :2 + 4 + 8", "8 :2 + 6 + 8", "8 :2 + 4 + 6 + 8", "8 :8"};

// A choice's index picks the road's entry at the same place: the tempo
// divisions' cycles per quarter note (syncDivisionCycles, road/BlockRoad.h)
// and the stage layouts (stageLayouts::table, phaser/StageLayouts.h). The
// lengths are held here; that each name describes its entry, a test holds.
static_assert (tempoDivisionNames.size() == syncDivisionCycles.size(), "one tempo division name per entry of syncDivisionCycles");
static_assert (stageLayoutNames.size() == stageLayouts::table.size(), "one stage layout name per entry of stageLayouts::table");

// Zero-initialised, so an ID the tree does not know leaves a null pointer in its slot.
ParameterValuePointers findParameterValues (juce::AudioProcessorValueTreeState& parameters)
{
    ParameterValuePointers values{};
    for (size_t i = 0; i < parameterTable.size(); ++i)
        values[i] = parameters.getRawParameterValue (parameterTable[i].id);
    return values;
}

ParameterValues readParameterValues (const ParameterValuePointers& values) noexcept
{
    // A field whose slot is null keeps whatever ParameterValues gives it by default.
    ParameterValues plain;
    for (size_t i = 0; i < parameterTable.size(); ++i)
        if (const auto* value = values[i])
            plain.*parameterTable[i].field = value->load (std::memory_order_relaxed);
    return plain;
}

} // namespace pelmora

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace pelmora;

    // Generic, so the same lambda serves both name arrays.
    const auto toStringArray = [] (const auto& names)
    {
        juce::StringArray list;
        for (const auto* name : names)
            list.add (name);
        return list;
    };

    const auto divisions = toStringArray (tempoDivisionNames);
    const auto layouts = toStringArray (stageLayoutNames);

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> list;
    list.reserve (parameterTable.size());

    for (const auto& info : parameterTable)
    {
        // Every ID carries the same version, parameterVersion.
        const juce::ParameterID id{info.id, parameterVersion};

        switch (info.kind)
        {
            case ParameterKind::continuous:
                // Every continuous parameter shares the range 0..1 with 0.01 steps, so a default
                // such as 0.68 sits on the grid.
                list.push_back (std::make_unique<juce::AudioParameterFloat> (id,
                                                                             info.name,
                                                                             juce::NormalisableRange<float> (0.0f, 1.0f, 0.01f),
                                                                             info.defaultValue));
                break;

            case ParameterKind::choice:
                list.push_back (std::make_unique<juce::AudioParameterChoice> (id,
                                                                              info.name,
                                                                              info.choices == ChoiceList::stageLayouts ? layouts : divisions,
                                                                              (int) info.defaultValue));
                break;

            case ParameterKind::toggle:
                // Defaults of 0.5 or more start on; the table's 0.0 starts off.
                list.push_back (std::make_unique<juce::AudioParameterBool> (id, info.name, info.defaultValue >= 0.5f));
                break;
        }
    }

    // The layout moves every parameter out of the list.
    return juce::AudioProcessorValueTreeState::ParameterLayout (list.begin(), list.end());
}
