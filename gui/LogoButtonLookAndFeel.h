#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nubrak::gui
{
/** Draws a button from two vector images: the base image always, the hover
    image faintly over it while hovered, and the base image alone shrunk to
    90 % about the centre while pressed.
*/
class LogoButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    LogoButtonLookAndFeel();
    ~LogoButtonLookAndFeel() override;

    void drawButtonBackground (juce::Graphics& g,
                               juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) final;

    /** Draws the button's look for an explicit mouse state;
        drawButtonBackground() calls it with the button's live mouse state.
    */
    void drawLogo (juce::Graphics& g, float width, float height, bool pressed, bool hovered);

    std::unique_ptr<juce::Drawable> baseImage;
    std::unique_ptr<juce::Drawable> hoverImage;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogoButtonLookAndFeel)
};
} // namespace nubrak::gui
