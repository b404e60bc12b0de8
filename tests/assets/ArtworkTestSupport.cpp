/*
 * Test helpers for the embedded SVG artwork: a table of documents with their canvas sizes,
 * parsing, rendering into a cleared image, and pixel probes. Both renderers pass their image to
 * savePreview(), which writes a PNG only when PELMORA_ARTWORK_PREVIEW_DIR names a folder.
 */
#include "ArtworkTestSupport.h"

#include <PelmoraData.h>
#include <cstdlib>

namespace pelmora::testing
{

const std::vector<ArtworkDocument>& artworkDocuments()
{
    // Built once, on the first call; the sizes are the canvases the viewBox and bounds tests
    // compare against.
    static const std::vector<ArtworkDocument> documents{
        {"background", PelmoraData::background_svg, PelmoraData::background_svgSize, 1024.0f, 437.0f},
        {"panel_background", PelmoraData::panel_background_svg, PelmoraData::panel_background_svgSize, 392.0f, 206.0f},
        {"knob_90", PelmoraData::knob_90_svg, PelmoraData::knob_90_svgSize, 90.0f, 90.0f},
        {"knob_144", PelmoraData::knob_144_svg, PelmoraData::knob_144_svgSize, 144.0f, 144.0f},
        {"knob_36", PelmoraData::knob_36_svg, PelmoraData::knob_36_svgSize, 36.0f, 36.0f},
        {"logo_button", PelmoraData::logo_button_svg, PelmoraData::logo_button_svgSize, 23.0f, 19.0f},
        {"logo_button_white", PelmoraData::logo_button_white_svg, PelmoraData::logo_button_white_svgSize, 23.0f, 19.0f},
        {"overlay_logo", PelmoraData::overlay_logo_svg, PelmoraData::overlay_logo_svgSize, 770.0f, 531.0f},
    };
    return documents;
}

const ArtworkDocument& artworkDocument (const juce::String& name)
{
    for (auto& document : artworkDocuments())
        if (name == document.name)
            return document;

    // An unknown name stops a debug build; otherwise the first document comes back, so callers
    // still get a valid reference.
    jassertfalse;
    return artworkDocuments().front();
}

std::unique_ptr<juce::Drawable> parseArtwork (const ArtworkDocument& document)
{
    // Null when the data cannot be parsed; both renderers then leave their image blank.
    return juce::Drawable::createFromImageData (document.data, (size_t) document.size);
}

void savePreview (const juce::Image& image, const juce::String& previewName)
{
    const auto* folder = std::getenv ("PELMORA_ARTWORK_PREVIEW_DIR");

    // Unset or empty: nothing touches the disk.
    if (folder == nullptr || *folder == 0)
        return;

    const juce::File directory (folder);
    directory.createDirectory();
    const auto file = directory.getChildFile (previewName + ".png");
    // FileOutputStream appends to an existing file, so the old preview is removed first.
    file.deleteFile();

    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    // A stream that fails to open is skipped silently; the test still gets its image.
    if (out.openedOk())
        png.writeImageToStream (image, out);
}

juce::Image renderStretched (const ArtworkDocument& document, float width, float height, float scale, const juce::String& previewName)
{
    // Pixel size is logical size times scale, rounded: 90 by 45 at scale 2 gives 180 by 90; true
    // clears it to transparent.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (width * scale), juce::roundToInt (height * scale), true);

    if (auto drawable = parseArtwork (document))
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        // Fills the requested box regardless of aspect ratio, in logical units the scale maps to
        // pixels.
        drawable->setTransformToFit ({0.0f, 0.0f, width, height}, juce::RectanglePlacement::stretchToFit);
        drawable->draw (g, 1.0f, juce::AffineTransform());
    }

    savePreview (image, previewName);
    return image;
}

juce::Image renderTransformed (const ArtworkDocument& document, const juce::AffineTransform& transform, float scale, const juce::String& previewName)
{
    // The canvas is the document's own size, so the transform acts within its original frame.
    juce::Image image (juce::Image::ARGB, juce::roundToInt (document.width * scale), juce::roundToInt (document.height * scale), true);

    if (auto drawable = parseArtwork (document))
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        drawable->setTransform (transform);
        drawable->draw (g, 1.0f, juce::AffineTransform());
    }

    savePreview (image, previewName);
    return image;
}

bool isColour (juce::Colour pixel, juce::Colour expected, int tolerance)
{
    // Near-full opacity, then each channel within tolerance: (200, 100, 50) matches (203, 98, 50)
    // at tolerance 3.
    return pixel.getAlpha() >= 250
           && std::abs ((int) pixel.getRed() - (int) expected.getRed()) <= tolerance
           && std::abs ((int) pixel.getGreen() - (int) expected.getGreen()) <= tolerance
           && std::abs ((int) pixel.getBlue() - (int) expected.getBlue()) <= tolerance;
}

juce::Colour pixelAt (const juce::Image& image, float x, float y, float scale)
{
    // A logical point maps to the pixel containing it: x = 10.6 at scale 2 reads column 21.
    return image.getPixelAt ((int) std::floor (x * scale), (int) std::floor (y * scale));
}

juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> region, const std::function<bool (juce::Colour)>& matches)
{
    region = region.getIntersection (image.getBounds());
    // Starting left and top at the far edges, right and bottom at the near ones, lets the first
    // match set all four.
    int left = region.getRight(), top = region.getBottom(), right = region.getX(), bottom = region.getY();

    for (int y = region.getY(); y < region.getBottom(); ++y)
    {
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            if (matches (image.getPixelAt (x, y)))
            {
                left = std::min (left, x);
                top = std::min (top, y);
                // Exclusive ends: a single match at (5, 7) yields a 1 by 1 rectangle there.
                right = std::max (right, x + 1);
                bottom = std::max (bottom, y + 1);
            }
        }
    }

    // With no match, right never passed left, so an empty rectangle comes back.
    return right > left ? juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom) : juce::Rectangle<int>();
}

int countPixels (const juce::Image& image, juce::Rectangle<int> region, const std::function<bool (juce::Colour)>& matches)
{
    // Parts of the region outside the image are dropped before counting.
    region = region.getIntersection (image.getBounds());
    int count = 0;

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (matches (image.getPixelAt (x, y)))
                ++count;

    return count;
}

} // namespace pelmora::testing
