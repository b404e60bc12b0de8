/*
 * Checks the editor background artwork by rendering the "background" document once, stretched to
 * 1024 x 432 at zoom 2, and probing the cached image. Probes give x in drawn pixels and y in
 * canvas units; drawnY squeezes y into drawn pixels, and pixelAt and zoomed apply the zoom. Some
 * tests check single pixel colours. Others search a rectangle with inkBounds or countPixels. Knob
 * checks work from the knobs table, placing points with onKnobCircle, which measures angles
 * clockwise from straight up.
 */
#include "ArtworkTestSupport.h"

#include <gtest/gtest.h>

using namespace pelmora::testing;

namespace
{

// The background is drawn squeezed from its 437-unit canvas into 432 pixels.
constexpr float drawnScale = 432.0f / 437.0f;
// Image pixels per drawn pixel, so the cached image is 2048 x 864. Every pixelAt and zoomed call
// here must pass this same value, or probes land on the wrong pixels.
constexpr float zoom = 2.0f;

// Only y is converted. For example, canvas y 291.08 becomes 291.08 * 432 / 437 ≈ 287.75 drawn
// pixels.
float drawnY (float canvasY) { return canvasY * drawnScale; }

const juce::Image& background()
{
    // A function-local static, so the render happens on the first call and every later test in the
    // process reuses the same image.
    static const auto image = renderStretched (artworkDocument ("background"), 1024.0f, 432.0f, zoom, "background");
    return image;
}

// Turns a rectangle in drawn pixels into the image-pixel rectangle that holds it at this file's
// zoom.
juce::Rectangle<int> zoomed (float x, float y, float w, float h) { return zoomedRect (x, y, w, h, zoom); }

juce::Point<float> onKnobCircle (juce::Point<float> centre, float radius, float degreesFromUp)
{
    const auto a = juce::degreesToRadians (degreesFromUp);
    // Sine gives x and minus cosine gives y, because image y grows downward. For a radius of 10, 0
    // degrees is 10 above the centre, 90 is 10 to the right, and -45 is up and to the left.
    return {centre.x + radius * std::sin (a), centre.y - radius * std::cos (a)};
}

// Gives x and y as the top-left corner and size as the diameter, all in drawn pixels. hasIcons
// picks the coral-label-and-end-icon check over the beige-capitals check used for the two main
// knobs.
struct Knob
{
    const char* name;
    float x, y, size;
    bool hasIcons;
};

// Knob bounds on the editor canvas.
const Knob knobs[]{
    {"LFO speed", 35, 53, 90, true},
    {"LFO shape", 35, 180, 90, true},
    {"LFO width", 35, 307, 90, true},
    {"RND speed", 192, 53, 90, true},
    {"RND shape", 192, 180, 90, true},
    {"RND env to", 192, 307, 90, true},
    {"ENV speed", 350, 53, 90, true},
    {"ENV sensitivity", 350, 180, 90, true},
    {"TONE polarimix", 508, 53, 90, true},
    {"TONE stages", 508, 180, 90, true},
    {"MOD lfo", 350, 320, 90, true},
    {"MOD rnd", 508, 320, 90, true},
    {"MAIN frequency", 668, 70, 144, false},
    {"MAIN feedback", 847, 70, 144, false},
};

} // namespace

TEST (BackgroundArtwork, PaintsOnlyBetweenTheTwoTransparentStrips)
{
    const auto& image = background();

    for (float x : {1.0f, 300.0f, 700.0f, 1022.0f})
    {
        SCOPED_TRACE (x);
        // Canvas rows 0 to 2.08 and 434.08 to 437 are bare.
        EXPECT_EQ (pixelAt (image, x, 0.5f, zoom).getAlpha(), 0);
        // drawnY (1.5) ≈ 1.48, and drawnY (435.5) ≈ 430.5: each lies inside one of the two bare
        // strips once squeezed.
        EXPECT_EQ (pixelAt (image, x, drawnY (1.5f), zoom).getAlpha(), 0);
        EXPECT_EQ (pixelAt (image, x, drawnY (435.5f), zoom).getAlpha(), 0);
        EXPECT_EQ (pixelAt (image, x, 431.7f, zoom).getAlpha(), 0);
        // The border just inside the painted area.
        EXPECT_TRUE (isBeige (pixelAt (image, x, drawnY (4.0f), zoom)));
        // drawnY (432) ≈ 427.1, just above the lower strip, which starts near 429.1 drawn pixels.
        EXPECT_TRUE (isBeige (pixelAt (image, x, drawnY (432.0f), zoom)));
    }
}

TEST (BackgroundArtwork, PurpleFieldsAreDividedByBeigeLines)
{
    const auto& image = background();

    struct Probe
    {
        float x, canvasY;
        bool beige;
    };

    const Probe probes[]{
        {2.0f, 200.0f, true},    // left border
        {1022.0f, 200.0f, true}, // right border
        {158.0f, 100.0f, true},
        {316.0f, 400.0f, true},
        {632.0f, 380.0f, true},
        {474.0f, 150.0f, true},   // between ENV and TONE, above the MOD line
        {474.0f, 360.0f, false},  // ... and not below it
        {400.0f, 291.08f, true},  // the MOD line
        {200.0f, 291.08f, false}, // which stops at x = 316
        {80.0f, 99.0f, false},    // fields under the knobs
        {553.0f, 227.0f, false},
        {740.0f, 143.5f, false},
        {474.0f, 395.0f, false}, // MOD, between its knobs
    };

    for (auto& probe : probes)
    {
        SCOPED_TRACE (juce::String (probe.x) + ", " + juce::String (probe.canvasY));
        // Knob-area fields sit at canvas y, like the lines, so every probe goes through drawnY. x
        // is used as given.
        const auto pixel = pixelAt (image, probe.x, drawnY (probe.canvasY), zoom);
        EXPECT_TRUE (probe.beige ? isBeige (pixel) : isPurple (pixel)) << pixel.toDisplayString (true);
    }
}

TEST (BackgroundArtwork, SectionTitlesAreCentredInTheirSections)
{
    const auto& image = background();

    struct Title
    {
        const char* text;
        float centreX, canvasTop;
    };

    const Title titles[]{{"LFO", 79, 15.3f}, {"RND", 237, 15.3f}, {"ENV", 395, 15.3f}, {"TONE", 553, 15.3f}, {"MOD", 474, 299.5f}};

    for (auto& title : titles)
    {
        SCOPED_TRACE (title.text);
        // Searches a box 90 wide centred on the expected centre, starting 6 drawn pixels above the
        // title's top and 24 tall. Dividing by zoom brings the ink box back to drawn pixels.
        const auto ink = inkBounds (image, zoomed (title.centreX - 45, drawnY (title.canvasTop) - 6, 90, 24), isBeige).toFloat() / zoom;
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_NEAR (ink.getCentreX(), title.centreX, 1.5f);
        EXPECT_NEAR (ink.getY(), drawnY (title.canvasTop), 1.0f);
        // The 15.3-unit letter height is squeezed like everything else, to about 15.1 drawn
        // pixels.
        EXPECT_NEAR (ink.getHeight(), 15.3f * drawnScale, 1.5f);
    }

    // The main section's title, three exclamation marks.
    const auto ink = inkBounds (image, zoomed (674, 8, 40, 30), isBeige).toFloat() / zoom;
    EXPECT_NEAR (ink.getX(), 681.0f, 1.0f);
    EXPECT_NEAR (ink.getRight(), 703.0f, 1.0f);
}

TEST (BackgroundArtwork, KnobLabelsSitOnTheUpperLeftDiagonalAndIconsAtTheEndsOfTravel)
{
    const auto& image = background();

    for (auto& knob : knobs)
    {
        SCOPED_TRACE (knob.name);
        const juce::Point<float> centre{knob.x + knob.size / 2, knob.y + knob.size / 2};
        // Each knob is a circle, so half its size is its radius; for the 90-pixel knobs that is
        // 45.
        const auto radius = knob.size / 2;

        if (knob.hasIcons)
        {
            // Coral letters around 1.2 radii out, 45 degrees left of up; none on the right.
            const auto label = onKnobCircle (centre, 1.2f * radius, -45.0f);
            // Needs more than 10 coral image pixels in a 16-pixel box around the label spot. The
            // mirror spot needs none.
            EXPECT_GT (countPixels (image, zoomed (label.x - 8, label.y - 8, 16, 16), isCoral), 10);
            const auto mirror = onKnobCircle (centre, 1.2f * radius, 45.0f);
            EXPECT_EQ (countPixels (image, zoomed (mirror.x - 8, mirror.y - 8, 16, 16), isCoral), 0);

            for (float angle : {-133.0f, 133.0f})
            {
                SCOPED_TRACE (angle);
                // Uses a fixed 1.37 * 45 ≈ 61.7, which equals 1.37 radii only because every knob
                // with icons is 90 wide.
                const auto spot = onKnobCircle (centre, 1.37f * 45.0f, angle);
                const auto ink = inkBounds (image, zoomed (spot.x - 16, spot.y - 12, 32, 24), isBeige).toFloat() / zoom;
                ASSERT_FALSE (ink.isEmpty());
                EXPECT_NEAR (ink.getCentreX(), spot.x, 2.0f);
                EXPECT_NEAR (ink.getCentreY(), spot.y, 2.0f);
                // The icon's ink may be at most 24 by 16 drawn pixels, so a larger beige shape
                // caught in the box fails the test.
                EXPECT_LE (ink.getWidth(), 23.0f + 1.0f);
                EXPECT_LE (ink.getHeight(), 15.0f + 1.0f);
            }
        }
        else
        {
            // Beige capitals spread over 77 to 13 degrees left of up, 1.25 radii out.
            for (float angle : {-72.0f, -45.0f, -18.0f})
            {
                // Needs more than 4 beige image pixels in a 10-pixel box at each of three angles,
                // one at each end and one in the middle of the lettering's arc.
                const auto spot = onKnobCircle (centre, 1.25f * radius, angle);
                EXPECT_GT (countPixels (image, zoomed (spot.x - 5, spot.y - 5, 10, 10), isBeige), 4) << angle;
            }
        }
    }
}

TEST (BackgroundArtwork, PolarityDotsMarkTheValuesPointFifteenAndPointEightyFive)
{
    const auto& image = background();
    // This is the centre of the TONE polarimix knob (508 + 45, 53 + 45). Knob positions are
    // already drawn pixels, so no drawnY is applied.
    const juce::Point<float> centre{553.0f, 98.0f};

    for (float angle : {-95.0f, 95.0f})
    {
        // 54 is 1.2 radii. Under a -135 to +135 sweep, the value 0.15 lands at 0.15 * 270 - 135 =
        // -94.5 degrees, close to -95.
        const auto dot = onKnobCircle (centre, 54.0f, angle);
        EXPECT_TRUE (isBeige (pixelAt (image, dot.x, dot.y, zoom))) << angle;
    }
}

TEST (BackgroundArtwork, RingFigureHangsFromItsTopPointAsADoubleLine)
{
    const auto& image = background();

    // Every ring touches (827, 284.3): purple core, beige either side, field above.
    EXPECT_TRUE (isPurple (pixelAt (image, 827.0f, drawnY (284.3f), zoom)));
    // 3.4 canvas units above and below the shared top point lie on the two beige strokes of the
    // double line.
    EXPECT_TRUE (isBeige (pixelAt (image, 827.0f, drawnY (280.9f), zoom)));
    EXPECT_TRUE (isBeige (pixelAt (image, 827.0f, drawnY (287.7f), zoom)));
    EXPECT_TRUE (isPurple (pixelAt (image, 827.0f, drawnY (275.0f), zoom)));

    // The innermost ring, 69.2 wide and 0.52 as high: its bottom and its sides.
    const float innerBottom = 284.3f + 69.2f * 0.52f;
    EXPECT_TRUE (isPurple (pixelAt (image, 827.0f, drawnY (innerBottom), zoom)));
    EXPECT_TRUE (isPurple (pixelAt (image, 827.0f - 34.6f, drawnY (284.3f + 69.2f * 0.26f), zoom)));
    EXPECT_TRUE (isPurple (pixelAt (image, 827.0f + 34.6f, drawnY (284.3f + 69.2f * 0.26f), zoom)));
    EXPECT_TRUE (isBeige (pixelAt (image, 827.0f, drawnY (innerBottom + 3.4f), zoom)));
}

TEST (BackgroundArtwork, ProductNameIsPurpleOutlinedInBeigeAboveTheRings)
{
    const auto& image = background();

    // The name's letters span x 660 to 810, its outline 2.5 beyond them; the
    // two ends are measured apart, clear of the rings below them.
    const auto start = inkBounds (image, zoomed (640, drawnY (240), 32, drawnY (306) - drawnY (240)), isBeige).toFloat() / zoom;
    ASSERT_FALSE (start.isEmpty());
    EXPECT_NEAR (start.getX(), 660.0f - 2.5f, 1.5f);

    // The right-hand box stops at canvas y 235 to 279, above the rings, so the rings' beige does
    // not widen the right edge.
    const auto end = inkBounds (image, zoomed (770, drawnY (235), 48, drawnY (279) - drawnY (235)), isBeige).toFloat() / zoom;
    ASSERT_FALSE (end.isEmpty());
    EXPECT_NEAR (end.getRight(), 810.0f + 2.5f, 1.5f);
}
