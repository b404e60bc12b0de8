/*
 * Tests for DrawableKnobLookAndFeel that paint a face whose only mark is a red square and find
 * that mark's centre in the rendered image. The measured centre is compared with where turning the
 * face about the knob's centre (45, 45) by the expected angle puts it. One instance serves several
 * sliders, so each paint must set its own rotation. Further tests check that the slider's rotary
 * parameters and enablement change nothing, how the hover disc is drawn, and the value bubble's
 * font and placement.
 */
#include "DrawableKnobLookAndFeel.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

using namespace nubrak::gui;
using namespace nubrak::gui::test;

namespace
{
constexpr int knobSize = 90;

// A face whose only mark is a red square at 12 o'clock, centred on (45, 7).
std::unique_ptr<juce::Drawable> makeMarkedFace()
{
    return makeRectangleImage ({41.0f, 3.0f, 8.0f, 8.0f}, juce::Colours::red);
}

juce::Point<float> markerCentre (const juce::Image& image)
{
    // Weighting each pixel by its alpha lets only the opaque marker count: the rest of the image
    // is transparent, so the centroid is the square's centre.
    return centroid (image, [] (juce::Colour c)
                     { return c.getFloatAlpha(); });
}

// Where the marker's centre lands when the face turns clockwise by angle.
juce::Point<float> expectedMarker (float angle)
{
    // 38 is the distance from the knob's centre (45, 45) to the marker's centre (45, 7). For an
    // angle of 0.75 pi, x = 45 + 38 * sin(135°) ≈ 71.87 and y = 45 - 38 * cos(135°) ≈ 71.87.
    const auto radius = 45.0f - 7.0f;
    return {45.0f + radius * std::sin (angle), 45.0f - radius * std::cos (angle)};
}

struct Knob
{
    explicit Knob (DrawableKnobLookAndFeel& lookAndFeel)
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setLookAndFeel (&lookAndFeel);
        slider.setBounds (0, 0, knobSize, knobSize);
    }

    // Detaching here means the slider keeps no pointer to a look-and-feel it does not own once the
    // Knob is gone.
    ~Knob() { slider.setLookAndFeel (nullptr); }

    juce::Slider slider;
};
} // namespace

TEST (DrawableKnobLookAndFeel, FaceTurnsFromMinus135ToPlus135Degrees)
{
    DrawableKnobLookAndFeel lookAndFeel;
    lookAndFeel.knobImage = makeMarkedFace();

    const auto pi = juce::MathConstants<float>::pi;

    const struct
    {
        float position;
        float angle;
    } cases[] = {{0.0f, -0.75f * pi}, {0.5f, 0.0f}, {1.0f, 0.75f * pi}, {0.25f, -0.375f * pi}};

    for (const auto& c : cases)
    {
        const auto image = render (knobSize, knobSize, [&] (juce::Graphics& g)
                                   { lookAndFeel.drawKnob (g, knobSize, knobSize, c.position, false); });
        const auto found = markerCentre (image);
        const auto expected = expectedMarker (c.angle);

        EXPECT_NEAR (found.x, expected.x, 0.1f) << "position " << c.position;
        EXPECT_NEAR (found.y, expected.y, 0.1f) << "position " << c.position;
    }
}

TEST (DrawableKnobLookAndFeel, KnobsSharingOneInstanceEachShowTheirOwnAngle)
{
    DrawableKnobLookAndFeel lookAndFeel;
    lookAndFeel.knobImage = makeMarkedFace();

    Knob low (lookAndFeel), high (lookAndFeel);
    low.slider.setValue (0.0);
    high.slider.setValue (1.0);

    const auto pi = juce::MathConstants<float>::pi;

    // Paint them alternately: each paint must replace the shared image's
    // rotation rather than build on the previous knob's.
    for (int round = 0; round < 2; ++round)
    {
        const auto lowCentre = markerCentre (snapshot (low.slider));
        const auto highCentre = markerCentre (snapshot (high.slider));

        EXPECT_NEAR (lowCentre.x, expectedMarker (-0.75f * pi).x, 0.1f);
        EXPECT_NEAR (lowCentre.y, expectedMarker (-0.75f * pi).y, 0.1f);
        EXPECT_NEAR (highCentre.x, expectedMarker (0.75f * pi).x, 0.1f);
        EXPECT_NEAR (highCentre.y, expectedMarker (0.75f * pi).y, 0.1f);
    }
}

TEST (DrawableKnobLookAndFeel, RotaryParametersAndEnablementChangeNothing)
{
    DrawableKnobLookAndFeel lookAndFeel;
    lookAndFeel.knobImage = makeMarkedFace();

    Knob knob (lookAndFeel);
    knob.slider.setValue (0.3);
    const auto reference = snapshot (knob.slider);
    ASSERT_FALSE (isBlank (reference));

    // drawKnob gets only the position, so a different start and end angle on the slider must leave
    // every pixel as it was.
    knob.slider.setRotaryParameters (0.0f, juce::MathConstants<float>::pi, true);
    EXPECT_TRUE (sameImages (snapshot (knob.slider), reference));

    knob.slider.setEnabled (false);
    EXPECT_TRUE (sameImages (snapshot (knob.slider), reference));
}

TEST (DrawableKnobLookAndFeel, WithoutFaceOnlyTheHoverDiscIsDrawn)
{
    DrawableKnobLookAndFeel lookAndFeel;

    // Headless, the pointer is never over the knob: nothing at all.
    Knob knob (lookAndFeel);
    knob.slider.setValue (0.5);
    EXPECT_TRUE (isBlank (snapshot (knob.slider)));

    const auto hovered = render (knobSize, knobSize, [&] (juce::Graphics& g)
                                 { lookAndFeel.drawKnob (g, knobSize, knobSize, 0.5f, true); });

    // Alpha 0x33 is 20 % white. Full cover at x = 1 on the middle row and none in the corners show
    // a disc filling the knob's square.
    EXPECT_EQ (hovered.getPixelAt (45, 45), juce::Colour (0x33ffffff));
    EXPECT_EQ (hovered.getPixelAt (1, 45).getAlpha(), 0x33);
    EXPECT_EQ (alphaAt (hovered, 0, 0), 0);
    EXPECT_EQ (alphaAt (hovered, 89, 89), 0);
}

TEST (DrawableKnobLookAndFeel, HoverDiscLiesOverTheFace)
{
    DrawableKnobLookAndFeel lookAndFeel;
    lookAndFeel.knobImage = makeMarkedFace();

    const auto image = renderOnBlack (knobSize, knobSize, [&] (juce::Graphics& g)
                                      { lookAndFeel.drawKnob (g, knobSize, knobSize, 0.5f, true); });

    // Red marker under 20 % white; black background under 20 % white.
    EXPECT_EQ (image.getPixelAt (45, 7), juce::Colour (0xffff3333));
    EXPECT_EQ (image.getPixelAt (45, 45), juce::Colour (0xff333333));
}

TEST (DrawableKnobLookAndFeel, ValueBubbleIsPlainHeight14BesideTheKnob)
{
    DrawableKnobLookAndFeel lookAndFeel;
    juce::Slider slider;

    const auto font = lookAndFeel.getSliderPopupFont (slider);
    EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
    EXPECT_EQ (font.getStyleFlags(), (int) juce::Font::plain);
    EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

    // 12 is left | right (4 + 8): the bubble may sit on either side of the knob, never above or
    // below it.
    EXPECT_EQ (lookAndFeel.getSliderPopupPlacement (slider), 12);
    EXPECT_EQ (lookAndFeel.getSliderPopupPlacement (slider), juce::BubbleComponent::left | juce::BubbleComponent::right);
}
