/*
 * Draws a toggle button as a switch of a disc and a ring. drawTickBox() hands the component's
 * size, tick state and live mouse state to drawSwitch(), which places both circles with
 * computeShapes() and adds the hover wash from createHoverCapsule().
 */
#include "ToggleButtonLookAndFeel.h"

namespace nubrak::gui
{
ToggleButtonLookAndFeel::ToggleButtonLookAndFeel() = default;
ToggleButtonLookAndFeel::~ToggleButtonLookAndFeel() = default;

void ToggleButtonLookAndFeel::drawTickBox (juce::Graphics& g,
                                           juce::Component& component,
                                           float /*x*/,
                                           float /*y*/,
                                           float /*w*/,
                                           float /*h*/,
                                           bool ticked,
                                           bool /*isEnabled*/,
                                           bool /*shouldDrawButtonAsHighlighted*/,
                                           bool /*shouldDrawButtonAsDown*/)
{
    // The switch fills the whole component rather than JUCE's tick box, and
    // follows the live mouse rather than the flags JUCE passes.
    drawSwitch (g,
                component.getWidth(),
                component.getHeight(),
                ticked,
                component.isMouseButtonDown (false),
                component.isMouseOver (false));
}

ToggleButtonLookAndFeel::Shapes ToggleButtonLookAndFeel::computeShapes (int width,
                                                                        int height,
                                                                        bool ticked,
                                                                        bool pressed) const
{
    const auto Hf = (float) height;
    const auto t = lineThickness;

    // Pressed, both circles move in until their squares overlap by t.
    const auto d = pressed ? (float) (width / 2) - Hf + t * 0.5f : 0.0f;

    // Mirrored: the disc takes the right end, the ring the left, and the same d pulls both inward.
    if (ticked)
        return {{(float) width - Hf - d, 0.0f, Hf, Hf},
                {d + t * 0.5f, t * 0.5f, Hf - t, Hf - t}};

    return {{d, 0.0f, Hf, Hf},
            {(float) width - Hf + t * 0.5f - d, t * 0.5f, Hf - t, Hf - t}};
}

// The rectangle starts at the integer half height; for height 17 that is 8, inside the circle
// centred at 8.5, so no gap shows.
juce::Path ToggleButtonLookAndFeel::createHoverCapsule (int width, int height)
{
    const auto Hf = (float) height;
    const auto halfHeight = height / 2;

    juce::Path capsule;
    capsule.addEllipse (0.0f, 0.0f, Hf, Hf);
    capsule.addEllipse ((float) width - Hf, 0.0f, Hf, Hf);
    capsule.addRectangle ((float) halfHeight,
                          0.0f,
                          (float) juce::jmax (0, width - 2 * halfHeight),
                          (float) juce::jmax (0, height));
    return capsule;
}

void ToggleButtonLookAndFeel::drawSwitch (juce::Graphics& g,
                                          int width,
                                          int height,
                                          bool ticked,
                                          bool pressed,
                                          bool hovered)
{
    // Pressed, the squares overlap by t, so the later, right-hand shape covers the overlap.
    const auto shapes = computeShapes (width, height, ticked, pressed);

    g.setColour (colour);

    // Left shape first, then right.
    if (ticked)
    {
        // The stroke is centred on the inset rectangle, so its outer edge meets the full Hf
        // square.
        g.drawEllipse (shapes.ring, lineThickness);
        g.fillEllipse (shapes.disc);
    }
    else
    {
        g.fillEllipse (shapes.disc);
        g.drawEllipse (shapes.ring, lineThickness);
    }

    // Hover alone adds a 20 % white capsule over the whole switch.
    if (hovered && ! pressed)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        g.fillPath (createHoverCapsule (width, height));
    }
}
} // namespace nubrak::gui
