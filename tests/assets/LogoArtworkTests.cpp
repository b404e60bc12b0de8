#include "ArtworkTestSupport.h"

#include <gtest/gtest.h>

using namespace pelmora::testing;

namespace
{

constexpr float zoom = 8.0f;

} // namespace

TEST (LogoArtwork, ButtonImageIsARingAndACupInBeigeOrWhite)
{
    const std::pair<const char*, juce::Colour> variants[]{{"logo_button", artwork::beige}, {"logo_button_white", artwork::white}};

    for (auto& [name, colour] : variants)
    {
        SCOPED_TRACE (name);
        const auto image = renderTransformed (artworkDocument (name), {}, zoom, name);
        const auto at = [&] (float x, float y)
        { return pixelAt (image, x, y, zoom); };

        // The ring of radius 7.74 about (9.41, 9.42), left, bottom and right.
        EXPECT_TRUE (isColour (at (9.41f - 7.74f, 9.42f), colour));
        EXPECT_TRUE (isColour (at (9.41f, 9.42f + 7.74f), colour));
        EXPECT_TRUE (isColour (at (9.41f + 7.74f, 9.42f), colour));
        // The cup: its two ends and its lowest point.
        EXPECT_TRUE (isColour (at (20.59f, 3.79f), colour));
        EXPECT_TRUE (isColour (at (5.68f, 3.68f), colour));
        EXPECT_TRUE (isColour (at (13.15f, 9.42f), colour));
        // Open: inside the ring below the cup, and inside the cup beside the ring, nothing is painted.
        EXPECT_EQ (at (6.0f, 13.0f).getAlpha(), 0);
        EXPECT_EQ (at (18.0f, 1.0f).getAlpha(), 0);
        EXPECT_EQ (at (22.5f, 18.5f).getAlpha(), 0);
    }
}

TEST (LogoArtwork, OverlayWordmarkIsGreyStrokesOnly)
{
    const auto& document = artworkDocument ("overlay_logo");
    const auto image = renderTransformed (document, {}, 1.0f, "overlay_logo");

    // Every painted pixel is the logo grey, whatever its coverage: nothing else is drawn.
    int painted = 0, foreign = 0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);

            if (pixel.getAlpha() == 0)
                continue;

            ++painted;

            if (pixel.getAlpha() > 128 && ! isColour (pixel.withAlpha ((juce::uint8) 255), artwork::logoGrey, 3))
                ++foreign;
        }
    }

    EXPECT_EQ (foreign, 0);
    EXPECT_GT (painted, image.getWidth() * image.getHeight() / 10);

    const auto text = juce::String::createStringFromData (document.data, document.size);
    EXPECT_TRUE (text.contains ("stroke-width:42.4;"));
    EXPECT_FALSE (text.contains ("fill:rgb("));
}

TEST (LogoArtwork, OverlayLogoAtHalfSizeFitsTheOverlaysCentredBox)
{
    auto drawable = parseArtwork (artworkDocument ("overlay_logo"));
    ASSERT_NE (drawable, nullptr);

    // The overlay fits the logo into half its own size, centred on 1024 x 432.
    const auto lw = (float) drawable->getWidth(), lh = (float) drawable->getHeight();
    const juce::Rectangle<float> box ((1024.0f - lw / 2) / 2, (432.0f - lh / 2) / 2, lw / 2, lh / 2);
    EXPECT_EQ (box, juce::Rectangle<float> (319.5f, 83.25f, 385.0f, 265.5f));

    drawable->setTransformToFit (box, juce::RectanglePlacement::stretchToFit);
    juce::Image image (juce::Image::ARGB, 1024, 432, true);
    {
        juce::Graphics g (image);
        drawable->draw (g, 0.333f, juce::AffineTransform());
    }
    savePreview (image, "overlay_logo_in_overlay");

    const auto ink = inkBounds (image, image.getBounds(), [] (juce::Colour c)
                                { return c.getAlpha() > 0; });
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_TRUE (box.expanded (1.0f).contains (ink.toFloat()));
    // Faint: a third of the grey's opacity where the strokes are solid.
    int strongest = 0;
    for (int y = ink.getY(); y < ink.getBottom(); ++y)
        for (int x = ink.getX(); x < ink.getRight(); ++x)
            strongest = std::max (strongest, (int) image.getPixelAt (x, y).getAlpha());
    EXPECT_NEAR (strongest, 0.333 * 255.0, 2.0);
}
