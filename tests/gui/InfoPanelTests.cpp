/*
 * Tests the info overlay: an InfoPanel whose first child is a full-size, invisible dismiss button,
 * with text labels laid out near the corners and a paint that lays a dark veil and, if set, a
 * centred logo. The Overlay fixture repeats the editor's setup order: texts, the shared font,
 * labels coloured and added as children, then bounds, whose resize places the labels. The labels
 * are added after the button, so they lie in front of it. As a result clickAt reaches a label
 * inside its bounds, and everywhere else it reaches the button, which hides the panel.
 */
#include "Fonts.h"
#include "GuiTestSupport.h"
#include "InfoPanel.h"

#include <gtest/gtest.h>

using namespace nubrak::gui;
using namespace nubrak::gui::test;

namespace
{
// Set up as the editor does: texts, font and labels as children, then bounds.
struct Overlay
{
    explicit Overlay (float fontHeight = 19.0f)
    {
        panel.titleLabel.setText ("Pelmora - Vellumoro", juce::dontSendNotification);
        panel.webLabel.setText ("www.example.invalid", juce::dontSendNotification);
        panel.emailLabel.setText ("info@example.invalid", juce::dontSendNotification);
        panel.versionLabel.setText ("1.1.0", juce::dontSendNotification);
        panel.buildLabel.setText ("2effb0f", juce::dontSendNotification);
        panel.spareLabel1.setText ("one", juce::dontSendNotification);
        panel.spareLabel2.setText ("two", juce::dontSendNotification);
        panel.spareLabel4.setText ("four", juce::dontSendNotification);

        // Set before setBounds, because the layout checked below measures each text with this font
        // and takes its line height from the font's height.
        panel.font = std::make_unique<juce::Font> (makeFont (fontHeight));

        for (auto* label : labels())
        {
            label->setFont (*panel.font);
            label->setColour (juce::Label::textColourId, panel.textColour);
            panel.addAndMakeVisible (*label);
        }

        panel.setBounds (0, 0, 1024, 432);

        // Shown, as the editor does from its logo button.
        panel.setVisible (true);
    }

    std::vector<juce::Label*> labels()
    {
        // spareLabel3 is not listed, so it gets no text, font or parent, and the layout test
        // expects its bounds to stay empty.
        return {&panel.webLabel, &panel.emailLabel, &panel.titleLabel, &panel.versionLabel, &panel.buildLabel, &panel.spareLabel1, &panel.spareLabel2, &panel.spareLabel4};
    }

    int textWidth (const juce::Label& label) const
    {
        // Rounded up so that a label twice this wide holds the whole text; a measured 101.3 gives
        // 102, hence 204 for the label.
        return (int) std::ceil (stringWidth (*panel.font, label.getText()));
    }

    InfoPanel panel;
};
} // namespace

TEST (InfoPanel, StartsWithTheDismissButtonAsFirstChild)
{
    InfoPanel panel;
    EXPECT_EQ (panel.getNumChildComponents(), 1);
    EXPECT_EQ (panel.getChildComponent (0), &panel.dismissButton);
    EXPECT_TRUE (panel.dismissButton.getButtonText().isEmpty());
    EXPECT_EQ (&panel.dismissButton.getLookAndFeel(), &panel.invisibleButtonLookAndFeel);
    EXPECT_EQ (panel.textColour, juce::Colour (0xffa3a3a3));
    EXPECT_EQ (panel.logo, nullptr);
    EXPECT_EQ (panel.font, nullptr);
}

TEST (InfoPanel, LabelsSitInTheCornersAtLineHeight19)
{
    Overlay overlay;
    auto& panel = overlay.panel;

    EXPECT_EQ (panel.dismissButton.getBounds(), juce::Rectangle<int> (0, 0, 1024, 432));

    const struct
    {
        juce::Label& label;
        int x; // left edge of the left column, right end of the right column
        int y;
        bool rightColumn;
    } cases[] = {
        {panel.titleLabel, 36, 17, false},
        {panel.webLabel, 980, 17, true},
        {panel.emailLabel, 980, 36, true},
        {panel.versionLabel, 980, 377, true},
        {panel.buildLabel, 980, 396, true},
        {panel.spareLabel4, 36, 358, false},
        {panel.spareLabel1, 36, 377, false},
        {panel.spareLabel2, 36, 396, false},
    };

    // Rows step by the 19-pixel line height: 17 and 36 at the top, and 358, 377 and 396 at the
    // bottom, where 396 + 19 = 415 leaves 17 pixels to the 432 edge, as at the top. Right-column
    // labels end the first half of their width at 980.
    for (const auto& c : cases)
    {
        const auto bounds = c.label.getBounds();
        const auto measured = stringWidth (*panel.font, c.label.getText());
        const auto textWidth = overlay.textWidth (c.label);

        // Twice the text's width, measured and rounded up.
        EXPECT_GE ((float) textWidth, measured) << c.label.getText();
        // Less than a pixel of slack shows that the width is the plain ceiling of the measurement,
        // with no padding added.
        EXPECT_LT ((float) textWidth - measured, 1.0f) << c.label.getText();
        EXPECT_EQ (bounds.getWidth(), 2 * textWidth) << c.label.getText();
        EXPECT_EQ (bounds.getHeight(), 19) << c.label.getText();
        EXPECT_EQ (bounds.getY(), c.y) << c.label.getText();
        EXPECT_EQ (c.rightColumn ? bounds.getX() + textWidth : bounds.getX(), c.x) << c.label.getText();
    }

    EXPECT_TRUE (panel.spareLabel3.getBounds().isEmpty());
}

TEST (InfoPanel, LineHeightTruncatesTheFontHeight)
{
    // At 19.9 every position and height matches the 19.0 case, so the line height is the font
    // height truncated; rounding to 20 would move each row.
    Overlay overlay (19.9f);
    const auto bounds = overlay.panel.titleLabel.getBounds();
    EXPECT_EQ (bounds.getPosition(), juce::Point<int> (36, 17));
    EXPECT_EQ (bounds.getHeight(), 19);
    EXPECT_EQ (overlay.panel.buildLabel.getY(), 396);
}

TEST (InfoPanel, EmptyTextGivesAZeroWidthLabel)
{
    Overlay overlay;
    overlay.panel.spareLabel1.setText ({}, juce::dontSendNotification);
    // The layout is run again by hand so that the now empty text is measured: the width is 2 x 0 =
    // 0, while the row and column stay those of spareLabel1.
    overlay.panel.resized();

    EXPECT_EQ (overlay.panel.spareLabel1.getWidth(), 0);
    EXPECT_EQ (overlay.panel.spareLabel1.getPosition(), juce::Point<int> (36, 377));
}

TEST (InfoPanel, VeilIsDrawnWithoutALogo)
{
    InfoPanel panel;
    panel.font = std::make_unique<juce::Font> (makeFont (19.0f));
    panel.setBounds (0, 0, 64, 32);

    const auto image = render (64, 32, [&] (juce::Graphics& g)
                               { panel.paint (g); });
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xe6000000));
    EXPECT_EQ (image.getPixelAt (63, 31), juce::Colour (0xe6000000));
}

TEST (InfoPanel, LogoIsDrawnAtHalfSizeInTheMiddle)
{
    InfoPanel panel;
    panel.font = std::make_unique<juce::Font> (makeFont (19.0f));
    panel.setBounds (0, 0, 1024, 432);
    // Half of 770 x 531 is 385 x 265.5; centred in 1024 x 432, that starts at (1024 - 385) / 2 =
    // 319.5 and (432 - 265.5) / 2 = 83.25.
    panel.logo = makeRectangleImage ({0.0f, 0.0f, 770.0f, 531.0f}, juce::Colours::white);
    ASSERT_EQ (panel.logo->getWidth(), 770);
    ASSERT_EQ (panel.logo->getHeight(), 531);

    const auto image = renderOnBlack (1024, 432, [&] (juce::Graphics& g)
                                      { panel.paint (g); });

    // The logo fills 319.5..704.5 x 83.25..348.75.
    const auto transform = panel.logo->getTransform();
    auto x0 = 0.0f, y0 = 0.0f, x1 = 770.0f, y1 = 531.0f;
    transform.transformPoints (x0, y0, x1, y1);
    EXPECT_NEAR (x0, 319.5f, 1.0e-3f);
    EXPECT_NEAR (y0, 83.25f, 1.0e-3f);
    EXPECT_NEAR (x1, 704.5f, 1.0e-3f);
    EXPECT_NEAR (y1, 348.75f, 1.0e-3f);

    // A third of white through the veil, with the logo's edges where it says.
    const auto inside = redAt (image, 500, 200);
    EXPECT_NEAR (inside, 0.333f, 0.01f);
    EXPECT_EQ (redAt (image, 318, 200), 0.0f);
    // The fractional edges cover parts of pixels: x 319.5 and 704.5 cover half a column each, and
    // y 83.25 and 348.75 cover three quarters of a row each. Edge values are therefore taken
    // relative to the inside value.
    EXPECT_NEAR (redAt (image, 319, 200), inside * 0.5f, 0.01f);
    EXPECT_EQ (redAt (image, 320, 200), inside);
    EXPECT_NEAR (redAt (image, 704, 200), inside * 0.5f, 0.01f);
    EXPECT_EQ (redAt (image, 705, 200), 0.0f);
    EXPECT_EQ (redAt (image, 500, 82), 0.0f);
    EXPECT_NEAR (redAt (image, 500, 83), inside * 0.75f, 0.01f);
    EXPECT_NEAR (redAt (image, 500, 348), inside * 0.75f, 0.01f);
    EXPECT_EQ (redAt (image, 500, 349), 0.0f);
}

TEST (InfoPanel, ClickOnTheVeilHidesItAndOnALabelDoesNot)
{
    Overlay overlay;
    auto& panel = overlay.panel;
    const auto title = panel.titleLabel.getBounds();

    // Inside the label, past the end of its text: the label takes the click.
    const juce::Point<int> onLabel (title.getX() + title.getWidth() * 3 / 4, title.getCentreY());
    // Three quarters of the way across is past the text, since the text's own width is half the
    // label's.
    EXPECT_EQ (clickAt (panel, onLabel), &panel.titleLabel);
    EXPECT_TRUE (panel.isVisible());

    const auto onVersion = panel.versionLabel.getBounds().getCentre();
    EXPECT_EQ (clickAt (panel, onVersion), &panel.versionLabel);
    EXPECT_TRUE (panel.isVisible());

    // Anywhere else the invisible button is hit and dismisses the overlay.
    EXPECT_EQ (clickAt (panel, {512, 216}), &panel.dismissButton);
    // Hitting the dismiss button hides the panel itself.
    EXPECT_FALSE (panel.isVisible());

    // Shown again by its owner, dismissed again, also right by a label.
    panel.setVisible (true);
    // One pixel past the title's right edge is already the button, so only a label's bounds shield
    // clicks.
    EXPECT_EQ (clickAt (panel, {title.getRight() + 1, title.getCentreY()}), &panel.dismissButton);
    EXPECT_FALSE (panel.isVisible());
}

TEST (InfoPanel, DismissButtonDrawsNothing)
{
    InfoPanel panel;
    panel.dismissButton.setBounds (0, 0, 100, 40);
    // The button uses the invisible look-and-feel checked in the first test, so its snapshot stays
    // fully transparent.
    EXPECT_TRUE (isBlank (snapshot (panel.dismissButton)));
}
