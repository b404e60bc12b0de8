#include "InfoPanel.h"

#include "Fonts.h"

namespace nubrak::gui
{
InfoPanel::InfoPanel()
{
    dismissButton.onClick = [this]
    { setVisible (false); };
    dismissButton.setLookAndFeel (&invisibleButtonLookAndFeel);

    // First child, so the labels the owner adds later lie above it and keep
    // their clicks.
    addAndMakeVisible (dismissButton);
}

InfoPanel::~InfoPanel() = default;

void InfoPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.9f));

    if (logo != nullptr)
    {
        const auto W = (float) getWidth();
        const auto Ht = (float) getHeight();
        const auto lw = (float) logo->getWidth();
        const auto lh = (float) logo->getHeight();

        // Half the logo's own size, centred.
        const juce::Rectangle<float> area ((W - lw / 2.0f) / 2.0f, (Ht - lh / 2.0f) / 2.0f, lw / 2.0f, lh / 2.0f);
        logo->setTransformToFit (area, juce::RectanglePlacement::stretchToFit);
        logo->draw (g, 0.333f, juce::AffineTransform());
    }
}

void InfoPanel::resized()
{
    const auto W = getWidth();
    const auto Ht = getHeight();

    dismissButton.setBounds (0, 0, W, Ht);

    // The owner sets the font before the first layout; without it the
    // overlay can still be dismissed.
    jassert (font != nullptr);

    if (font == nullptr)
        return;

    const auto H = (int) font->getHeight();

    // Twice the text's width leaves the label's border and the font's
    // rounding plenty of room on one line.
    const auto place = [H] (juce::Label& label, int x, int y, int textWidth)
    {
        label.setBounds (x, y, 2 * textWidth, H);
    };

    const auto widthOf = [this] (const juce::Label& label)
    {
        return (int) std::ceil (stringWidth (*font, label.getText()));
    };

    // The right column's texts end on one line at W - 2H - 6.
    const auto rightColumn = [&] (const juce::Label& label)
    { return W - 2 * H - widthOf (label) - 6; };

    place (titleLabel, 2 * H - 2, H - 2, widthOf (titleLabel));
    place (webLabel, rightColumn (webLabel), H - 2, widthOf (webLabel));
    place (emailLabel, rightColumn (emailLabel), 2 * H - 2, widthOf (emailLabel));
    place (buildLabel, rightColumn (buildLabel), Ht - 2 * H + 2, widthOf (buildLabel));
    place (versionLabel, rightColumn (versionLabel), Ht - 3 * H + 2, widthOf (versionLabel));
    place (spareLabel4, 2 * H - 2, Ht - 4 * H + 2, widthOf (spareLabel4));
    place (spareLabel1, 2 * H - 2, Ht - 3 * H + 2, widthOf (spareLabel1));
    place (spareLabel2, 2 * H - 2, Ht - 2 * H + 2, widthOf (spareLabel2));
}

void InfoPanel::changeListenerCallback (juce::ChangeBroadcaster*) {}
} // namespace nubrak::gui
