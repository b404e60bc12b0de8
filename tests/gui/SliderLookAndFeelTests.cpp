#include "GuiTestSupport.h"
#include "SliderLookAndFeel.h"

#include <gtest/gtest.h>

using namespace nubrak::gui;
using namespace nubrak::gui::test;

namespace
{
// Red outline and blue thumb, so the two can be told apart over black.
struct LevelSlider
{
    LevelSlider (SliderLookAndFeel& lookAndFeel, int width = 18, int height = 99)
    {
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setLookAndFeel (&lookAndFeel);
        slider.setBounds (0, 0, width, height);
    }

    ~LevelSlider() { slider.setLookAndFeel (nullptr); }

    // What the slider paints, laid over black.
    juce::Image paintOnBlack()
    {
        return renderOnBlack (slider.getWidth(), slider.getHeight(), [this] (juce::Graphics& g)
                              { slider.paintEntireComponent (g, true); });
    }

    juce::Slider slider;
};

std::unique_ptr<SliderLookAndFeel> makeLookAndFeel (int lineThickness)
{
    auto lookAndFeel = std::make_unique<SliderLookAndFeel>();
    lookAndFeel->setColour (juce::Slider::trackColourId, juce::Colours::red);
    lookAndFeel->setColour (juce::Slider::thumbColourId, juce::Colours::blue);
    lookAndFeel->lineThickness = lineThickness;
    return lookAndFeel;
}

juce::Point<float> thumbCentre (const juce::Image& image)
{
    return centroid (image, [] (juce::Colour c)
                     { return c.getFloatBlue(); });
}

float thumbArea (const juce::Image& image)
{
    float sum = 0.0f;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += blueAt (image, x, y);

    return sum;
}

// Centre of the red ink in one column or one row of pixels.
float redCentreInColumn (const juce::Image& image, int x, int fromY, int toY)
{
    float sum = 0.0f, weighted = 0.0f;

    for (int y = fromY; y < toY; ++y)
    {
        sum += redAt (image, x, y);
        weighted += redAt (image, x, y) * ((float) y + 0.5f);
    }

    return weighted / sum;
}

float redCentreInRow (const juce::Image& image, int y)
{
    float sum = 0.0f, weighted = 0.0f;

    for (int x = 0; x < image.getWidth(); ++x)
    {
        sum += redAt (image, x, y);
        weighted += redAt (image, x, y) * ((float) x + 0.5f);
    }

    return weighted / sum;
}
} // namespace

TEST (SliderLookAndFeel, ThumbRadiusIsHalfTheWidthLessTheLine)
{
    SliderLookAndFeel lookAndFeel;

    const struct
    {
        int width, height, lineThickness, radius;
    } cases[] = {
        {18, 99, 2, 7},
        {18, 99, 1, 8},
        {17, 99, 1, 7},
        {99, 18, 2, 47},   // only the width counts, whatever the orientation
        {400, 10, 2, 198}, // and nothing caps it
        {3, 99, 2, -1},
    };

    for (const auto& c : cases)
    {
        juce::Slider slider;
        slider.setBounds (0, 0, c.width, c.height);
        lookAndFeel.lineThickness = c.lineThickness;
        EXPECT_EQ (lookAndFeel.getSliderThumbRadius (slider), c.radius) << c.width << " x " << c.height << ", line " << c.lineThickness;
    }
}

TEST (SliderLookAndFeel, ThumbTravelsBetweenTheCapCentres)
{
    auto lookAndFeel = makeLookAndFeel (2);
    LevelSlider level (*lookAndFeel);

    const struct
    {
        double value;
        float centreY;
    } cases[] = {{1.0, 8.95f}, {0.5, 49.60f}, {0.0, 90.25f}};

    for (const auto& c : cases)
    {
        level.slider.setValue (c.value);
        const auto image = level.paintOnBlack();
        const auto centre = thumbCentre (image);

        EXPECT_NEAR (centre.x, 9.0f, 0.02f) << "value " << c.value;
        EXPECT_NEAR (centre.y, c.centreY, 0.02f) << "value " << c.value;

        // 14 pixels across.
        EXPECT_NEAR (thumbArea (image), juce::MathConstants<float>::pi * 49.0f, 1.0f);
    }
}

TEST (SliderLookAndFeel, OutlineOfThePanelSlider)
{
    auto lookAndFeel = makeLookAndFeel (2);
    LevelSlider level (*lookAndFeel);

    // Thumb at the bottom, out of the way of the upper half.
    level.slider.setValue (0.0);
    const auto image = level.paintOnBlack();

    // Sides two pixels wide at x = 1 and x = 17, and nothing inside them.
    for (const int y : {20, 50, 70})
    {
        EXPECT_NEAR (redAt (image, 0, y), 1.0f, 0.02f);
        EXPECT_NEAR (redAt (image, 1, y), 1.0f, 0.02f);
        EXPECT_NEAR (redAt (image, 2, y), 0.0f, 0.02f);
        EXPECT_NEAR (redAt (image, 15, y), 0.0f, 0.02f);
        EXPECT_NEAR (redAt (image, 16, y), 1.0f, 0.02f);
        EXPECT_NEAR (redAt (image, 17, y), 1.0f, 0.02f);
    }

    // The cross line at 35 % of the height, across the whole slot.
    EXPECT_NEAR (redCentreInColumn (image, 5, 25, 45), 34.65f, 0.02f);
    EXPECT_NEAR (redCentreInColumn (image, 12, 25, 45), 34.65f, 0.02f);

    // The top cap touches the top edge, centred on the slot.
    EXPECT_GT (redAt (image, 9, 0), 0.9f);
    EXPECT_NEAR (redCentreInRow (image, 0), 9.0f, 0.02f);
    EXPECT_NEAR (redAt (image, 9, 3), 0.0f, 0.02f);

    // The bottom cap, visible once the thumb is at the top.
    level.slider.setValue (1.0);
    const auto top = level.paintOnBlack();
    EXPECT_GT (redAt (top, 9, 98), 0.9f);
    EXPECT_NEAR (redCentreInRow (top, 98), 9.0f, 0.02f);
}

TEST (SliderLookAndFeel, HairlineOutlineAtDefaultThickness)
{
    auto lookAndFeel = makeLookAndFeel (1);
    LevelSlider level (*lookAndFeel);
    level.slider.setValue (0.0);
    const auto image = level.paintOnBlack();

    EXPECT_NEAR (redAt (image, 0, 50), 1.0f, 0.02f);
    EXPECT_NEAR (redAt (image, 1, 50), 0.0f, 0.02f);
    EXPECT_NEAR (redAt (image, 16, 50), 0.0f, 0.02f);
    EXPECT_NEAR (redAt (image, 17, 50), 1.0f, 0.02f);

    // Radius 8 at the bottom of the travel.
    EXPECT_NEAR (thumbArea (image), juce::MathConstants<float>::pi * 64.0f, 1.0f);
}

TEST (SliderLookAndFeel, OddWidthCentresTheCapsOnTheIntegerHalf)
{
    auto lookAndFeel = makeLookAndFeel (2);
    LevelSlider level (*lookAndFeel, 17, 99);
    level.slider.setValue (0.0);
    const auto image = level.paintOnBlack();

    // c = 8: the caps span x = 0..16, the right side lies at x = 16..17.
    EXPECT_NEAR (redCentreInRow (image, 0), 8.0f, 0.02f);
    EXPECT_NEAR (redAt (image, 16, 50), 1.0f, 0.02f);
    EXPECT_NEAR (redAt (image, 15, 50), 1.0f, 0.02f);
    EXPECT_NEAR (redAt (image, 14, 50), 0.0f, 0.02f);
}

TEST (SliderLookAndFeel, ColoursSetOnTheSliderWin)
{
    auto lookAndFeel = makeLookAndFeel (2);
    LevelSlider level (*lookAndFeel);
    level.slider.setValue (0.0);
    level.slider.setColour (juce::Slider::trackColourId, juce::Colours::lime);

    const auto image = level.paintOnBlack();
    EXPECT_EQ (image.getPixelAt (0, 50), juce::Colours::lime);
    EXPECT_EQ (image.getPixelAt (9, 90), juce::Colours::blue);
}

TEST (SliderLookAndFeel, DisabledSliderIsNotDimmed)
{
    auto lookAndFeel = makeLookAndFeel (2);
    LevelSlider level (*lookAndFeel);
    level.slider.setValue (0.7);
    const auto enabled = level.paintOnBlack();

    level.slider.setEnabled (false);
    EXPECT_TRUE (sameImages (level.paintOnBlack(), enabled));
}

TEST (SliderLookAndFeel, HoverCapsuleCoversTheWholeSlider)
{
    auto lookAndFeel = makeLookAndFeel (2);
    LevelSlider level (*lookAndFeel);

    // Headless, the pointer is never over the slider.
    const auto resting = level.paintOnBlack();
    EXPECT_EQ (resting.getPixelAt (5, 60), juce::Colours::black);

    const auto hovered = renderOnBlack (18, 99, [&] (juce::Graphics& g)
                                        { lookAndFeel->drawSlider (g, 0, 18, 50.0f, 92.0f, level.slider, true); });

    // 20 % white over the inside, over the outline, and in both caps' middles.
    EXPECT_EQ (hovered.getPixelAt (5, 60), juce::Colour (0xff333333));
    EXPECT_EQ (hovered.getPixelAt (0, 60), juce::Colour (0xffff3333));
    EXPECT_EQ (hovered.getPixelAt (9, 4), juce::Colour (0xff333333));
    EXPECT_EQ (hovered.getPixelAt (9, 95), juce::Colour (0xff333333));

    // The rounded ends leave the corners alone.
    EXPECT_EQ (hovered.getPixelAt (0, 0), juce::Colours::black);
    EXPECT_EQ (hovered.getPixelAt (17, 98), juce::Colours::black);
}
