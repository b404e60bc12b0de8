/*
 * Lets tests reach inside the editor. PelmoraEditorTestAccess returns private members of the
 * wrapped editor, the main component and the hidden panel, and pairs each knob and panel control
 * with its parameter ID. The pelmora_test helpers make a uniquely named temporary folder, point
 * the settings file into it, read and write its "scaleFactor" entry as XML, and set or read
 * parameters by plain value. PelmoraComponentTest owns a processor and builds the component only
 * when open() is called, so a test can prepare the processor or settings first.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "MessagePump.h"
#include "PelmoraComponent.h"
#include "PelmoraHiddenPanel.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

/** The editor classes befriend this, so tests can reach the named controls. */
struct PelmoraEditorTestAccess
{
    static PelmoraComponent& content (WrappedPelmoraAudioProcessorEditor& e) { return e.content; }
    static juce::ApplicationProperties& settings (WrappedPelmoraAudioProcessorEditor& e) { return e.settings; }

    static PelmoraHiddenPanel& panel (PelmoraComponent& c) { return c.hiddenPanel; }
    static nubrak::gui::InfoPanel& overlay (PelmoraComponent& c) { return c.infoPanel; }
    static juce::TextButton& vButton (PelmoraComponent& c) { return c.vButton; }
    static juce::TextButton& logoButton (PelmoraComponent& c) { return c.logoButton; }
    static juce::LookAndFeel& knobLookAndFeel (PelmoraComponent& c) { return c.knobLookAndFeel; }
    static juce::LookAndFeel& bigKnobLookAndFeel (PelmoraComponent& c) { return c.bigKnobLookAndFeel; }
    static juce::LookAndFeel& vButtonLookAndFeel (PelmoraComponent& c) { return c.vButtonLookAndFeel; }
    static juce::LookAndFeel& logoButtonLookAndFeel (PelmoraComponent& c) { return c.logoButtonLookAndFeel; }
    static juce::LookAndFeel& infoPanelLookAndFeel (PelmoraComponent& c) { return c.infoPanelLookAndFeel; }
    static const juce::Drawable* background (PelmoraComponent& c) { return c.background.get(); }
    // Calls the timer callback directly, so a test can check the meters without waiting on the
    // message loop.
    static void runMeterTimer (PelmoraComponent& c) { c.timerCallback(); }
    static int timerInterval (PelmoraComponent& c) { return c.getTimerInterval(); }

    static std::array<nubrak::gui::MeterLED*, 4> meters (PelmoraComponent& c)
    {
        // Returned in this fixed order: LFO, RND, ENV, then input.
        return {&c.lfoMeter, &c.rndMeter, &c.envMeter, &c.inputMeter};
    }

    struct Knob
    {
        juce::Slider* slider;
        const char* parameterID;
    };

    /** The sixteen knobs in declaration order. */
    static std::array<Knob, 16> knobs (PelmoraComponent& c)
    {
        // knob() finds a slider by matching these IDs exactly, so each string here must be the
        // processor's parameter ID.
        return {{{&c.lfoSpeedKnob, "LFOSpeed"},
                 {&c.lfoSyncSpeedKnob, "LFOSyncSpeed"},
                 {&c.lfoShapeKnob, "LFOShape"},
                 {&c.lfoWidthKnob, "LFOWidth"},
                 {&c.rndSpeedKnob, "RNDSpeed"},
                 {&c.rndSyncSpeedKnob, "RNDSyncSpeed"},
                 {&c.rndShapeKnob, "RNDShape"},
                 {&c.rndEnvToKnob, "RNDEnvTo"},
                 {&c.envSpeedKnob, "ENVSpeed"},
                 {&c.envSensitivityKnob, "ENVSensitivity"},
                 {&c.tonePolarimixKnob, "TONEPolarimix"},
                 {&c.toneStagesKnob, "TONEStages"},
                 {&c.modLfoKnob, "MODLfo"},
                 {&c.modRndKnob, "MODRnd"},
                 {&c.mainFrequencyKnob, "MAINFrequency"},
                 {&c.mainFeedbackKnob, "MAINFeedback"}}};
    }

    static juce::TextButton& closeButton (PelmoraHiddenPanel& p) { return p.closeButton; }
    static juce::LookAndFeel& closeButtonLookAndFeel (PelmoraHiddenPanel& p) { return p.closeButtonLookAndFeel; }
    static juce::LookAndFeel& sliderLookAndFeel (PelmoraHiddenPanel& p) { return p.sliderLookAndFeel; }
    static juce::LookAndFeel& toggleLookAndFeel (PelmoraHiddenPanel& p) { return p.toggleLookAndFeel; }
    static juce::LookAndFeel& panelKnobLookAndFeel (PelmoraHiddenPanel& p) { return p.knobLookAndFeel; }

    struct Control
    {
        juce::Component* component;
        const char* parameterID;
    };

    /** The four sliders, then the five switches, in declaration order. */
    static std::array<Control, 9> panelControls (PelmoraHiddenPanel& p)
    {
        return {{{&p.inputLevelSlider, "INPUTLevel"},
                 {&p.outputLevelSlider, "OUTPUTLevel"},
                 {&p.toneStretchKnob, "TONEStretch"},
                 {&p.rndWidthKnob, "RNDWidth"},
                 {&p.lfoSyncButton, "LFOSync"},
                 {&p.rndSyncButton, "RNDSync"},
                 {&p.rndBounceButton, "RNDBounce"},
                 {&p.envFlipButton, "ENVFlip"},
                 {&p.rndWaveButton, "RNDWave"}}};
    }

    static juce::ToggleButton& lfoSyncButton (PelmoraHiddenPanel& p) { return p.lfoSyncButton; }
    static juce::ToggleButton& rndSyncButton (PelmoraHiddenPanel& p) { return p.rndSyncButton; }
};

namespace pelmora_test
{
/** A folder of the test's own, deleted with the object. Named uniquely, as
    ctest runs the cases of this suite in parallel processes.
*/
struct TemporaryFolder
{
    // A fresh Uuid in the name keeps parallel test processes from sharing or deleting each other's
    // folders.
    TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("pelmora-editor-test-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    // Deletes the folder with everything written into it, including settings files, when the
    // object is destroyed.
    ~TemporaryFolder() { folder.deleteRecursively(); }

    juce::File folder;
};

/** The product's settings options, moved into a test folder: both the
    all-users and the user's file become <folder>/Pelmora.nubraksettings.
*/
inline juce::PropertiesFile::Options settingsOptionsIn (const juce::File& folder)
{
    auto options = WrappedPelmoraAudioProcessorEditor::makeSettingsOptions();
    options.folderName = folder.getFullPathName();
    return options;
}

inline juce::File settingsFileIn (const juce::File& folder)
{
    return folder.getChildFile ("Pelmora.nubraksettings");
}

/** "scaleFactor" as it stands in the file on disk, or "" when absent. */
inline juce::String storedScaleText (const juce::File& settingsFile)
{
    // Gives an empty string when the file is missing or does not parse. When several VALUE entries
    // share the name, the first one wins.
    if (auto xml = juce::parseXML (settingsFile))
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == "scaleFactor")
                return value->getStringAttribute ("val");

    return {};
}

inline void writeStoredScale (const juce::File& settingsFile, const juce::String& text)
{
    // Writes a whole PROPERTIES document holding only scaleFactor, replacing any file already
    // there.
    juce::XmlElement doc ("PROPERTIES");
    auto* value = doc.createNewChildElement ("VALUE");
    value->setAttribute ("name", "scaleFactor");
    value->setAttribute ("val", text);
    // A fatal assertion here ends only this helper; the calling test carries on after the failure
    // is recorded.
    ASSERT_TRUE (doc.writeTo (settingsFile, {}));
}

inline juce::RangedAudioParameter& parameter (PelmoraAudioProcessor& processor, const char* id)
{
    auto* p = processor.parameters.getParameter (id);
    // The failure message names the ID that was not found.
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

/** Sets a parameter's plain value as a host would. */
inline void setFromHost (PelmoraAudioProcessor& processor, const char* id, float plainValue)
{
    auto& p = parameter (processor, id);
    // Converts the plain value into the parameter's 0 to 1 range first, then sets it with host
    // notification, the way automation arrives.
    p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
}

inline float plainValue (PelmoraAudioProcessor& processor, const char* id)
{
    auto& p = parameter (processor, id);
    // Reads the normalised value and maps it back into the parameter's own range.
    return p.convertFrom0to1 (p.getValue());
}
} // namespace pelmora_test

/** A main component on a fresh processor, laid out at its own size. */
struct PelmoraComponentTest : ::testing::Test
{
    void open()
    {
        // The component is built on the fixture's processor, so anything set on the processor
        // before open() is seen at construction.
        component = std::make_unique<PelmoraComponent> (processor);
        // 1024 x 432, the size the background artwork is stretched to.
        component->setBounds (0, 0, 1024, 432);
    }

    juce::Slider& knob (const char* id)
    {
        for (auto k : PelmoraEditorTestAccess::knobs (*component))
            if (juce::String (k.parameterID) == id)
                return *k.slider;

        // An unknown ID records a failure and falls back to the first knob, so the caller still
        // gets a valid reference.
        ADD_FAILURE() << "no knob for " << id;
        return *PelmoraEditorTestAccess::knobs (*component)[0].slider;
    }

    // Declared before the component, so it is destroyed after it, and the component never outlives
    // the processor it refers to.
    PelmoraAudioProcessor processor;
    std::unique_ptr<PelmoraComponent> component;
};
