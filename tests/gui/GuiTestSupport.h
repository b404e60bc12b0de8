#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Headless rendering and pixel probes shared by the widget kit's tests.
namespace nubrak::gui::test
{
/** Renders into a fresh, fully transparent ARGB image. */
inline juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

/** Renders over an opaque black background, so that each colour channel
    reads directly as the coverage of an opaque colour drawn in it.
*/
inline juce::Image renderOnBlack (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    return render (width, height, [&] (juce::Graphics& g)
                   {
            g.fillAll (juce::Colours::black);
            draw (g); });
}

/** What the component paints of itself and its children, with no window. */
inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

inline int alphaAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha();
}

/** Channel value 0..1 at a pixel, for images rendered over black. */
inline float redAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getFloatRed(); }
inline float blueAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getFloatBlue(); }

/** Centroid of a weight taken from each pixel, for locating drawn shapes. */
inline juce::Point<float> centroid (const juce::Image& image, const std::function<float (juce::Colour)>& weight)
{
    double sum = 0.0, sumX = 0.0, sumY = 0.0;

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto w = (double) weight (image.getPixelAt (x, y));
            sum += w;
            sumX += w * (x + 0.5);
            sumY += w * (y + 0.5);
        }
    }

    if (sum <= 0.0)
        return {-1.0f, -1.0f};

    return {(float) (sumX / sum), (float) (sumY / sum)};
}

inline bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

inline bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (alphaAt (image, x, y) != 0)
                return false;

    return true;
}

/** A filled rectangle as a vector image, in the image's own coordinates. */
inline std::unique_ptr<juce::Drawable> makeRectangleImage (juce::Rectangle<float> area, juce::Colour colour)
{
    auto image = std::make_unique<juce::DrawablePath>();
    juce::Path path;
    path.addRectangle (area);
    image->setPath (path);
    image->setFill (colour);
    return image;
}

/** A click delivered the way the desktop would, to whichever component is
    at the point: what the user reaches there is what gets the press.
*/
inline juce::Component* clickAt (juce::Component& parent, juce::Point<int> position)
{
    auto* target = parent.getComponentAt (position);

    if (target == nullptr)
        return nullptr;

    const auto local = target->getLocalPoint (&parent, position).toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(),
                                  local,
                                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                  juce::MouseInputSource::defaultPressure,
                                  juce::MouseInputSource::defaultOrientation,
                                  juce::MouseInputSource::defaultRotation,
                                  juce::MouseInputSource::defaultTiltX,
                                  juce::MouseInputSource::defaultTiltY,
                                  target,
                                  target,
                                  now,
                                  local,
                                  now,
                                  1,
                                  false);

    target->mouseDown (event);
    target->mouseUp (event.withNewPosition (local));
    return target;
}
} // namespace nubrak::gui::test
