/*
 * Checks ToggleButtonLookAndFeel's switch, a filled disc and a stroked ring that trade sides with
 * the toggle state, both through the geometry computeShapes returns and through pixels drawn by
 * drawSwitch and by a real juce::ToggleButton. Every case but the hover test starts from
 * makePanelLook, so the numbers assume a red colour and a 2.5 line thickness. Images come from the
 * GuiTestSupport helpers and are mostly read on the centre row y = 7 of a 36 by 14 switch.
 * Pressing pulls both shapes towards the middle, and hovering lays a translucent capsule over them
 * unless pressed.
 */
#include "GuiTestSupport.h"
#include "ToggleButtonLookAndFeel.h"

#include <gtest/gtest.h>

using namespace nubrak::gui;
using namespace nubrak::gui::test;

namespace
{
using R = juce::Rectangle<float>;

// The square a ring of thickness t occupies, from the ellipse it is stroked on.
R ringSquare (R ring, float t) { return ring.expanded (t * 0.5f); }

// Each edge is compared within 1e-5 rather than exactly, since the offsets come from float
// arithmetic; what labels the failing case in the message.
void expectRect (R actual, R expected, const std::string& what)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), 1.0e-5f) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), 1.0e-5f) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 1.0e-5f) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 1.0e-5f) << what;
}

// Fixes the values every expected number below is worked from: with t = 2.5 the ring's ellipse in
// a 14 high switch is 14 - 2.5 = 11.5 across, inset by 1.25.
std::unique_ptr<ToggleButtonLookAndFeel> makePanelLook()
{
    auto lookAndFeel = std::make_unique<ToggleButtonLookAndFeel>();
    lookAndFeel->colour = juce::Colours::red;
    lookAndFeel->lineThickness = 2.5f;
    return lookAndFeel;
}
} // namespace

TEST (ToggleButtonLookAndFeel, ShapesFollowTheExpectedTable)
{
    const auto lookAndFeel = makePanelLook();

    // Both shapes occupy 14 squares in a 36 wide switch: off puts the disc at 0..14 and the ring
    // square (ellipse grown by 1.25) at 22..36, on swaps them, and pressing moves each 5.25
    // inwards, e.g. off and pressed gives disc 5.25..19.25 and ring square 16.75..30.75.
    const struct
    {
        bool ticked, pressed;
        R disc, ring;
    } cases[] = {
        {false, false, R (0.0f, 0.0f, 14.0f, 14.0f), R (23.25f, 1.25f, 11.5f, 11.5f)},
        {true, false, R (22.0f, 0.0f, 14.0f, 14.0f), R (1.25f, 1.25f, 11.5f, 11.5f)},
        {false, true, R (5.25f, 0.0f, 14.0f, 14.0f), R (18.0f, 1.25f, 11.5f, 11.5f)},
        {true, true, R (16.75f, 0.0f, 14.0f, 14.0f), R (6.5f, 1.25f, 11.5f, 11.5f)},
    };

    for (const auto& c : cases)
    {
        const auto shapes = lookAndFeel->computeShapes (36, 14, c.ticked, c.pressed);
        const auto what = std::string (c.ticked ? "on" : "off") + (c.pressed ? ", pressed" : ", released");
        expectRect (shapes.disc, c.disc, what + ": disc");
        expectRect (shapes.ring, c.ring, what + ": ring");
    }
}

TEST (ToggleButtonLookAndFeel, PressedSquaresOverlapByTheLineEvenWidthsAndOneLessOdd)
{
    const auto lookAndFeel = makePanelLook();
    const auto t = lookAndFeel->lineThickness;

    // Width 36: two 14 squares overlapping by 2.5 span 25.5, leaving (36 - 25.5) / 2 = 5.25 each
    // side; width 35 overlaps by only 1.5, so the span is 26.5 and each side 4.25; 40 by 20 has 20
    // squares, span 37.5 and sides of 1.25.
    const struct
    {
        int width, height;
        float overlap, offset;
    } cases[] = {{36, 14, t, 5.25f}, {35, 14, t - 1.0f, 4.25f}, {40, 20, t, 1.25f}};

    for (const auto& c : cases)
    {
        for (const bool ticked : {false, true})
        {
            const auto shapes = lookAndFeel->computeShapes (c.width, c.height, ticked, true);
            // The ring is measured by its outer square, not its stroked ellipse, so both shapes
            // compare alike; ticked puts the ring on the left.
            const auto left = ticked ? ringSquare (shapes.ring, t) : shapes.disc;
            const auto right = ticked ? shapes.disc : ringSquare (shapes.ring, t);

            EXPECT_NEAR (left.getX(), c.offset, 1.0e-5f) << c.width;
            EXPECT_NEAR (left.getRight() - right.getX(), c.overlap, 1.0e-5f) << c.width;
            EXPECT_NEAR ((float) c.width - right.getRight(), c.offset, 1.0e-5f) << c.width;
        }
    }
}

TEST (ToggleButtonLookAndFeel, SwitchIsDrawnFromTheComponentBounds)
{
    const auto lookAndFeel = makePanelLook();

    juce::ToggleButton button;
    button.setLookAndFeel (lookAndFeel.get());
    button.setBounds (0, 0, 36, 14);

    // solidX hits the disc centre, ringX the ring's stroke, hollowX the ring's centre inside the
    // stroke, and emptyX the gap between the two squares.
    const struct
    {
        bool on;
        int solidX, ringX, hollowX, emptyX;
    } cases[] = {
        // Off: disc left, ring right (its stroke over 22..24.5, centre at 29).
        {false, 7, 23, 29, 21},
        // On: ring left (stroke 0..2.5, centre 7), disc right.
        {true, 29, 1, 7, 15},
    };

    for (const auto& c : cases)
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto image = snapshot (button);

        EXPECT_EQ (image.getPixelAt (c.solidX, 7), juce::Colours::red) << "on " << c.on;
        EXPECT_EQ (image.getPixelAt (c.ringX, 7), juce::Colours::red) << "on " << c.on;
        EXPECT_EQ (alphaAt (image, c.hollowX, 7), 0) << "on " << c.on;
        EXPECT_EQ (alphaAt (image, c.emptyX, 7), 0) << "on " << c.on;

        // The same as the released, unhovered look; disabled changes nothing.
        EXPECT_TRUE (sameImages (image, render (36, 14, [&] (juce::Graphics& g)
                                                { lookAndFeel->drawSwitch (g, 36, 14, c.on, false, false); })));

        // Disabled only after the reference image is taken, and re-enabled so the next case starts
        // from an enabled button.
        button.setEnabled (false);
        EXPECT_TRUE (sameImages (snapshot (button), image));
        button.setEnabled (true);
    }

    button.setLookAndFeel (nullptr);
}

TEST (ToggleButtonLookAndFeel, PressedLookDrawsBothTowardsTheMiddle)
{
    const auto lookAndFeel = makePanelLook();

    // On and pressed: ring stroke around 5.25..7.75, disc over 16.75..30.75.
    const auto image = render (36, 14, [&] (juce::Graphics& g)
                               { lookAndFeel->drawSwitch (g, 36, 14, true, true, true); });

    // Red at x = 6 and x = 23 shows the ring stroke and the disc moved inwards; x = 4 lies left of
    // the ring square, x = 12 inside the ring (its square runs 5.25..19.25) and x = 32 right of
    // the disc.
    EXPECT_EQ (image.getPixelAt (6, 7), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (23, 7), juce::Colours::red);
    EXPECT_EQ (alphaAt (image, 4, 7), 0);
    EXPECT_EQ (alphaAt (image, 12, 7), 0);
    EXPECT_EQ (alphaAt (image, 32, 7), 0);

    // No hover capsule while pressed: the corners' neighbourhood stays empty.
    EXPECT_EQ (alphaAt (image, 1, 7), 0);
    EXPECT_EQ (alphaAt (image, 34, 7), 0);
}

TEST (ToggleButtonLookAndFeel, HoverCapsuleCoversTheSwitchOverTheCircles)
{
    // Made without makePanelLook, so the look's own default colour and thickness are in effect.
    auto lookAndFeel = std::make_unique<ToggleButtonLookAndFeel>();

    // Freshly constructed, the switch is drawn in transparent black.
    EXPECT_TRUE (isBlank (render (36, 14, [&] (juce::Graphics& g)
                                  { lookAndFeel->drawSwitch (g, 36, 14, false, false, false); })));

    const auto hovered = render (36, 14, [&] (juce::Graphics& g)
                                 { lookAndFeel->drawSwitch (g, 36, 14, true, false, true); });
    // (7, 7) is the hollow centre of the left ring when on, so only the capsule colours it; (18,
    // 0) and (28, 13) lie on its top and bottom edges, while the corner pixels fall outside its
    // rounded ends.
    EXPECT_EQ (hovered.getPixelAt (7, 7), juce::Colour (0x33ffffff));
    EXPECT_EQ (hovered.getPixelAt (18, 0), juce::Colour (0x33ffffff));
    EXPECT_EQ (hovered.getPixelAt (28, 13), juce::Colour (0x33ffffff));
    EXPECT_EQ (alphaAt (hovered, 0, 0), 0);
    EXPECT_EQ (alphaAt (hovered, 35, 13), 0);

    // Over the circles, not under them.
    lookAndFeel->colour = juce::Colours::black;
    lookAndFeel->lineThickness = 2.5f;
    const auto overDisc = renderOnBlack (36, 14, [&] (juce::Graphics& g)
                                         { lookAndFeel->drawSwitch (g, 36, 14, true, false, true); });
    // With a black disc on a black background the capsule's tint shows at the disc centre only if
    // the capsule is drawn after the disc; beneath it, the opaque disc would hide it.
    EXPECT_EQ (overDisc.getPixelAt (29, 7), juce::Colour (0xff333333));
}

TEST (ToggleButtonLookAndFeel, HoverCapsuleHalvesOddHeightsForItsRectangleOnly)
{
    // A height of 14 halves exactly, so the capsule fills the 36 by 14 bounds.
    const auto even = ToggleButtonLookAndFeel::createHoverCapsule (36, 14);
    EXPECT_EQ (even.getBounds(), R (0.0f, 0.0f, 36.0f, 14.0f));

    // H = 15: the rectangle runs from 7 to W - 7, while the end circles stay
    // 15 across, so just inside the top corners of the rectangle only the
    // rectangle covers.
    const auto odd = ToggleButtonLookAndFeel::createHoverCapsule (40, 15);
    EXPECT_EQ (odd.getBounds(), R (0.0f, 0.0f, 40.0f, 15.0f));
    // At y = 0.005 the end circle centred at x = 7.5 covers only about 7.23..7.77, so 7.05 lies in
    // the rectangle alone and 6.95 outside both; the right side mirrors this at 40 - 7 = 33.
    EXPECT_TRUE (odd.contains (7.05f, 0.005f));
    EXPECT_FALSE (odd.contains (6.95f, 0.005f));
    EXPECT_TRUE (odd.contains (32.95f, 0.005f));
    EXPECT_FALSE (odd.contains (33.05f, 0.005f));
}
