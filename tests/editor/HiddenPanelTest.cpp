/*
 * Tests the hidden panel on its own, built on the processor's parameters and four sliders owned by
 * the fixture, which the panel shows or hides as rate knobs. The tests check where its nine
 * controls sit and how they look, that they show the parameter values and write back only their
 * own parameters, and that the sync switches swap the rate pairs whether clicked or automated. The
 * last test builds the whole canvas and destroys it with the panel open, to check that parameter
 * changes afterwards reach no control. Button clicks are handled through the message loop, so each
 * click is followed by pumpMessages before anything is checked.
 */
#include "EditorTestSupport.h"

using namespace pelmora_test;
using Access = PelmoraEditorTestAccess;

namespace
{
/** The panel with four stand-in rate knobs, as the main canvas gives it. */
struct HiddenPanelTest : ::testing::Test
{
    // These bounds match the place the main canvas gives the panel (see PelmoraComponentTest).
    void open()
    {
        panel = std::make_unique<PelmoraHiddenPanel> (processor.parameters, lfoSpeed, lfoSyncSpeed, rndSpeed, rndSyncSpeed);
        panel->setBounds (630, 226, 394, 206);
    }

    // At any time exactly one slider of each pair may be visible: the free rate when sync is off,
    // and the synced rate when it is on.
    void expectLfoPair (bool syncOn)
    {
        EXPECT_EQ (lfoSpeed.isVisible(), ! syncOn);
        EXPECT_EQ (lfoSyncSpeed.isVisible(), syncOn);
    }

    void expectRndPair (bool syncOn)
    {
        EXPECT_EQ (rndSpeed.isVisible(), ! syncOn);
        EXPECT_EQ (rndSyncSpeed.isVisible(), syncOn);
    }

    PelmoraAudioProcessor processor;
    // These are declared before the panel, so the panel is destroyed first and never outlives the
    // sliders it refers to.
    juce::Slider lfoSpeed, lfoSyncSpeed, rndSpeed, rndSyncSpeed;
    std::unique_ptr<PelmoraHiddenPanel> panel;
};
} // namespace

TEST_F (HiddenPanelTest, ControlsSitAtTheirPlacesWithTheirLooks)
{
    open();
    // The bounds are in panel coordinates, in the same order as panelControls.
    const std::array<juce::Rectangle<int>, 9> bounds{{
        {50, 68, 18, 99},
        {90, 68, 18, 99},
        {165, 66, 36, 36},
        {165, 133, 36, 36},
        {326, 69, 36, 14},
        {326, 88, 36, 14},
        {326, 107, 36, 14},
        {326, 126, 36, 14},
        {326, 145, 36, 14},
    }};

    auto controls = Access::panelControls (*panel);
    std::vector<juce::LookAndFeel*> looks{&Access::sliderLookAndFeel (*panel),
                                          &Access::sliderLookAndFeel (*panel),
                                          &Access::panelKnobLookAndFeel (*panel),
                                          &Access::panelKnobLookAndFeel (*panel)};
    // Indices 4 to 8 are the five toggles, all sharing one toggle look.
    looks.resize (9, &Access::toggleLookAndFeel (*panel));

    for (size_t i = 0; i < controls.size(); ++i)
    {
        SCOPED_TRACE (controls[i].parameterID);
        EXPECT_EQ (controls[i].component->getBounds(), bounds[i]);
        EXPECT_EQ (&controls[i].component->getLookAndFeel(), looks[i]);
        EXPECT_TRUE (controls[i].component->isVisible());
        EXPECT_EQ (controls[i].component->getParentComponent(), panel.get());
    }

    // The first two are vertical sliders and the next two are rotary knobs, all stepping by 0.01
    // with no text box.
    for (size_t i = 0; i < 4; ++i)
    {
        auto& slider = dynamic_cast<juce::Slider&> (*controls[i].component);
        EXPECT_EQ (slider.getSliderStyle(), i < 2 ? juce::Slider::LinearVertical : juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_NEAR (slider.getInterval(), 0.01, 1.0e-6);
    }

    auto& sliderLook = dynamic_cast<nubrak::gui::SliderLookAndFeel&> (Access::sliderLookAndFeel (*panel));
    EXPECT_EQ (sliderLook.lineThickness, 2);
    EXPECT_EQ (sliderLook.findColour (juce::Slider::trackColourId), juce::Colour (0xffe2c8a0));
    EXPECT_EQ (sliderLook.findColour (juce::Slider::thumbColourId), juce::Colour (0xffe2c8a0));

    auto& toggleLook = dynamic_cast<nubrak::gui::ToggleButtonLookAndFeel&> (Access::toggleLookAndFeel (*panel));
    EXPECT_EQ (toggleLook.colour, juce::Colour (0xffe2c8a0));
    EXPECT_FLOAT_EQ (toggleLook.lineThickness, 2.5f);

    auto& closeLook = dynamic_cast<nubrak::gui::VButtonLookAndFeel&> (Access::closeButtonLookAndFeel (*panel));
    EXPECT_FALSE (closeLook.pointsUp);
    EXPECT_EQ (closeLook.colour, juce::Colour (0xffe2c8a0));
    EXPECT_EQ (&Access::closeButton (*panel).getLookAndFeel(), &closeLook);

    EXPECT_NE (dynamic_cast<nubrak::gui::DrawableKnobLookAndFeel&> (Access::panelKnobLookAndFeel (*panel)).knobImage, nullptr);
}

TEST_F (HiddenPanelTest, CloseButtonSitsAtTheTopCentre)
{
    open();

    for (auto width : {394, 395})
    {
        panel->setSize (width, 206);
        // The same bounds at both widths show that a one-pixel change in width does not shift the
        // button.
        EXPECT_EQ (Access::closeButton (*panel).getBounds(), juce::Rectangle<int> (186, 15, 25, 11)) << width;
    }

    // The panel starts hidden, so it is shown first in order to see the close button hide it.
    panel->setVisible (true);
    Access::closeButton (*panel).triggerClick();
    pumpMessages();
    EXPECT_FALSE (panel->isVisible());
}

TEST_F (HiddenPanelTest, ControlsShowTheirParametersNotTheSetUpValues)
{
    // These values are set before the panel exists, so the controls must take them from the
    // parameters when they are built.
    setFromHost (processor, "TONEStretch", 0.4f);
    setFromHost (processor, "RNDBounce", 1.0f);
    open();
    pumpMessages();

    auto controls = Access::panelControls (*panel);
    EXPECT_NEAR (dynamic_cast<juce::Slider&> (*controls[0].component).getValue(), 0.68, 1.0e-6);
    EXPECT_NEAR (dynamic_cast<juce::Slider&> (*controls[1].component).getValue(), 0.68, 1.0e-6);
    EXPECT_NEAR (dynamic_cast<juce::Slider&> (*controls[2].component).getValue(), 0.4, 1.0e-6);
    EXPECT_NEAR (dynamic_cast<juce::Slider&> (*controls[3].component).getValue(), 0.0, 1.0e-6);
    // Control 6 follows RNDBounce, which was set on above.
    EXPECT_TRUE (dynamic_cast<juce::Button&> (*controls[6].component).getToggleState());

    EXPECT_NEAR (plainValue (processor, "INPUTLevel"), 0.68f, 1.0e-6f);
    EXPECT_NEAR (plainValue (processor, "OUTPUTLevel"), 0.68f, 1.0e-6f);
    EXPECT_NEAR (plainValue (processor, "TONEStretch"), 0.4f, 1.0e-6f);
}

TEST_F (HiddenPanelTest, SyncSwitchClicksSwapTheRateKnobs)
{
    open();
    // This call sets the first visibility of the rate pairs from the current sync parameters.
    panel->showRateKnobsForSyncState();
    expectLfoPair (false);
    expectRndPair (false);

    Access::lfoSyncButton (*panel).triggerClick();
    pumpMessages();
    EXPECT_FLOAT_EQ (plainValue (processor, "LFOSync"), 1.0f);
    expectLfoPair (true);
    expectRndPair (false);

    Access::rndSyncButton (*panel).triggerClick();
    pumpMessages();
    EXPECT_FLOAT_EQ (plainValue (processor, "RNDSync"), 1.0f);
    expectRndPair (true);

    Access::lfoSyncButton (*panel).triggerClick();
    pumpMessages();
    EXPECT_FLOAT_EQ (plainValue (processor, "LFOSync"), 0.0f);
    expectLfoPair (false);
    expectRndPair (true);
}

TEST_F (HiddenPanelTest, SyncAutomationSwapsTheRateKnobsLikeAClick)
{
    open();
    panel->showRateKnobsForSyncState();

    for (auto on : {true, false, true})
    {
        // Host changes must bring the button's toggle state and the rate pair into line, the same
        // as a click does.
        setFromHost (processor, "LFOSync", on ? 1.0f : 0.0f);
        pumpMessages();
        EXPECT_EQ (Access::lfoSyncButton (*panel).getToggleState(), on);
        expectLfoPair (on);

        setFromHost (processor, "RNDSync", on ? 1.0f : 0.0f);
        pumpMessages();
        EXPECT_EQ (Access::rndSyncButton (*panel).getToggleState(), on);
        expectRndPair (on);
    }
}

TEST_F (HiddenPanelTest, OtherSwitchesChangeOnlyTheirOwnParameters)
{
    open();
    panel->showRateKnobsForSyncState();
    auto controls = Access::panelControls (*panel);

    // Indices 6 to 8 are the switches other than the two sync switches.
    for (size_t i = 6; i < 9; ++i)
    {
        SCOPED_TRACE (controls[i].parameterID);
        std::vector<float> before;
        // Normalised values of every parameter, taken before the click, for comparison afterwards.
        for (auto* p : processor.getParameters())
            before.push_back (p->getValue());

        dynamic_cast<juce::Button&> (*controls[i].component).triggerClick();
        pumpMessages();

        const auto& params = processor.getParameters();
        for (size_t j = 0; j < before.size(); ++j)
        {
            auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[(int) j]);
            // The clicked switch must go from off to on (normalised 1), and every other parameter
            // must keep its earlier value.
            const auto expected = p->getParameterID() == controls[i].parameterID ? 1.0f : before[j];
            EXPECT_FLOAT_EQ (p->getValue(), expected) << p->getParameterID();
        }

        // None of these switches may change which rate knob of either pair is shown.
        expectLfoPair (false);
        expectRndPair (false);
    }
}

TEST_F (HiddenPanelTest, ClosingTheEditorWithThePanelOpenReleasesEverything)
{
    auto component = std::make_unique<PelmoraComponent> (processor);
    component->setBounds (0, 0, 1024, 432);
    Access::panel (*component).setVisible (true);
    // The canvas is destroyed while the panel is still showing.
    component.reset();

    // Were an attachment left behind, these changes would reach a destroyed
    // control: a crash here, or a report under PELMORA_SANITIZE=address.
    const auto ids = {"INPUTLevel", "OUTPUTLevel", "TONEStretch", "RNDWidth", "LFOSync", "RNDSync", "RNDBounce", "ENVFlip", "RNDWave"};

    for (auto* id : ids)
        setFromHost (processor, id, 1.0f);

    pumpMessages();

    for (auto* id : ids)
        EXPECT_FLOAT_EQ (plainValue (processor, id), 1.0f) << id;
}
