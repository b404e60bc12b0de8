/*
 * Checks the knob face documents, drawn by renderTransformed at their canvas size times zoom 4, or
 * 8 for the small face. Faces are drawn both unrotated and under the same angle law the knob
 * look-and-feel uses. Probes are in canvas units. fromCentre places them by radius and by angle
 * clockwise from up around the canvas centre. bigFaces holds measured radii and pointer ends that
 * both big-face tests share.
 */
#include "ArtworkTestSupport.h"

#include <gtest/gtest.h>

using namespace pelmora::testing;

namespace
{

// Image pixels per canvas unit; the 36-unit face doubles it.
constexpr float zoom = 4.0f;

// The knob look-and-feel's angle law: -135 degrees at the minimum, +135 at the maximum.
juce::AffineTransform knobRotation (float proportion, float size)
{
    // 270 degrees of travel starting at -135. Proportion 0 gives -0.75π (-135°), 0.5 gives 0, and
    // 1 gives 1.5π - 0.75π = 0.75π (+135°).
    const auto angle = proportion * juce::MathConstants<float>::twoPi * 0.75f - juce::MathConstants<float>::pi * 0.75f;
    // Rotates about the canvas centre, so the face turns in place and the corners stay outside the
    // disc.
    return juce::AffineTransform::rotation (angle, size * 0.5f, size * 0.5f);
}

juce::Point<float> fromCentre (float size, float radius, float degreesFromUp)
{
    const auto a = juce::degreesToRadians (degreesFromUp);
    // For a 90 canvas with radius 10 at 90 degrees, the point is (55, 45); at 0 degrees it is (45,
    // 35).
    return {size * 0.5f + radius * std::sin (a), size * 0.5f - radius * std::cos (a)};
}

struct Face
{
    const char* name;
    // rimInner and capRadius are distances from the centre. pointerTop and pointerBottom are
    // canvas y values on the vertical centre line.
    float size, rimInner, capRadius, pointerTop, pointerBottom;
};

const Face bigFaces[]{
    {"knob_90", 90.0f, 42.07f, 41.79f, 4.81f, 42.94f},
    {"knob_144", 144.0f, 68.36f, 67.77f, 6.83f, 68.65f},
};

} // namespace

TEST (KnobFaces, TanFaceWithBeigeRimBrownCapOutlineAndGreyPointerStraightUp)
{
    for (auto& face : bigFaces)
    {
        SCOPED_TRACE (face.name);
        const auto& document = artworkDocument (face.name);
        // The default transform is the identity, so the pointer stays straight up.
        const auto image = renderTransformed (document, {}, zoom, face.name);
        const auto c = face.size * 0.5f;
        const auto at = [&] (juce::Point<float> p)
        { return pixelAt (image, p.x, p.y, zoom); };

        // The pointer runs up the vertical centre line.
        for (float y : {face.pointerTop + 2.0f, (face.pointerTop + face.pointerBottom) * 0.5f, face.pointerBottom - 2.0f})
            EXPECT_TRUE (isColour (at ({c, y}), artwork::pointerGrey)) << y;
        // Checks 1.5 units past the pointer's lower end, so a pointer drawn too long fails.
        EXPECT_FALSE (isColour (at ({c, face.pointerBottom + 1.5f}), artwork::pointerGrey));

        // Between two of the cap's seven points: rim, then disc, then the cap's outline bowed inward.
        const auto between = 360.0f / 14.0f;
        // The middle of the rim band. For knob_90 that is (42.07 + 45) / 2 ≈ 43.5.
        EXPECT_TRUE (isColour (at (fromCentre (face.size, (face.rimInner + c) * 0.5f, between)), artwork::beige));
        EXPECT_TRUE (isColour (at (fromCentre (face.size, face.rimInner - 2.5f, between)), artwork::knobTan));
        // capRadius * cos (25.7°) is the distance to a straight side joining two points. The 2.2
        // moves inward onto the bowed outline. For knob_90 that is 41.79 * 0.901 - 2.2 ≈ 35.4.
        const auto sideMiddle = face.capRadius * std::cos (juce::degreesToRadians (between)) - 2.2f;
        EXPECT_TRUE (isColour (at (fromCentre (face.size, sideMiddle, between)), artwork::knobBrown));
        EXPECT_TRUE (isColour (at (fromCentre (face.size, sideMiddle - 3.0f, between)), artwork::knobTan));
        EXPECT_TRUE (isColour (at ({c, c + face.size * 0.25f}), artwork::knobTan));

        // Corners of the canvas lie outside the disc.
        EXPECT_EQ (at ({1.0f, 1.0f}).getAlpha(), 0);
    }
}

TEST (KnobFaces, TheLookAndFeelsRotationTurnsThePointerToTheEndsOfTravel)
{
    struct Case
    {
        float proportion, degreesFromUp;
    };

    for (auto& face : bigFaces)
    {
        for (auto& turn : {Case{0.0f, -135.0f}, Case{0.5f, 0.0f}, Case{1.0f, 135.0f}})
        {
            SCOPED_TRACE (juce::String (face.name) + " at " + juce::String (turn.proportion));
            const auto image = renderTransformed (artworkDocument (face.name), knobRotation (turn.proportion, face.size), zoom, juce::String (face.name) + "_at_" + juce::String (turn.proportion));
            // 4 units inside the pointer's top end, so the probe lies on the pointer. For knob_90
            // that is 45 - 4.81 - 4 = 36.19.
            const auto radius = face.size * 0.5f - face.pointerTop - 4.0f;
            const auto tip = fromCentre (face.size, radius, turn.degreesFromUp);
            EXPECT_TRUE (isColour (pixelAt (image, tip.x, tip.y, zoom), artwork::pointerGrey));
            // A quarter turn away, at the same radius, must not be pointer grey, so a pointer left
            // unrotated fails at the ends of travel.
            const auto elsewhere = fromCentre (face.size, radius, turn.degreesFromUp + 90.0f);
            EXPECT_FALSE (isColour (pixelAt (image, elsewhere.x, elsewhere.y, zoom), artwork::pointerGrey));
        }
    }
}

TEST (KnobFaces, SmallFaceIsAPurpleRimmedBeigeStarWithAWhitePointer)
{
    const auto image = renderTransformed (artworkDocument ("knob_36"), {}, zoom * 2.0f, "knob_36");
    const auto at = [&] (juce::Point<float> p)
    { return pixelAt (image, p.x, p.y, zoom * 2.0f); };

    // The pointer, 2.15 wide, from y 6.10 to 14.87 on the centre line.
    EXPECT_TRUE (isColour (at ({18.0f, 7.0f}), artwork::white));
    EXPECT_TRUE (isColour (at ({18.0f, 14.0f}), artwork::white));
    // Two units right of the centre line lies beyond the pointer's half width of about 1.08.
    EXPECT_FALSE (isColour (at ({18.0f + 2.0f, 10.0f}), artwork::white));

    // Outside the star between two points: purple disc beyond 15.21, beige disc inside it.
    EXPECT_TRUE (isColour (at (fromCentre (36.0f, 16.8f, 30.0f)), artwork::purple));
    EXPECT_TRUE (isColour (at (fromCentre (36.0f, 14.6f, 30.0f)), artwork::beige));
    // The purple band along the inside of the star's edge, and beige within it.
    EXPECT_TRUE (isColour (at (fromCentre (36.0f, 12.6f, 30.0f)), artwork::purple));
    EXPECT_TRUE (isColour (at (fromCentre (36.0f, 9.0f, 30.0f)), artwork::beige));
    EXPECT_TRUE (isColour (at ({18.0f, 24.0f}), artwork::beige));
}
