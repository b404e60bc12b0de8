/*
 * Tests LogoButtonLookAndFeel::drawLogo on a 25 x 20 button. At rest it draws the base image
 * unscaled at the origin; on hover it lays the hover image faintly over it; pressed, it shrinks
 * the base about the button's centre and shows no hover. Both images are opaque rectangles filling
 * the 23 x 19 view box, so colour and coverage can be read per pixel. A missing image blanks the
 * logo, yet the press scale stays on the graphics context, and a TextButton set down in code
 * paints as at rest.
 */
#include "GuiTestSupport.h"
#include "LogoButtonLookAndFeel.h"

#include <gtest/gtest.h>

using namespace nubrak::gui;
using namespace nubrak::gui::test;

namespace
{
constexpr int buttonWidth = 25;
constexpr int buttonHeight = 20;

// Both images cover the 23 x 19 view box: red at rest, white for hover.
std::unique_ptr<LogoButtonLookAndFeel> makeLook()
{
    auto lookAndFeel = std::make_unique<LogoButtonLookAndFeel>();
    lookAndFeel->baseImage = makeRectangleImage ({0.0f, 0.0f, 23.0f, 19.0f}, juce::Colours::red);
    lookAndFeel->hoverImage = makeRectangleImage ({0.0f, 0.0f, 23.0f, 19.0f}, juce::Colours::white);
    return lookAndFeel;
}

juce::Image drawn (LogoButtonLookAndFeel& lookAndFeel, bool pressed, bool hovered)
{
    return render (buttonWidth, buttonHeight, [&] (juce::Graphics& g)
                   { lookAndFeel.drawLogo (g, buttonWidth, buttonHeight, pressed, hovered); });
}
} // namespace

TEST (LogoButtonLookAndFeel, RestingShowsTheBaseImageUnscaledAtTheOrigin)
{
    const auto lookAndFeel = makeLook();
    const auto image = drawn (*lookAndFeel, false, false);

    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (22, 18), juce::Colours::red);
    EXPECT_EQ (alphaAt (image, 23, 10), 0);
    EXPECT_EQ (alphaAt (image, 10, 19), 0);
}

TEST (LogoButtonLookAndFeel, HoverLaysTheHoverImageFaintlyOverTheBase)
{
    const auto lookAndFeel = makeLook();
    const auto image = drawn (*lookAndFeel, false, true);

    // White at 20 % over red.
    const auto pixel = image.getPixelAt (10, 10);
    // White at 0.2 over red keeps red at 255 and lifts green and blue to 0.2 x 255 = 51.
    EXPECT_EQ (pixel.getRed(), 255);
    EXPECT_NEAR (pixel.getGreen(), 51, 1);
    EXPECT_NEAR (pixel.getBlue(), 51, 1);
    EXPECT_EQ (pixel.getAlpha(), 255);
}

TEST (LogoButtonLookAndFeel, PressedShrinksTheBaseAboutTheCentreWithoutHover)
{
    const auto lookAndFeel = makeLook();

    for (const bool hovered : {false, true})
    {
        const auto image = drawn (*lookAndFeel, true, hovered);

        // 0..23 x 0..19 becomes 1.25..21.95 x 1..18.1.
        EXPECT_EQ (image.getPixelAt (10, 10), juce::Colours::red) << "hovered " << hovered;
        EXPECT_EQ (alphaAt (image, 0, 10), 0);
        EXPECT_EQ (alphaAt (image, 10, 0), 0);
        // The scale is 0.9 about the centre (12.5, 10): 12.5 - 0.9 x 12.5 = 1.25 and 1.25 + 0.9 x
        // 23 = 21.95. So column 1 is three quarters covered (191), column 21 covered 0.95 (242),
        // and row 18, ending at 18.1, covered a tenth (26).
        EXPECT_NEAR (alphaAt (image, 1, 10), 191, 2);
        EXPECT_NEAR (alphaAt (image, 21, 10), 242, 2);
        EXPECT_EQ (alphaAt (image, 22, 10), 0);
        EXPECT_NEAR (alphaAt (image, 10, 18), 26, 2);
    }
}

TEST (LogoButtonLookAndFeel, MissingImageDrawsNothingButPressStillScales)
{
    for (const bool dropBase : {false, true})
    {
        auto lookAndFeel = makeLook();
        (dropBase ? lookAndFeel->baseImage : lookAndFeel->hoverImage).reset();

        for (const bool pressed : {false, true})
            for (const bool hovered : {false, true})
                EXPECT_TRUE (isBlank (drawn (*lookAndFeel, pressed, hovered)));

        // The scale stays on the context for the rest of the button's paint.
        const auto image = render (buttonWidth, buttonHeight, [&] (juce::Graphics& g)
                                   {
            lookAndFeel->drawLogo (g, buttonWidth, buttonHeight, true, false);
            g.setColour (juce::Colours::red);
            g.fillRect (0, 0, buttonWidth, buttonHeight); });
        // The full 25 x 20 fill is scaled to 1.25..23.75 x 1..19, leaving pixel (0, 0) untouched.
        EXPECT_EQ (alphaAt (image, 0, 0), 0);
        EXPECT_EQ (image.getPixelAt (12, 10), juce::Colours::red);
    }
}

TEST (LogoButtonLookAndFeel, ButtonDownInCodeIsDrawnAtRest)
{
    const auto lookAndFeel = makeLook();

    juce::TextButton button;
    button.setLookAndFeel (lookAndFeel.get());
    button.setBounds (0, 0, buttonWidth, buttonHeight);

    const auto resting = drawn (*lookAndFeel, false, false);
    EXPECT_TRUE (sameImages (snapshot (button), resting));

    button.setState (juce::Button::buttonDown);
    // Setting the down state in code, with no mouse press, still paints the resting image.
    EXPECT_TRUE (sameImages (snapshot (button), resting));

    // Detached before the test ends so that the button keeps no pointer to the look-and-feel.
    button.setLookAndFeel (nullptr);
}
