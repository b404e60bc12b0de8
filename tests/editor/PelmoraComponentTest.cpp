/*
 * Checks the fixed layout of the main canvas: where each child sits, their order from bottom to
 * top, their looks and cursors, and which children start hidden. It also checks that the rate
 * pairs show according to the sync parameters when the canvas opens, and that the chevron and logo
 * buttons open the panel and overlay and their own buttons close them. The last test checks the
 * overlay's labels, font and layout. Positions are in canvas coordinates, and resizing the canvas
 * must not move them.
 */
#include "EditorTestSupport.h"

using namespace pelmora_test;
using Access = PelmoraEditorTestAccess;

namespace
{
// The order is that of Access::knobs. Entries 0 and 1, and entries 4 and 5, share one rectangle
// each, and the last two are the large 144-pixel knobs.
const std::array<juce::Rectangle<int>, 16> knobBounds{{
    {35, 53, 90, 90},
    {35, 53, 90, 90},
    {35, 180, 90, 90},
    {35, 307, 90, 90},
    {192, 53, 90, 90},
    {192, 53, 90, 90},
    {192, 180, 90, 90},
    {192, 307, 90, 90},
    {350, 53, 90, 90},
    {350, 180, 90, 90},
    {508, 53, 90, 90},
    {508, 180, 90, 90},
    {350, 320, 90, 90},
    {508, 320, 90, 90},
    {668, 70, 144, 144},
    {847, 70, 144, 144},
}};

// The overlay must cover the whole 1024 × 432 canvas, and the panel sits at the same place as in
// HiddenPanelTest.
void expectFixedLayout (PelmoraComponent& c)
{
    auto knobs = Access::knobs (c);

    for (size_t i = 0; i < knobs.size(); ++i)
        EXPECT_EQ (knobs[i].slider->getBounds(), knobBounds[i]) << knobs[i].parameterID;

    auto meters = Access::meters (c);
    EXPECT_EQ (meters[0]->getBounds(), juce::Rectangle<int> (35, 14, 15, 15));
    EXPECT_EQ (meters[1]->getBounds(), juce::Rectangle<int> (189, 14, 15, 15));
    EXPECT_EQ (meters[2]->getBounds(), juce::Rectangle<int> (348, 14, 15, 15));
    EXPECT_EQ (meters[3]->getBounds(), juce::Rectangle<int> (656, 14, 15, 15));
    EXPECT_EQ (Access::vButton (c).getBounds(), juce::Rectangle<int> (814, 403, 25, 11));
    EXPECT_EQ (Access::panel (c).getBounds(), juce::Rectangle<int> (630, 226, 394, 206));
    EXPECT_EQ (Access::logoButton (c).getBounds(), juce::Rectangle<int> (988, 12, 25, 20));
    EXPECT_EQ (Access::overlay (c).getBounds(), juce::Rectangle<int> (0, 0, 1024, 432));
}
} // namespace

TEST_F (PelmoraComponentTest, ChildrenSitAtTheirFixedPlacesInTheirStackingOrder)
{
    open();
    expectFixedLayout (*component);

    // Bottom to top: knobs, meters, chevron, panel, logo button, overlay.
    std::vector<juce::Component*> expected;
    for (auto k : Access::knobs (*component))
        expected.push_back (k.slider);
    for (auto* m : Access::meters (*component))
        expected.push_back (m);
    expected.push_back (&Access::vButton (*component));
    expected.push_back (&Access::panel (*component));
    expected.push_back (&Access::logoButton (*component));
    expected.push_back (&Access::overlay (*component));

    const auto& children = component->getChildren();
    // The child count must match exactly, so an extra or missing child fails here.
    ASSERT_EQ (children.size(), (int) expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (children[(int) i], expected[i]) << "child " << i;

    EXPECT_FALSE (Access::panel (*component).isVisible());
    EXPECT_FALSE (Access::overlay (*component).isVisible());
    EXPECT_TRUE (Access::vButton (*component).isVisible());
    EXPECT_TRUE (Access::logoButton (*component).isVisible());

    // A layout at any size gives the same places.
    component->setBounds (0, 0, 300, 100);
    // The layout ignores the component's own size, because the editor scales the canvas with a
    // transform.
    expectFixedLayout (*component);
}

TEST_F (PelmoraComponentTest, ControlsUseTheirLooksAndCursors)
{
    open();
    auto knobs = Access::knobs (*component);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        // The first 14 knobs share the small-knob look and the two large knobs share the big-knob
        // look.
        auto& expected = i < 14 ? Access::knobLookAndFeel (*component) : Access::bigKnobLookAndFeel (*component);
        EXPECT_EQ (&knobs[i].slider->getLookAndFeel(), &expected) << knobs[i].parameterID;
        EXPECT_EQ (knobs[i].slider->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knobs[i].slider->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (knobs[i].slider->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    }

    EXPECT_EQ (&Access::vButton (*component).getLookAndFeel(), &Access::vButtonLookAndFeel (*component));
    EXPECT_EQ (&Access::logoButton (*component).getLookAndFeel(), &Access::logoButtonLookAndFeel (*component));
    EXPECT_EQ (&Access::overlay (*component).getLookAndFeel(), &Access::infoPanelLookAndFeel (*component));
    EXPECT_EQ (Access::vButton (*component).getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (Access::logoButton (*component).getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    auto& vLook = dynamic_cast<nubrak::gui::VButtonLookAndFeel&> (Access::vButtonLookAndFeel (*component));
    EXPECT_TRUE (vLook.pointsUp);
    EXPECT_EQ (vLook.colour, juce::Colour (0xffe2c8a0));

    auto& logoLook = dynamic_cast<nubrak::gui::LogoButtonLookAndFeel&> (Access::logoButtonLookAndFeel (*component));
    EXPECT_NE (logoLook.baseImage, nullptr);
    EXPECT_NE (logoLook.hoverImage, nullptr);

    for (auto* look : {&Access::knobLookAndFeel (*component), &Access::bigKnobLookAndFeel (*component)})
        EXPECT_NE (dynamic_cast<nubrak::gui::DrawableKnobLookAndFeel&> (*look).knobImage, nullptr);

    EXPECT_NE (Access::background (*component), nullptr);
}

TEST_F (PelmoraComponentTest, RatePairsFollowTheSyncSwitchesAtOpening)
{
    struct Case
    {
        bool lfoSync, rndSync;
    };

    // All four sync combinations are tried. Each one builds a fresh canvas and releases it at the
    // end of the loop.
    for (auto c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}})
    {
        setFromHost (processor, "LFOSync", c.lfoSync ? 1.0f : 0.0f);
        setFromHost (processor, "RNDSync", c.rndSync ? 1.0f : 0.0f);
        open();
        SCOPED_TRACE (juce::String ("LFO sync ") + (c.lfoSync ? "on" : "off") + ", RND sync " + (c.rndSync ? "on" : "off"));

        EXPECT_EQ (knob ("LFOSpeed").isVisible(), ! c.lfoSync);
        EXPECT_EQ (knob ("LFOSyncSpeed").isVisible(), c.lfoSync);
        EXPECT_EQ (knob ("RNDSpeed").isVisible(), ! c.rndSync);
        EXPECT_EQ (knob ("RNDSyncSpeed").isVisible(), c.rndSync);

        // Every other knob always shows.
        for (auto k : Access::knobs (*component))
        {
            // A rate knob is any whose parameter ID contains "Speed", except ENVSpeed, which
            // always shows.
            const auto isRateKnob = juce::String (k.parameterID).contains ("Speed") && juce::String (k.parameterID) != "ENVSpeed";
            EXPECT_TRUE (isRateKnob || k.slider->isVisible()) << k.parameterID;
        }

        component.reset();
    }
}

TEST_F (PelmoraComponentTest, ChevronOpensThePanelAndLogoOpensTheOverlay)
{
    open();
    auto& panel = Access::panel (*component);
    auto& overlay = Access::overlay (*component);

    // A click is delivered through the message loop, so pumpMessages runs before the panel is
    // checked.
    Access::vButton (*component).triggerClick();
    pumpMessages();
    EXPECT_TRUE (panel.isVisible());
    // With the panel open, the chevron lies beneath it and cannot be clicked again.
    EXPECT_TRUE (panel.getBounds().contains (Access::vButton (*component).getBounds())) << "the panel covers the chevron";

    Access::closeButton (panel).triggerClick();
    pumpMessages();
    EXPECT_FALSE (panel.isVisible());

    Access::logoButton (*component).triggerClick();
    pumpMessages();
    EXPECT_TRUE (overlay.isVisible());
    // getComponentAt finds nothing in a component that is not visible, so the canvas is shown
    // before the hit test.
    component->setVisible (true);
    // The point (1000, 14) lies inside the logo button's bounds, yet the overlay's dismiss button
    // must take the hit there.
    EXPECT_EQ (component->getComponentAt (1000, 14), &overlay.dismissButton) << "the overlay lies over the logo button";

    overlay.dismissButton.triggerClick();
    pumpMessages();
    EXPECT_FALSE (overlay.isVisible());
}

TEST_F (PelmoraComponentTest, OverlayCarriesTheTextsFontAndLogo)
{
    open();
    auto& overlay = Access::overlay (*component);

    EXPECT_EQ (overlay.webLabel.getText(), "https://nubrak.invalid");
    EXPECT_EQ (overlay.emailLabel.getText(), "info@nubrak.invalid");
    // The title must follow the processor's name.
    EXPECT_EQ (overlay.titleLabel.getText(), processor.getName());
    EXPECT_EQ (overlay.titleLabel.getText(), "Pelmora - Vellumoro");
    EXPECT_EQ (overlay.versionLabel.getText(), "1.1.0");
    EXPECT_EQ (overlay.buildLabel.getText(), "2effb0f");

    // The label checks below dereference the font, so its absence has to stop the test here.
    ASSERT_NE (overlay.font, nullptr);
    EXPECT_FLOAT_EQ (overlay.font->getHeight(), 19.0f);
    EXPECT_FLOAT_EQ (overlay.font->getExtraKerningFactor(), 0.04f);
    EXPECT_EQ (overlay.font->getTypefaceName(), "Nunito");
    EXPECT_NE (overlay.logo, nullptr);

    // Each of these eight labels must be a child of the overlay and share its text colour and
    // font.
    for (auto* label : {&overlay.webLabel,
                        &overlay.emailLabel,
                        &overlay.titleLabel,
                        &overlay.versionLabel,
                        &overlay.buildLabel,
                        &overlay.spareLabel1,
                        &overlay.spareLabel2,
                        &overlay.spareLabel4})
    {
        EXPECT_EQ (label->getParentComponent(), &overlay);
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xffa3a3a3));
        EXPECT_EQ (label->getFont(), *overlay.font);
    }

    // The third spare label is never added to the overlay and has no text.
    EXPECT_EQ (overlay.spareLabel3.getParentComponent(), nullptr);
    EXPECT_TRUE (overlay.spareLabel3.getText().isEmpty());
    // The dismiss button first, then the eight labels.
    EXPECT_EQ (overlay.getNumChildComponents(), 9);

    // Laid out from the font: the title at 2H − 2, H − 2 with H = 19.
    EXPECT_EQ (overlay.titleLabel.getPosition(), juce::Point<int> (36, 17));
}
