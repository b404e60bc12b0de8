/*
 * Builds the editor's fixed canvas and keeps it live. The constructor loads the artwork, styles
 * and adds every knob from one table and only then binds each knob to its parameter. It also sets
 * up the four meters, and the two buttons that reveal the hidden panel and the information
 * overlay. resized puts each child at fixed canvas coordinates, hides both sync-rate knobs, then
 * lets the hidden panel show the right knob of each rate pair. timerCallback copies the
 * processor's four meter values, clamped to 0..1, into the meters every 33 ms and repaints them.
 * knobTable is rebuilt on each call, so the constructor and resized always read the same list.
 */
#include "PelmoraComponent.h"

#include "Fonts.h"
#include "Parameters.h"
#include "PelmoraData.h"
#include "PluginProcessor.h"

namespace
{
namespace ids = pelmora::ParameterIDs;

// Parses embedded SVG or image bytes; the result is null when the data does not parse, which is
// why paint checks the background before drawing.
std::unique_ptr<juce::Drawable> makeDrawable (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

// Canvas coordinates as x, y, width, height; the four meters are 15 × 15 boxes along the top row
// at y = 14.
const juce::Rectangle<int> lfoMeterBounds{35, 14, 15, 15};
const juce::Rectangle<int> rndMeterBounds{189, 14, 15, 15};
const juce::Rectangle<int> envMeterBounds{348, 14, 15, 15};
const juce::Rectangle<int> inputMeterBounds{656, 14, 15, 15};
const juce::Rectangle<int> vButtonBounds{814, 403, 25, 11};
// Sits in the canvas's lower-right corner: 630 + 394 = 1024 and 226 + 206 = 432, the canvas's
// width and height.
const juce::Rectangle<int> hiddenPanelBounds{630, 226, 394, 206};
const juce::Rectangle<int> logoButtonBounds{988, 12, 25, 20};
// The whole unscaled canvas; paint fits the background to it and the overlay is given exactly
// these bounds.
const juce::Rectangle<int> canvasBounds{0, 0, 1024, 432};

// About 30 meter updates per second (1000 / 33).
constexpr int meterPeriodMilliseconds = 33;
constexpr float meterRingWidth = 5.0f;
// Height and kerning for the overlay's embedded typeface; the fallback font uses the height only.
constexpr float overlayFontHeight = 19.0f;
constexpr float overlayKerning = 0.04f;
} // namespace

// The panel keeps references to both rate-knob pairs so it can show one knob of each; the knobs
// are declared before the panel and so outlive it.
PelmoraComponent::PelmoraComponent (PelmoraAudioProcessor& p)
    : processor (p)
    , hiddenPanel (p.parameters, lfoSpeedKnob, lfoSyncSpeedKnob, rndSpeedKnob, rndSyncSpeedKnob)
{
    // The 90 and 144 images match the 90 × 90 and 144 × 144 bounds that knobTable gives small and
    // big knobs.
    knobLookAndFeel.knobImage = makeDrawable (PelmoraData::knob_90_svg, PelmoraData::knob_90_svgSize);
    bigKnobLookAndFeel.knobImage = makeDrawable (PelmoraData::knob_144_svg, PelmoraData::knob_144_svgSize);

    // Adds the knobs in table order, which fixes their order among the children.
    for (auto& k : knobTable())
        setUpKnob (k.knob, k.big ? bigKnobLookAndFeel : knobLookAndFeel);

    // Only the choice knobs name their value; the popup lives inside the scaled
    // canvas so it scales with it.
    for (auto* knob : {&lfoSyncSpeedKnob, &rndSyncSpeedKnob, &toneStagesKnob})
        knob->setPopupDisplayEnabled (true, false, knob->getParentComponent());

    // Made after the set-up, so each knob takes its parameter's range, value,
    // default and value text; building the editor changes no parameter.
    for (auto& k : knobTable())
        k.attachment = std::make_unique<SliderAttachment> (processor.parameters, k.parameterID, k.knob);

    // Every meter gets the same colours and ring width; only the level written by timerCallback
    // differs.
    for (auto* meter : {&lfoMeter, &rndMeter, &envMeter, &inputMeter})
    {
        meter->offColour = darkGrey;
        meter->onColour = coral;
        meter->ringColour = beige;
        meter->ringWidth = meterRingWidth;
        addAndMakeVisible (*meter);
    }

    // Polling starts here and runs for the editor's lifetime.
    startTimer (meterPeriodMilliseconds);

    vButtonLookAndFeel.colour = beige;
    // Only opens the panel; the panel's own close button hides it again.
    vButton.onClick = [this]
    { hiddenPanel.setVisible (true); };
    vButton.setLookAndFeel (&vButtonLookAndFeel);
    vButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (vButton);

    // Added after the knobs, meters and this button, so when shown it lies above them; it covers
    // the button's spot at 814, 403.
    hiddenPanel.setVisible (false);
    addChildComponent (hiddenPanel);

    // Two images so the button can change its look on hover.
    logoButtonLookAndFeel.baseImage = makeDrawable (PelmoraData::logo_button_svg, PelmoraData::logo_button_svgSize);
    logoButtonLookAndFeel.hoverImage = makeDrawable (PelmoraData::logo_button_white_svg, PelmoraData::logo_button_white_svgSize);
    // The overlay takes the whole canvas and is added last, so when shown it lies above every
    // other child.
    logoButton.onClick = [this]
    { infoPanel.setVisible (true); };
    logoButton.setLookAndFeel (&logoButtonLookAndFeel);
    logoButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (logoButton);

    {
        struct OverlayTexts
        {
            juce::String website, email, title, version, build;
        };

        // The address and build strings come from the header's constants; title and version are
        // written here.
        const OverlayTexts texts{webAddress, emailAddress, "Pelmora - Vellumoro", "1.1.0", buildIdentifier};
        // dontSendNotification, so filling the labels fires no listener.
        infoPanel.webLabel.setText (texts.website, juce::dontSendNotification);
        infoPanel.emailLabel.setText (texts.email, juce::dontSendNotification);
        infoPanel.titleLabel.setText (texts.title, juce::dontSendNotification);
        infoPanel.versionLabel.setText (texts.version, juce::dontSendNotification);
        infoPanel.buildLabel.setText (texts.build, juce::dontSendNotification);
    }

    // The overlay lays itself out from this font, so it is set long before the
    // canvas gets its bounds. Without a usable embedded typeface the overlay
    // still gets the default one at the same height.
    auto typeface = juce::Typeface::createSystemTypefaceFor (PelmoraData::Nunito_700Bold_ttf,
                                                             (size_t) PelmoraData::Nunito_700Bold_ttfSize);
    // The fallback branch runs when the embedded font data gives no typeface.
    infoPanel.font = std::make_unique<juce::Font> (typeface != nullptr
                                                       ? nubrak::gui::makeFont (typeface, overlayFontHeight, overlayKerning)
                                                       : nubrak::gui::makeFont (overlayFontHeight));

    // spareLabel3 is never shown.
    for (auto* label : {&infoPanel.webLabel,
                        &infoPanel.emailLabel,
                        &infoPanel.titleLabel,
                        &infoPanel.buildLabel,
                        &infoPanel.spareLabel4,
                        &infoPanel.spareLabel1,
                        &infoPanel.spareLabel2,
                        &infoPanel.versionLabel})
    {
        // Each label gets the overlay's colour and font and becomes a child of the overlay, not of
        // this component.
        label->setColour (juce::Label::textColourId, infoPanel.textColour);
        label->setFont (*infoPanel.font);
        infoPanel.addAndMakeVisible (*label);
    }

    infoPanel.logo = makeDrawable (PelmoraData::overlay_logo_svg, PelmoraData::overlay_logo_svgSize);
    infoPanel.setLookAndFeel (&infoPanelLookAndFeel);
    // Added hidden; only the logo button's handler shows it.
    infoPanel.setVisible (false);
    addChildComponent (infoPanel);

    // Parsed once; paint only refits it to the canvas.
    background = makeDrawable (PelmoraData::background_svg, PelmoraData::background_svgSize);
}

// Members go in reverse order: the overlay and the panel first, every
// attachment before its knob, every look-and-feel after its controls.
PelmoraComponent::~PelmoraComponent() = default;

// Entries hold references, so a fresh array per call copies no controls. Each row must pair a knob
// with its own attachment member and parameter ID. Each sync-speed knob shares its bounds with its
// free-running twin (35, 53 and 192, 53), because only one of each pair is visible at a time.
std::array<PelmoraComponent::KnobEntry, 16> PelmoraComponent::knobTable()
{
    return {{
        {lfoSpeedKnob, lfoSpeedAttachment, ids::lfoSpeed, {35, 53, 90, 90}, false},
        {lfoSyncSpeedKnob, lfoSyncSpeedAttachment, ids::lfoSyncSpeed, {35, 53, 90, 90}, false},
        {lfoShapeKnob, lfoShapeAttachment, ids::lfoShape, {35, 180, 90, 90}, false},
        {lfoWidthKnob, lfoWidthAttachment, ids::lfoWidth, {35, 307, 90, 90}, false},
        {rndSpeedKnob, rndSpeedAttachment, ids::rndSpeed, {192, 53, 90, 90}, false},
        {rndSyncSpeedKnob, rndSyncSpeedAttachment, ids::rndSyncSpeed, {192, 53, 90, 90}, false},
        {rndShapeKnob, rndShapeAttachment, ids::rndShape, {192, 180, 90, 90}, false},
        {rndEnvToKnob, rndEnvToAttachment, ids::rndEnvTo, {192, 307, 90, 90}, false},
        {envSpeedKnob, envSpeedAttachment, ids::envSpeed, {350, 53, 90, 90}, false},
        {envSensitivityKnob, envSensitivityAttachment, ids::envSensitivity, {350, 180, 90, 90}, false},
        {tonePolarimixKnob, tonePolarimixAttachment, ids::tonePolarimix, {508, 53, 90, 90}, false},
        {toneStagesKnob, toneStagesAttachment, ids::toneStages, {508, 180, 90, 90}, false},
        {modLfoKnob, modLfoAttachment, ids::modLfo, {350, 320, 90, 90}, false},
        {modRndKnob, modRndAttachment, ids::modRnd, {508, 320, 90, 90}, false},
        {mainFrequencyKnob, mainFrequencyAttachment, ids::mainFrequency, {668, 70, 144, 144}, true},
        {mainFeedbackKnob, mainFeedbackAttachment, ids::mainFeedback, {847, 70, 144, 144}, true},
    }};
}

// The 0..1 range, 0.001 step and zero value are placeholders; the attachment made later replaces
// range and value with the parameter's.
void PelmoraComponent::setUpKnob (juce::Slider& knob, juce::LookAndFeel& look)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 50, 20);
    knob.setRange (0.0, 1.0, 0.001);
    knob.setValue (0.0, juce::sendNotificationAsync);
    knob.setLookAndFeel (&look);
    knob.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    addAndMakeVisible (knob);
}

// The background is refitted on every paint; nothing is drawn when it failed to parse.
void PelmoraComponent::paint (juce::Graphics& g)
{
    // The artwork is a little taller than the canvas; it is squeezed to fit.
    if (background != nullptr)
    {
        background->setTransformToFit (canvasBounds.toFloat(), juce::RectanglePlacement::stretchToFit);
        background->draw (g, 1.0f, juce::AffineTransform());
    }
}

void PelmoraComponent::resized()
{
    // Fixed places: the window scales the canvas, the canvas never reflows.
    for (auto& k : knobTable())
    {
        k.knob.setBounds (k.bounds);

        // Both sync-rate knobs are hidden here first, and the call at the end re-shows whichever
        // one its switch selects; with the calls the other way round, both would stay hidden.
        if (&k.knob == &lfoSyncSpeedKnob || &k.knob == &rndSyncSpeedKnob)
            k.knob.setVisible (false);
    }

    lfoMeter.setBounds (lfoMeterBounds);
    rndMeter.setBounds (rndMeterBounds);
    envMeter.setBounds (envMeterBounds);
    inputMeter.setBounds (inputMeterBounds);
    vButton.setBounds (vButtonBounds);
    hiddenPanel.setBounds (hiddenPanelBounds);
    logoButton.setBounds (logoButtonBounds);
    infoPanel.setBounds (canvasBounds);

    // Reads each sync switch and makes the matching knob of each rate pair visible.
    hiddenPanel.showRateKnobsForSyncState();
}

// The meters' order must match processor.meterValues: 0 LFO, 1 random, 2 envelope, 3 input.
void PelmoraComponent::timerCallback()
{
    // The audio thread writes these without synchronisation; a value may be a
    // chunk newer than its neighbours, which shows for one period at most.
    auto meters = std::array<nubrak::gui::MeterLED*, 4>{&lfoMeter, &rndMeter, &envMeter, &inputMeter};

    for (size_t i = 0; i < meters.size(); ++i)
    {
        const float value = processor.meterValues[i];
        // Clamps to 0..1; for example 1.3 becomes 1 and −0.2 becomes 0.
        meters[i]->level = value > 1.0f ? 1.0f : juce::jmax (0.0f, value);
    }

    // All four meters repaint on every tick, whether or not their level changed.
    for (auto* meter : meters)
        meter->repaint();
}
