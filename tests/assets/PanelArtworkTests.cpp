#include "ArtworkTestSupport.h"

#include <gtest/gtest.h>

using namespace pelmora::testing;

namespace
{

// The panel's 392-unit canvas is drawn 394 pixels wide.
constexpr float drawnScale = 394.0f / 392.0f;
constexpr float zoom = 2.0f;

float drawnX (float canvasX) { return canvasX * drawnScale; }

const juce::Image& panel()
{
    static const auto image = renderStretched (artworkDocument ("panel_background"), 394.0f, 206.0f, zoom, "panel_background");
    return image;
}

juce::Rectangle<int> zoomed (float x, float y, float w, float h) { return zoomedRect (x, y, w, h, zoom); }

} // namespace

TEST (PanelArtwork, PurpleFieldInsideABeigeBorder)
{
    const auto& image = panel();

    for (auto [x, y] : {std::pair{2.0f, 100.0f}, {392.5f, 100.0f}, {200.0f, 2.0f}, {200.0f, 204.0f}})
        EXPECT_TRUE (isBeige (pixelAt (image, x, y, zoom))) << x << ", " << y;

    // Where the sliders, the knobs and the lower left lie, the field is bare.
    for (auto [x, y] : {std::pair{59.0f, 120.0f}, {99.0f, 160.0f}, {183.0f, 84.0f}, {183.0f, 151.0f}, {250.0f, 185.0f}, {8.0f, 8.0f}})
        EXPECT_TRUE (isPurple (pixelAt (image, x, y, zoom))) << x << ", " << y;
}

TEST (PanelArtwork, LegendCirclesStandOverTheSwitchCircles)
{
    const auto& image = panel();
    const float y = 49.89f;

    // An empty ring over the switches' left circles, at 332.9 once drawn...
    const auto ring = drawnX (331.17f);
    EXPECT_NEAR (ring, 332.9f, 0.05f);
    EXPECT_TRUE (isPurple (pixelAt (image, ring, y, zoom)));
    EXPECT_TRUE (isBeige (pixelAt (image, ring + 6.0f * drawnScale, y, zoom)));
    EXPECT_TRUE (isBeige (pixelAt (image, ring, y - 6.0f, zoom)));
    EXPECT_TRUE (isPurple (pixelAt (image, ring, y - 8.5f, zoom)));

    // ... and a filled disc over their right circles, at 354.9.
    const auto disc = drawnX (353.05f);
    EXPECT_NEAR (disc, 354.9f, 0.1f);
    EXPECT_TRUE (isBeige (pixelAt (image, disc, y, zoom)));
    EXPECT_TRUE (isBeige (pixelAt (image, disc + 3.0f, y + 3.0f, zoom)));
    EXPECT_TRUE (isPurple (pixelAt (image, disc, y + 8.5f, zoom)));
}

TEST (PanelArtwork, LabelsSitWhereTheControlsNeedThem)
{
    const auto& image = panel();

    struct Label
    {
        const char* text;
        float left, right, top, bottom;
        bool coral;
    };

    // Canvas units; the right-aligned switch labels end on x = 314.2.
    const Label labels[]{
        {"IN", 52.8f, 63.5f, 51.0f, 59.2f, false},
        {"OUT", 85.2f, 110.5f, 51.0f, 59.2f, false},
        {"LFO SYNC", -1.0f, 314.2f, 71.3f, 79.5f, false},
        {"RND SYNC", -1.0f, 314.2f, 90.7f, 98.8f, false},
        {"RND BOUNCE", -1.0f, 314.2f, 110.0f, 118.1f, false},
        {"ENV FLIP", -1.0f, 314.2f, 129.2f, 137.3f, false},
        {"RND WAVE", -1.0f, 314.2f, 148.6f, 156.7f, false},
        {"STRETCH", 161.6f, 202.8f, 53.2f, 66.5f, true},
        {"RND WIDTH", 156.4f, 206.8f, 120.4f, 139.1f, true},
    };

    for (auto& label : labels)
    {
        SCOPED_TRACE (label.text);
        const auto searchLeft = label.left < 0.0f ? 220.0f : label.left - 6.0f;
        const auto area = zoomed (drawnX (searchLeft), label.top - 3.0f, drawnX (label.right + 6.0f) - drawnX (searchLeft), label.bottom - label.top + 6.0f);
        const auto ink = inkBounds (image, area, label.coral ? isCoral : isBeige).toFloat() / zoom;
        ASSERT_FALSE (ink.isEmpty());

        // Coral letters carry a beige outline, so their coral ink sits a little inside the box.
        const auto tolerance = label.coral ? 2.0f : 1.0f;
        if (label.left >= 0.0f)
        {
            EXPECT_NEAR (ink.getX(), drawnX (label.left), tolerance);
        }
        EXPECT_NEAR (ink.getRight(), drawnX (label.right), tolerance);
        EXPECT_NEAR (ink.getY(), label.top, tolerance);
        EXPECT_NEAR (ink.getBottom(), label.bottom, tolerance + 0.5f);
    }
}
