#include "Fonts.h"
#include "GuiTestSupport.h"
#include "InfoPanelLookAndFeel.h"

#include <gtest/gtest.h>

using namespace nubrak::gui;
using namespace nubrak::gui::test;

namespace
{
const juce::String longText ("A rather long information line");

struct TestLabel
{
    TestLabel (juce::LookAndFeel& lookAndFeel, int width, int height, float fontHeight = 20.0f)
    {
        label.setText (longText, juce::dontSendNotification);
        label.setFont (makeFont (fontHeight));
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setLookAndFeel (&lookAndFeel);
        label.setBounds (0, 0, width, height);
    }

    ~TestLabel() { label.setLookAndFeel (nullptr); }

    juce::Label label;
};

// The columns [0, width) of two images agree.
bool sameColumns (const juce::Image& a, const juce::Image& b, int width)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < width; ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// No pixel of a carries more ink than the same pixel of b.
bool nothingBeyond (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (alphaAt (a, x, y) > alphaAt (b, x, y))
                return false;

    return true;
}

juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    juce::Rectangle<int> ink;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (alphaAt (image, x, y) != 0)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({x, y, 1, 1});

    return ink;
}

int maxAlpha (const juce::Image& image)
{
    int result = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            result = juce::jmax (result, alphaAt (image, x, y));

    return result;
}
} // namespace

TEST (InfoPanelLookAndFeel, TooLongTextStaysOneUnsqueezedLineWithoutEllipsis)
{
    InfoPanelLookAndFeel lookAndFeel;

    // Room for the whole text on one line, and for three lines but not the
    // width of one. The narrow label must show the wide one's line as it is,
    // less the glyphs that no longer fit: never anything the wide one lacks.
    TestLabel wide (lookAndFeel, 600, 64);
    TestLabel narrow (lookAndFeel, 90, 64);
    const auto wideImage = snapshot (wide.label);

    for (const float minimumScale : {0.0f, 0.5f, 1.0f})
    {
        narrow.label.setMinimumHorizontalScale (minimumScale);
        const auto narrowImage = snapshot (narrow.label);

        EXPECT_TRUE (sameColumns (narrowImage, wideImage, 60)) << "minimum scale " << minimumScale;
        EXPECT_TRUE (nothingBeyond (narrowImage, wideImage)) << "minimum scale " << minimumScale;

        // One line, vertically centred, running on to the end of the text area.
        const auto ink = inkBounds (narrowImage);
        EXPECT_GT (ink.getY(), 16);
        EXPECT_LT (ink.getBottom(), 48);
        EXPECT_GT (ink.getRight(), 70);
        EXPECT_LE (ink.getRight(), 85);
    }

    // JUCE's own label drawing, or the same line with an ellipsis, would break
    // those rules here, which is what makes them meaningful.
    juce::LookAndFeel_V4 juceLook;
    TestLabel fitted (juceLook, 90, 64);
    EXPECT_FALSE (nothingBeyond (snapshot (fitted.label), wideImage));

    const auto withEllipsis = render (90, 64, [&] (juce::Graphics& g)
                                      {
        g.setColour (juce::Colours::white);
        g.setFont (narrow.label.getFont());
        g.drawText (longText, juce::Rectangle<float> (5.0f, 1.0f, 80.0f, 62.0f), juce::Justification::centredLeft, true); });
    EXPECT_FALSE (nothingBeyond (withEllipsis, wideImage));
}

TEST (InfoPanelLookAndFeel, TextStartsInsideTheBorderAndFollowsJustification)
{
    InfoPanelLookAndFeel lookAndFeel;
    TestLabel label (lookAndFeel, 300, 40);
    label.label.setText ("Pelmora", juce::dontSendNotification);

    // Centred-left by default, five pixels in from the left edge.
    auto ink = inkBounds (snapshot (label.label));
    EXPECT_GE (ink.getX(), 5);
    EXPECT_LE (ink.getX(), 7);
    EXPECT_NEAR (ink.getCentreY(), 20, 2);

    label.label.setJustificationType (juce::Justification::centredRight);
    ink = inkBounds (snapshot (label.label));
    EXPECT_LE (ink.getRight(), 295);
    EXPECT_GE (ink.getRight(), 292);

    label.label.setJustificationType (juce::Justification::centred);
    ink = inkBounds (snapshot (label.label));
    EXPECT_NEAR (ink.getCentreX(), 150, 2);
}

TEST (InfoPanelLookAndFeel, DisabledLabelDrawsAtHalfAlpha)
{
    InfoPanelLookAndFeel lookAndFeel;
    TestLabel label (lookAndFeel, 400, 60, 48.0f);
    label.label.setText ("MIM", juce::dontSendNotification);
    label.label.setColour (juce::Label::outlineColourId, juce::Colours::blue);

    const auto enabled = snapshot (label.label);
    EXPECT_EQ (maxAlpha (enabled), 255);
    EXPECT_EQ (enabled.getPixelAt (0, 30), juce::Colours::blue);

    label.label.setEnabled (false);
    const auto disabled = snapshot (label.label);
    EXPECT_EQ (maxAlpha (disabled), 128);
    EXPECT_EQ (alphaAt (disabled, 0, 30), 128);
    EXPECT_GT (disabled.getPixelAt (0, 30).getBlue(), 250);
}

TEST (InfoPanelLookAndFeel, DefaultColoursShowOnlyTheText)
{
    InfoPanelLookAndFeel lookAndFeel;
    TestLabel label (lookAndFeel, 400, 40);

    const auto image = snapshot (label.label);
    EXPECT_FALSE (isBlank (image));

    for (int x = 0; x < 400; ++x)
    {
        EXPECT_EQ (alphaAt (image, x, 0), 0);
        EXPECT_EQ (alphaAt (image, x, 39), 0);
    }
}

TEST (InfoPanelLookAndFeel, LabelBeingEditedShowsOnlyBackgroundAndOutline)
{
    InfoPanelLookAndFeel lookAndFeel;
    TestLabel label (lookAndFeel, 200, 30);
    label.label.setColour (juce::Label::outlineColourId, juce::Colours::blue);
    label.label.setColour (juce::Label::backgroundColourId, juce::Colours::red);
    label.label.setEditable (true);

    // Off screen the editor cannot take the keyboard focus, which JUCE notes
    // with an assertion in debug builds; the label is being edited regardless.
    label.label.showEditor();
    ASSERT_TRUE (label.label.isBeingEdited());

    const auto image = render (200, 30, [&] (juce::Graphics& g)
                               { lookAndFeel.drawLabel (g, label.label); });
    EXPECT_EQ (image.getPixelAt (0, 15), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (199, 0), juce::Colours::blue);

    // Background everywhere inside: no text.
    for (int y = 1; y < 29; ++y)
        for (int x = 1; x < 199; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), juce::Colours::red) << x << ", " << y;

    label.label.hideEditor (true);
}
