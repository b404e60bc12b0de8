/*
 * Checks that the main canvas knobs mirror their parameters: range, step, default, current value
 * and value text. It also checks that host changes and knob changes pass both ways, and that only
 * choice knobs show a popup while dragged. The meter test fills the processor's meter values and
 * runs the meter timer once by hand, then reads the levels shown. Each test calls open() to build
 * the canvas, after any parameter it needs has been set from the host.
 */
#include "EditorTestSupport.h"

using namespace pelmora_test;
using Access = PelmoraEditorTestAccess;

TEST_F (PelmoraComponentTest, KnobsTakeTheirParametersRangesDefaultsAndValues)
{
    // These are set before open(), so the knobs must pick them up when they are made.
    setFromHost (processor, "MODRnd", 0.37f);
    setFromHost (processor, "TONEStages", 3.0f);
    open();

    for (auto k : Access::knobs (*component))
    {
        SCOPED_TRACE (k.parameterID);
        auto& p = parameter (processor, k.parameterID);
        const auto isChoice = dynamic_cast<juce::AudioParameterChoice*> (&p) != nullptr;

        EXPECT_DOUBLE_EQ (k.slider->getMinimum(), 0.0);
        // Choice knobs work in plain choice indices 0 to 16 in steps of 1. Every other knob works
        // in 0 to 1 in steps of 0.01.
        EXPECT_DOUBLE_EQ (k.slider->getMaximum(), isChoice ? 16.0 : 1.0);
        EXPECT_NEAR (k.slider->getInterval(), isChoice ? 1.0 : 0.01, 1.0e-6);
        EXPECT_NEAR (k.slider->getValue(), plainValue (processor, k.parameterID), 1.0e-6);
        EXPECT_TRUE (k.slider->isDoubleClickReturnEnabled());
        // The default is stored normalised, so it is converted to a plain value before being
        // compared with the slider's return value.
        EXPECT_NEAR (k.slider->getDoubleClickReturnValue(), p.convertFrom0to1 (p.getDefaultValue()), 1.0e-6);
    }

    EXPECT_NEAR (knob ("LFOSpeed").getDoubleClickReturnValue(), 0.2, 1.0e-6);
    EXPECT_NEAR (knob ("MODRnd").getValue(), 0.37, 1.0e-6);
    // The text comes from the parameter's own value text, not a plain number.
    EXPECT_EQ (knob ("TONEStages").getTextFromValue (knob ("TONEStages").getValue()), "6 :2 + 4");
    EXPECT_EQ (knob ("LFOSyncSpeed").getTextFromValue (knob ("LFOSyncSpeed").getValue()), "1/2");
}

TEST_F (PelmoraComponentTest, OpeningTheEditorChangesNoParameter)
{
    // Normalised values of every parameter, taken before the canvas is built.
    std::vector<float> before;
    for (auto* p : processor.getParameters())
        before.push_back (p->getValue());

    open();
    pumpMessages();

    const auto& after = processor.getParameters();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_FLOAT_EQ (after[(int) i]->getValue(), before[i]) << after[(int) i]->getName (64);
}

TEST_F (PelmoraComponentTest, KnobsAndParametersFollowEachOther)
{
    open();

    // Host to knob: the attachment updates the control on the message thread.
    setFromHost (processor, "MAINFeedback", 0.83f);
    setFromHost (processor, "RNDSyncSpeed", 11.0f);
    // The attachments update the controls asynchronously, so the message loop must run before the
    // knobs are read.
    pumpMessages();
    EXPECT_NEAR (knob ("MAINFeedback").getValue(), 0.83, 1.0e-6);
    EXPECT_NEAR (knob ("RNDSyncSpeed").getValue(), 11.0, 1.0e-6);

    // Knob to host, in the parameter's steps of 0.01.
    knob ("LFOShape").setValue (0.123, juce::sendNotificationSync);
    // 0.123 snaps to the nearest 0.01 step, which is 0.12, and the parameter receives the snapped
    // value.
    EXPECT_NEAR (knob ("LFOShape").getValue(), 0.12, 1.0e-6);
    EXPECT_NEAR (plainValue (processor, "LFOShape"), 0.12f, 1.0e-6f);

    // A double-click returns the knob, and so the parameter, to the default.
    auto& speed = knob ("LFOSpeed");
    speed.setValue (0.9, juce::sendNotificationSync);
    ASSERT_NEAR (plainValue (processor, "LFOSpeed"), 0.9f, 1.0e-6f);
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    // The click count of 2 is what makes this event a double-click.
    const juce::MouseEvent click (mouse, {45.0f, 45.0f}, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &speed, &speed, juce::Time::getCurrentTime(), {45.0f, 45.0f}, juce::Time::getCurrentTime(), 2, false);
    speed.mouseDoubleClick (click);
    EXPECT_NEAR (speed.getValue(), 0.2, 1.0e-6);
    EXPECT_NEAR (plainValue (processor, "LFOSpeed"), 0.2f, 1.0e-6f);
}

TEST_F (PelmoraComponentTest, OnlyTheChoiceKnobsShowAValuePopupWhileDragged)
{
    open();
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();

    for (auto k : Access::knobs (*component))
    {
        SCOPED_TRACE (k.parameterID);
        auto& slider = *k.slider;
        const juce::Point<float> centre (float (slider.getWidth()) * 0.5f, float (slider.getHeight()) * 0.5f);
        const auto now = juce::Time::getCurrentTime();
        // A single press at the knob's centre begins a drag, during which any popup would appear.
        const juce::MouseEvent press (mouse, centre, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider, now, centre, now, 1, false);

        slider.mouseDown (press);
        const auto* popup = slider.getCurrentPopupDisplay();
        const auto isChoice = dynamic_cast<juce::AudioParameterChoice*> (&parameter (processor, k.parameterID)) != nullptr;
        // The popup shows if and only if the parameter is a choice.
        EXPECT_EQ (popup != nullptr, isChoice);

        if (popup != nullptr)
        {
            EXPECT_EQ (popup->getParentComponent(), component.get()) << "the popup scales with the canvas";
        }

        // Releasing the mouse ends the drag before the next knob is tried.
        slider.mouseUp (press);
    }
}

TEST_F (PelmoraComponentTest, MetersShowTheProcessorsValuesClampedToOne)
{
    open();
    // The meters refresh every 33 ms, about 30 times a second.
    EXPECT_EQ (Access::timerInterval (*component), 33);

    const std::array<float, 4> values{1.5f, -0.2f, 0.4f, 1.0f};
    const std::array<float, 4> shown{1.0f, 0.0f, 0.4f, 1.0f};

    for (size_t i = 0; i < 4; ++i)
        processor.meterValues[i] = values[i];

    // Running the timer callback directly refreshes the meters without waiting on real time.
    Access::runMeterTimer (*component);
    auto meters = Access::meters (*component);

    for (size_t i = 0; i < 4; ++i)
    {
        // The shown level is the processor value clamped to the range 0 to 1.
        EXPECT_FLOAT_EQ (meters[i]->level, shown[i]) << "meter " << i;
        EXPECT_EQ (meters[i]->offColour, juce::Colour (0xff323232));
        EXPECT_EQ (meters[i]->onColour, juce::Colour (0xffff4a51));
        EXPECT_EQ (meters[i]->ringColour, juce::Colour (0xffe2c8a0));
        EXPECT_FLOAT_EQ (meters[i]->ringWidth, 5.0f);
    }
}
