/*
 * Checks VButtonLookAndFeel's chevron on a 25 by 11 button, first as the three-point path
 * createChevron builds, then as pixels from drawChevron and from a juce::TextButton wearing the
 * look. The constructor's flag chooses whether the apex sits at the top or the bottom, and
 * pressing pulls all three points inwards. Hovering adds a translucent copy, and what is drawn
 * depends only on the pressed and hovered arguments passed in.
 */
#include "GuiTestSupport.h"
#include "VButtonLookAndFeel.h"

#include <gtest/gtest.h>

using namespace nubrak::gui;
using namespace nubrak::gui::test;

namespace
{
constexpr int buttonWidth = 25;
constexpr int buttonHeight = 11;

// Flattens the path into its vertices and fails the test on any curve or close element, so the
// chevron must be an open polyline.
std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it (path);

    while (it.next())
    {
        EXPECT_TRUE (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo);
        points.emplace_back (it.x1, it.y1);
    }

    return points;
}

juce::Image drawn (VButtonLookAndFeel& lookAndFeel, bool pressed, bool hovered)
{
    return render (buttonWidth, buttonHeight, [&] (juce::Graphics& g)
                   { lookAndFeel.drawChevron (g, buttonWidth, buttonHeight, pressed, hovered); });
}

// vertical scans the column x = index over the image's height, otherwise the row y = index over
// its width; true when no pixel there has any alpha.
bool edgeIsBlank (const juce::Image& image, bool vertical, int index)
{
    const auto length = vertical ? image.getHeight() : image.getWidth();

    for (int i = 0; i < length; ++i)
        if (alphaAt (image, vertical ? index : i, vertical ? i : index) != 0)
            return false;

    return true;
}
} // namespace

TEST (VButtonLookAndFeel, ChevronFollowsTheExpectedTable)
{
    using P = juce::Point<float>;

    // Resting points sit 2 in from the edges with the apex at the centre x = 12.5; pressed moves
    // each 1.4 further in, so an upward pressed V runs 3.4..21.6 across and 3.4..7.6 down.
    const struct
    {
        bool pointsUp, pressed;
        std::vector<P> points;
    } cases[] = {
        {true, false, {P (2.0f, 9.0f), P (12.5f, 2.0f), P (23.0f, 9.0f)}},
        {false, false, {P (2.0f, 2.0f), P (12.5f, 9.0f), P (23.0f, 2.0f)}},
        {true, true, {P (3.4f, 7.6f), P (12.5f, 3.4f), P (21.6f, 7.6f)}},
        {false, true, {P (3.4f, 3.4f), P (12.5f, 7.6f), P (21.6f, 3.4f)}},
    };

    for (const auto& c : cases)
    {
        VButtonLookAndFeel lookAndFeel (c.pointsUp);
        const auto chevron = lookAndFeel.createChevron (buttonWidth, buttonHeight, c.pressed);
        const auto points = pointsOf (chevron);

        // ASSERT ends this test here, before the loop below could index past the end of points.
        ASSERT_EQ (points.size(), 3u);

        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_NEAR (points[i].x, c.points[i].x, 1.0e-5f) << "up " << c.pointsUp << " pressed " << c.pressed << " point " << i;
            EXPECT_NEAR (points[i].y, c.points[i].y, 1.0e-5f) << "up " << c.pointsUp << " pressed " << c.pressed << " point " << i;
        }
    }
}

TEST (VButtonLookAndFeel, RestingStrokeSpansTheBoundsAndPressedPullsIn)
{
    for (const bool up : {true, false})
    {
        VButtonLookAndFeel lookAndFeel (up);
        // An opaque colour, so fully covered stroke pixels can equal it exactly.
        lookAndFeel.colour = juce::Colour (0xffe2c8a0);

        const auto resting = drawn (lookAndFeel, false, false);
        const auto pressed = drawn (lookAndFeel, true, false);

        // Resting: ink on all four edges; pressed: none on any.
        for (const auto& edge : {std::pair{true, 0}, std::pair{true, buttonWidth - 1}, std::pair{false, 0}, std::pair{false, buttonHeight - 1}})
        {
            EXPECT_FALSE (edgeIsBlank (resting, edge.first, edge.second)) << "up " << up;
            EXPECT_TRUE (edgeIsBlank (pressed, edge.first, edge.second)) << "up " << up;
        }

        // Solid along the stroke in its own colour.
        const auto endY = up ? 8 : 2;
        // Rows 8 and 2 hold the resting ends at y = 9 and y = 2; pressed ends move to 7.6 and 3.4,
        // hence rows 7 and 3 below.
        EXPECT_EQ (resting.getPixelAt (2, endY), lookAndFeel.colour);
        EXPECT_EQ (resting.getPixelAt (22, endY), lookAndFeel.colour);
        EXPECT_EQ (pressed.getPixelAt (3, up ? 7 : 3), lookAndFeel.colour);
        EXPECT_EQ (pressed.getPixelAt (21, up ? 7 : 3), lookAndFeel.colour);

        // The open side of the V stays empty.
        EXPECT_EQ (alphaAt (resting, 12, up ? 9 : 1), 0);
    }
}

TEST (VButtonLookAndFeel, HoverCopyShowsOnlyWhenNotPressed)
{
    // With the colour never assigned the chevron itself is invisible, which
    // leaves the white copy alone to see.
    VButtonLookAndFeel lookAndFeel (true);

    EXPECT_TRUE (isBlank (drawn (lookAndFeel, false, false)));
    // Pressed and hovered still gives a blank image, so the hover copy is drawn only when not
    // pressed.
    EXPECT_TRUE (isBlank (drawn (lookAndFeel, true, true)));

    const auto hovered = drawn (lookAndFeel, false, true);
    // (2, 8) sits by the left end and (12, 2) by the apex of the upward V, both covered by the
    // copy alone.
    EXPECT_EQ (hovered.getPixelAt (2, 8), juce::Colour (0x33ffffff));
    EXPECT_EQ (hovered.getPixelAt (12, 2), juce::Colour (0x33ffffff));
}

TEST (VButtonLookAndFeel, ButtonDownInCodeIsDrawnAtRest)
{
    VButtonLookAndFeel lookAndFeel (false);
    lookAndFeel.colour = juce::Colour (0xffe2c8a0);

    juce::TextButton button;
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, buttonWidth, buttonHeight);

    // The reference is drawn directly with pressed and hovered false; every snapshot of the button
    // must match it.
    const auto resting = drawn (lookAndFeel, false, false);
    EXPECT_TRUE (sameImages (snapshot (button), resting));

    // The look follows the mouse, not the button's own state.
    button.setState (juce::Button::buttonDown);
    EXPECT_TRUE (sameImages (snapshot (button), resting));

    button.setState (juce::Button::buttonOver);
    EXPECT_TRUE (sameImages (snapshot (button), resting));

    button.setLookAndFeel (nullptr);
}
