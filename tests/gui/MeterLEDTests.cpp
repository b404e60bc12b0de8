/*
 * Tests MeterLED's lamp: an offColour ellipse under an onColour ellipse whose alpha is the level
 * clamped to 0..1 (its own alpha is ignored), with a ringColour ring along the edge sized by
 * ringWidth. configureAsEditor applies the colours, ring width and 15 x 15 size that the pixel
 * checks assume.
 */
#include "GuiTestSupport.h"
#include "MeterLED.h"

#include <gtest/gtest.h>

using namespace nubrak::gui;
using namespace nubrak::gui::test;

namespace
{
void configureAsEditor (MeterLED& led)
{
    led.offColour = juce::Colour (0xff323232);
    led.onColour = juce::Colour (0xffff4a51);
    led.ringColour = juce::Colour (0xffe2c8a0);
    led.ringWidth = 5.0f;
    led.setBounds (0, 0, 15, 15);
}
} // namespace

TEST (MeterLED, LevelSetsTheLitCentresAlpha)
{
    // Alone over nothing, the lit centre's alpha is the level's.
    MeterLED led;
    led.onColour = juce::Colour (0x10ff4a51); // its own alpha plays no part
    led.setBounds (0, 0, 15, 15);

    const struct
    {
        float level;
        int alpha;
    } cases[] = {{-0.5f, 0}, {0.0f, 0}, {0.25f, 64}, {0.5f, 128}, {1.0f, 255}, {3.0f, 255}};

    for (const auto& c : cases)
    {
        led.level = c.level;
        const auto image = snapshot (led);
        // Alpha is the level x 255, rounded: 0.25 gives 63.75, read as 64, and 0.5 gives 128.
        // Negative levels read 0, and levels over 1 read 255.
        EXPECT_EQ (alphaAt (image, 7, 7), c.alpha) << "level " << c.level;
        EXPECT_EQ (led.level, c.level); // never clamped in place
    }
}

TEST (MeterLED, EditorLampAtRestAndFullyLit)
{
    MeterLED led;
    configureAsEditor (led);

    led.level = 0.0f;
    auto image = snapshot (led);
    EXPECT_EQ (image.getPixelAt (7, 7), led.offColour);
    EXPECT_EQ (image.getPixelAt (3, 7), led.offColour);
    EXPECT_EQ (image.getPixelAt (1, 7), led.ringColour); // ring 2.5 wide
    EXPECT_EQ (image.getPixelAt (13, 7), led.ringColour);
    EXPECT_EQ (alphaAt (image, 0, 0), 0);

    led.level = 1.0f;
    image = snapshot (led);
    EXPECT_EQ (image.getPixelAt (7, 7), led.onColour);
    EXPECT_EQ (image.getPixelAt (1, 7), led.ringColour);

    led.level = 0.5f;
    image = snapshot (led);
    // Half level is onColour at alpha 128 over offColour, matched per channel within one step to
    // allow for rounding.
    const auto expected = led.offColour.overlaidWith (led.onColour.withAlpha ((juce::uint8) 128));
    EXPECT_NEAR (image.getPixelAt (7, 7).getRed(), expected.getRed(), 1);
    EXPECT_NEAR (image.getPixelAt (7, 7).getGreen(), expected.getGreen(), 1);
    EXPECT_NEAR (image.getPixelAt (7, 7).getBlue(), expected.getBlue(), 1);
}

TEST (MeterLED, ZeroRingWidthHidesTheRing)
{
    MeterLED led;
    configureAsEditor (led);
    led.ringWidth = 0.0f;

    const auto image = snapshot (led);
    // With no ring, the off colour reaches the pixels the ring covered.
    EXPECT_EQ (image.getPixelAt (1, 7), led.offColour);
    EXPECT_EQ (image.getPixelAt (13, 7), led.offColour);
}

TEST (MeterLED, UnconfiguredLampPaintsNothingVisible)
{
    MeterLED led;
    led.setBounds (0, 0, 15, 15);
    // With no colours or level set, the lamp leaves every pixel transparent.
    EXPECT_TRUE (isBlank (snapshot (led)));
}

TEST (MeterLED, NonSquareLampFillsEllipses)
{
    MeterLED led;
    configureAsEditor (led);
    led.setBounds (0, 0, 30, 10);
    led.level = 1.0f;

    const auto image = snapshot (led);
    EXPECT_EQ (image.getPixelAt (15, 5), led.onColour);
    // Both ellipses stretch to the bounds; pixel (1, 0) lies outside their rounded corner, so it
    // stays transparent.
    EXPECT_EQ (image.getPixelAt (6, 5), led.onColour); // centre ellipse spans 2.5..27.5
    EXPECT_EQ (image.getPixelAt (1, 5), led.ringColour);
    EXPECT_EQ (alphaAt (image, 1, 0), 0);
}
