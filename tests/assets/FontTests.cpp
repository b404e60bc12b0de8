#include "ArtworkTestSupport.h"

#include <PelmoraData.h>
#include <gtest/gtest.h>

using namespace pelmora::testing;

namespace
{

juce::Typeface::Ptr nunitoBold()
{
    return juce::Typeface::createSystemTypefaceFor (PelmoraData::Nunito_700Bold_ttf, (size_t) PelmoraData::Nunito_700Bold_ttfSize);
}

juce::Font fontOf (juce::Typeface::Ptr typeface, float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (typeface).withHeight (height));
#else
    // JUCE 7 has no FontOptions: the font takes the typeface, then its height.
    juce::Font font (typeface);
    font.setHeight (height);
    return font;
#endif
}

} // namespace

TEST (EmbeddedFont, IsNunitoBoldAsATrueTypeFont)
{
    // A TrueType font file starts with the sfnt version 1.0.
    ASSERT_GT (PelmoraData::Nunito_700Bold_ttfSize, 4);
    const auto* bytes = reinterpret_cast<const unsigned char*> (PelmoraData::Nunito_700Bold_ttf);
    EXPECT_EQ (bytes[0], 0x00);
    EXPECT_EQ (bytes[1], 0x01);
    EXPECT_EQ (bytes[2], 0x00);
    EXPECT_EQ (bytes[3], 0x00);

    auto typeface = nunitoBold();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Nunito");
    EXPECT_EQ (typeface->getStyle(), "Bold");
}

TEST (EmbeddedFont, KeepsItsOwnVerticalMetrics)
{
    // Ascender 1011 and descender -353: the ascent is 1011 / 1364 of the font's height.
    const auto font = fontOf (nunitoBold(), 19.0f);
    EXPECT_NEAR (font.getAscent() / font.getHeight(), 1011.0f / 1364.0f, 0.005f);
}

TEST (EmbeddedFont, DrawsTheOverlaysText)
{
    const auto font = fontOf (nunitoBold(), 19.0f);
    juce::Image image (juce::Image::ARGB, 260, 30, true);
    {
        juce::Graphics g (image);
        g.setColour (artwork::logoGrey);
        g.setFont (font);
        g.drawText ("Pelmora - Vellumoro", image.getBounds(), juce::Justification::centredLeft, false);
    }
    savePreview (image, "font_text");

    const auto ink = inkBounds (image, image.getBounds(), [] (juce::Colour c)
                                { return c.getAlpha() > 128; });
    ASSERT_FALSE (ink.isEmpty());
    // From the top of "l" (713 units) to the overshoot of "o" (-10), at 19 pixels per 1364 units.
    EXPECT_NEAR ((float) ink.getHeight(), 19.0f * 723.0f / 1364.0f, 1.5f);
    EXPECT_NEAR ((float) ink.getWidth(), font.getStringWidthFloat ("Pelmora - Vellumoro"), 4.0f);
    EXPECT_GT (countPixels (image, image.getBounds(), [] (juce::Colour c)
                            { return c.getAlpha() > 128; }),
               300);
}
