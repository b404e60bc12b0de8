#pragma once

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace pelmora::testing
{

// One embedded SVG document and the canvas it declares.
struct ArtworkDocument
{
    const char* name;
    const char* data;
    int size;
    float width;
    float height;
};

// The eight documents, in the order the build embeds them.
const std::vector<ArtworkDocument>& artworkDocuments();
const ArtworkDocument& artworkDocument (const juce::String& name);

std::unique_ptr<juce::Drawable> parseArtwork (const ArtworkDocument& document);

// Draws a document stretched to width x height pixels, the way the editor fits
// its backgrounds, at `scale` image pixels per pixel. When the environment
// names a folder in PELMORA_ARTWORK_PREVIEW_DIR, the picture is also saved
// there as a PNG for a person to look at.
juce::Image renderStretched (const ArtworkDocument& document, float width, float height, float scale, const juce::String& previewName);

// Draws a document at its own coordinates under a transform (a knob's rotation,
// say), on an image of its canvas size times `scale`.
juce::Image renderTransformed (const ArtworkDocument& document, const juce::AffineTransform& transform, float scale, const juce::String& previewName);

void savePreview (const juce::Image& image, const juce::String& previewName);

// The palette of the artwork.
namespace artwork
{
    const juce::Colour purple{0xff9b60a6};
    const juce::Colour beige{0xffe7cda8};
    const juce::Colour coral{0xffff7c7c};
    const juce::Colour knobTan{0xffcbb18d};
    const juce::Colour knobBrown{0xff8b795f};
    const juce::Colour pointerGrey{0xffdcdcdc};
    const juce::Colour white{0xffffffff};
    const juce::Colour logoGrey{0xffa3a3a3};
} // namespace artwork

// An opaque pixel within a few steps of the colour on every channel.
bool isColour (juce::Colour pixel, juce::Colour expected, int tolerance = 8);

inline bool isBeige (juce::Colour c) { return isColour (c, artwork::beige); }
inline bool isCoral (juce::Colour c) { return isColour (c, artwork::coral, 12); }
inline bool isPurple (juce::Colour c) { return isColour (c, artwork::purple); }

// A rectangle in drawn pixels, as the pixels of an image rendered at zoom.
inline juce::Rectangle<int> zoomedRect (float x, float y, float w, float h, float zoom)
{
    return juce::Rectangle<float> (x, y, w, h).transformedBy (juce::AffineTransform::scale (zoom)).getSmallestIntegerContainer();
}

juce::Colour pixelAt (const juce::Image& image, float x, float y, float scale = 1.0f);

// The smallest rectangle, in image pixels, holding every pixel of `region`
// that matches; empty when none does.
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> region, const std::function<bool (juce::Colour)>& matches);

int countPixels (const juce::Image& image, juce::Rectangle<int> region, const std::function<bool (juce::Colour)>& matches);

} // namespace pelmora::testing
