#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nubrak::gui
{
/** Draws label text as a single plain line: never wrapped, squeezed or cut
    with an ellipsis. Everything else about the label is drawn as JUCE does.
*/
class InfoPanelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    InfoPanelLookAndFeel();
    ~InfoPanelLookAndFeel() override;

    void drawLabel (juce::Graphics& g, juce::Label& label) final;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoPanelLookAndFeel)
};
} // namespace nubrak::gui
