/*
 * Checks both makeFont overloads. A height alone gives a plain font in the default sans-serif
 * face, while a typeface, height and kerning factor are all kept, and the kerning widens
 * stringWidth.
 */
#include "Fonts.h"

#include <gtest/gtest.h>

using namespace nubrak::gui;

TEST (Fonts, DefaultTypefaceAtAHeight)
{
    const auto font = makeFont (14.0f);
    EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
    EXPECT_EQ (font.getStyleFlags(), (int) juce::Font::plain);
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST (Fonts, GivenTypefaceWithHeightAndKerning)
{
    // The typeface is taken from a default font so that the result can be checked by pointer
    // identity.
    const auto typeface = makeFont (12.0f).getTypefacePtr();
    ASSERT_NE (typeface, nullptr);

    const auto font = makeFont (typeface, 19.0f, 0.04f);
    EXPECT_FLOAT_EQ (font.getHeight(), 19.0f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.04f);
    EXPECT_EQ (font.getTypefacePtr(), typeface);

    // Kerning widens a line of text.
    EXPECT_GT (stringWidth (font, "Pelmora"), stringWidth (makeFont (typeface, 19.0f, 0.0f), "Pelmora"));
}
