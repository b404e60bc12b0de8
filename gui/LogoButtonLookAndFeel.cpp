#include "LogoButtonLookAndFeel.h"

namespace nubrak::gui
{
LogoButtonLookAndFeel::LogoButtonLookAndFeel() = default;
LogoButtonLookAndFeel::~LogoButtonLookAndFeel() = default;

void LogoButtonLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                                  juce::Button& button,
                                                  const juce::Colour& /*backgroundColour*/,
                                                  bool /*shouldDrawButtonAsHighlighted*/,
                                                  bool /*shouldDrawButtonAsDown*/)
{
    // The live mouse state, not the button's own state: a click triggered in
    // code shows no press, and a drag off the button keeps it pressed.
    drawLogo (g,
              (float) button.getWidth(),
              (float) button.getHeight(),
              button.isMouseButtonDown (false),
              button.isMouseOver (false));
}

void LogoButtonLookAndFeel::drawLogo (juce::Graphics& g, float width, float height, bool pressed, bool hovered)
{
    // Left in force for the rest of the button's paint (its empty text).
    if (pressed)
        g.addTransform (juce::AffineTransform::scale (0.9f, 0.9f, width * 0.5f, height * 0.5f));

    if (baseImage == nullptr || hoverImage == nullptr)
        return;

    baseImage->draw (g, 1.0f, juce::AffineTransform());

    if (hovered && ! pressed)
        hoverImage->draw (g, 0.2f, juce::AffineTransform());
}
} // namespace nubrak::gui
