#include "VButtonLookAndFeel.h"

namespace nubrak::gui
{
VButtonLookAndFeel::VButtonLookAndFeel (bool shouldPointUp)
    : pointsUp (shouldPointUp)
{
}

VButtonLookAndFeel::~VButtonLookAndFeel() = default;

void VButtonLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                               juce::Button& button,
                                               const juce::Colour& /*backgroundColour*/,
                                               bool /*shouldDrawButtonAsHighlighted*/,
                                               bool /*shouldDrawButtonAsDown*/)
{
    // The live mouse state, not the button's own state: a click triggered in
    // code shows no press, and a drag off the button keeps it pressed.
    drawChevron (g,
                 (float) button.getWidth(),
                 (float) button.getHeight(),
                 button.isMouseButtonDown (false),
                 button.isMouseOver (false));
}

juce::Path VButtonLookAndFeel::createChevron (float width, float height, bool pressed) const
{
    const auto t = lineThickness;
    const auto d = pressed ? 0.35f * t : 0.0f;

    // Half a line in from the edges, the resting stroke's caps and join
    // touch the button's bounds exactly.
    const auto near = t * 0.5f + d;
    const auto right = width - t * 0.5f - d;
    const auto bottom = height - t * 0.5f - d;
    const auto apexX = width * 0.5f;

    juce::Path chevron;

    if (pointsUp)
    {
        chevron.startNewSubPath (near, bottom);
        chevron.lineTo (apexX, near);
        chevron.lineTo (right, bottom);
    }
    else
    {
        chevron.startNewSubPath (near, near);
        chevron.lineTo (apexX, bottom);
        chevron.lineTo (right, near);
    }

    return chevron;
}

void VButtonLookAndFeel::drawChevron (juce::Graphics& g, float width, float height, bool pressed, bool hovered)
{
    const auto chevron = createChevron (width, height, pressed);
    const juce::PathStrokeType stroke (lineThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    g.setColour (colour);
    g.strokePath (chevron, stroke);

    if (hovered && ! pressed)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        g.strokePath (chevron, stroke);
    }
}
} // namespace nubrak::gui
