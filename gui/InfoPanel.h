#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nubrak::gui
{
/** Lets a text button take clicks while drawing nothing. */
class InvisibleButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    InvisibleButtonLookAndFeel() = default;

    void drawButtonBackground (juce::Graphics&,
                               juce::Button&,
                               const juce::Colour&,
                               bool,
                               bool) final {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InvisibleButtonLookAndFeel)
};

/** An overlay that veils its owner, shows a faint logo and a few lines of
    text in its corners, and hides itself when clicked. The owner fills the
    members: texts, colours, `font` (before the first layout) and `logo`.
*/
class InfoPanel : public juce::Component,
                  public juce::ChangeListener
{
public:
    InfoPanel();
    ~InfoPanel() override;

    void paint (juce::Graphics& g) final;
    void resized() final;
    void changeListenerCallback (juce::ChangeBroadcaster*) final;

    InvisibleButtonLookAndFeel invisibleButtonLookAndFeel;
    juce::Colour textColour{0xffa3a3a3};
    juce::TextButton dismissButton;
    juce::Label webLabel;
    juce::Label emailLabel;
    juce::Label titleLabel;
    juce::Label versionLabel;
    juce::Label buildLabel;
    juce::Label spareLabel1;
    juce::Label spareLabel2;
    juce::Label spareLabel3;
    juce::Label spareLabel4;
    std::unique_ptr<juce::Drawable> logo;
    std::unique_ptr<juce::Font> font;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoPanel)
};
} // namespace nubrak::gui
