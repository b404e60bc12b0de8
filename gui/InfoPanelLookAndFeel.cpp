#include "InfoPanelLookAndFeel.h"

namespace nubrak::gui
{
InfoPanelLookAndFeel::InfoPanelLookAndFeel() = default;
InfoPanelLookAndFeel::~InfoPanelLookAndFeel() = default;

void InfoPanelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (! label.isBeingEdited())
    {
        const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds()).toFloat();

        // One line as it stands: JUCE's fitted text would wrap, squeeze or
        // cut the short information lines to fit the label.
        g.drawText (label.getText(), textArea, label.getJustificationType(), false);

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}
} // namespace nubrak::gui
