/*
 * Holds the panel's extra controls: two vertical level sliders, two small knobs and five switches,
 * each bound to a parameter, and a close button that hides the panel. It keeps references to the
 * editor's two rate-knob pairs and shows one knob of each pair according to the LFO and random
 * sync switches. It does this when a switch fires onClick and when the editor calls
 * showRateKnobsForSyncState after layout. The constructor sets up the controls, then binds the
 * attachments, then wires the sync handlers; the destructor releases every attachment first.
 */
#include "PelmoraHiddenPanel.h"

#include "Parameters.h"
#include "PelmoraData.h"

namespace
{
namespace ids = pelmora::ParameterIDs;

// The parameters' own step; the attachments replace it anyway.
constexpr float panelInterval = 0.01f;
// Line thickness handed to the sliders' look-and-feel; the next constant is for the switches'.
constexpr int sliderLineThickness = 2;
constexpr float switchLineThickness = 2.5f;
} // namespace

// The four knob references belong to the editor and are shown or hidden here but never laid out.
PelmoraHiddenPanel::PelmoraHiddenPanel (juce::AudioProcessorValueTreeState& params,
                                        juce::Slider& lfoSpeed,
                                        juce::Slider& lfoSyncSpeed,
                                        juce::Slider& rndSpeed,
                                        juce::Slider& rndSyncSpeed)
    : parameters (params)
    , lfoSpeedKnob (lfoSpeed)
    , lfoSyncSpeedKnob (lfoSyncSpeed)
    , rndSpeedKnob (rndSpeed)
    , rndSyncSpeedKnob (rndSyncSpeed)
{
    closeButtonLookAndFeel.colour = controlColour;
    // Only hides the panel; the editor's chevron button shows it again.
    closeButton.onClick = [this]
    { setVisible (false); };
    closeButton.setLookAndFeel (&closeButtonLookAndFeel);
    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (closeButton);

    // Track and thumb share the control colour.
    sliderLookAndFeel.setColour (juce::Slider::trackColourId, controlColour);
    sliderLookAndFeel.setColour (juce::Slider::thumbColourId, controlColour);
    sliderLookAndFeel.lineThickness = sliderLineThickness;

    setColour (juce::Slider::thumbColourId, controlColour);

    // 1.0 and the 0.0 below are placeholders that the attachments replace.
    setUpPanelSlider (inputLevelSlider, juce::Slider::LinearVertical, sliderLookAndFeel, 1.0f);
    setUpPanelSlider (outputLevelSlider, juce::Slider::LinearVertical, sliderLookAndFeel, 1.0f);

    // The 36 image matches the 36 × 36 bounds the knobs get in resized.
    knobLookAndFeel.knobImage = juce::Drawable::createFromImageData (PelmoraData::knob_36_svg,
                                                                     (size_t) PelmoraData::knob_36_svgSize);

    setUpPanelSlider (toneStretchKnob, juce::Slider::RotaryHorizontalVerticalDrag, knobLookAndFeel, 0.0f);
    setUpPanelSlider (rndWidthKnob, juce::Slider::RotaryHorizontalVerticalDrag, knobLookAndFeel, 0.0f);

    // After the set-up, so each control shows its parameter and not the
    // set-up's value; opening the panel changes no parameter.
    inputLevelAttachment = std::make_unique<SliderAttachment> (parameters, ids::inputLevel, inputLevelSlider);
    // Each attachment takes its control's range and value from the parameter named by its ID.
    outputLevelAttachment = std::make_unique<SliderAttachment> (parameters, ids::outputLevel, outputLevelSlider);
    toneStretchAttachment = std::make_unique<SliderAttachment> (parameters, ids::toneStretch, toneStretchKnob);
    rndWidthAttachment = std::make_unique<SliderAttachment> (parameters, ids::rndWidth, rndWidthKnob);
    lfoSyncAttachment = std::make_unique<ButtonAttachment> (parameters, ids::lfoSync, lfoSyncButton);
    rndSyncAttachment = std::make_unique<ButtonAttachment> (parameters, ids::rndSync, rndSyncButton);
    rndBounceAttachment = std::make_unique<ButtonAttachment> (parameters, ids::rndBounce, rndBounceButton);
    envFlipAttachment = std::make_unique<ButtonAttachment> (parameters, ids::envFlip, envFlipButton);
    rndWaveAttachment = std::make_unique<ButtonAttachment> (parameters, ids::rndWave, rndWaveButton);

    toggleLookAndFeel.colour = controlColour;
    toggleLookAndFeel.lineThickness = switchLineThickness;

    // All five switches share one look-and-feel and are added in this order.
    for (auto* button : {&lfoSyncButton, &rndSyncButton, &rndBounceButton, &envFlipButton, &rndWaveButton})
    {
        button->setLookAndFeel (&toggleLookAndFeel);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*button);
    }

    // A switch runs onClick on a click and also whenever its attachment moves
    // it to follow the parameter (automation, presets, undo), so the knob pair
    // follows the sync parameter either way. Assigned last, so the attachments'
    // initial states swap nothing while the panel is built.
    lfoSyncButton.onClick = [this]
    { swapLfoRateKnobs(); };
    // Same rule as the LFO switch, for the random rate pair.
    rndSyncButton.onClick = [this]
    { swapRndRateKnobs(); };
}

// Releases the attachments explicitly rather than leaving it to member destruction order.
PelmoraHiddenPanel::~PelmoraHiddenPanel()
{
    // The switches are declared after the attachments; release every
    // attachment first so none outlives the control it listens to.
    inputLevelAttachment.reset();
    outputLevelAttachment.reset();
    toneStretchAttachment.reset();
    rndWidthAttachment.reset();
    lfoSyncAttachment.reset();
    rndSyncAttachment.reset();
    rndBounceAttachment.reset();
    envFlipAttachment.reset();
    rndWaveAttachment.reset();
}

// Range 0..1 with the 0.01 step; the value is sent asynchronously, before any attachment exists.
void PelmoraHiddenPanel::setUpPanelSlider (juce::Slider& slider,
                                           juce::Slider::SliderStyle style,
                                           juce::LookAndFeel& look,
                                           float initialValue)
{
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 50, 20);
    slider.setRange (0.0, 1.0, (double) panelInterval);
    slider.setValue (initialValue, juce::sendNotificationAsync);
    slider.setLookAndFeel (&look);
    slider.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    addAndMakeVisible (slider);
}

// Parsed on the first paint; if parsing fails, background stays null and parsing is tried again on
// each paint.
void PelmoraHiddenPanel::paint (juce::Graphics& g)
{
    // Parsed once: the picture never changes, only its fit to the panel.
    if (background == nullptr)
        background = juce::Drawable::createFromImageData (PelmoraData::panel_background_svg,
                                                          (size_t) PelmoraData::panel_background_svgSize);

    if (background != nullptr)
    {
        background->setTransformToFit (getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        background->draw (g, 1.0f, juce::AffineTransform());
    }
}

void PelmoraHiddenPanel::resized()
{
    // Centred on the panel's width: at the editor's 394 width, x = 197 − 11 = 186.
    closeButton.setBounds (getWidth() / 2 - 11, 15, 25, 11);
    inputLevelSlider.setBounds (50, 68, 18, 99);
    outputLevelSlider.setBounds (90, 68, 18, 99);
    toneStretchKnob.setBounds (165, 66, 36, 36);
    rndWidthKnob.setBounds (165, 133, 36, 36);
    // The five switches sit in one column, 19 px apart from y = 69 to y = 145.
    lfoSyncButton.setBounds (326, 69, 36, 14);
    rndSyncButton.setBounds (326, 88, 36, 14);
    rndBounceButton.setBounds (326, 107, 36, 14);
    envFlipButton.setBounds (326, 126, 36, 14);
    rndWaveButton.setBounds (326, 145, 36, 14);
}

// Both pairs are set from the switches' current states, so it works whatever visibility the editor
// left.
void PelmoraHiddenPanel::showRateKnobsForSyncState()
{
    swapLfoRateKnobs();
    swapRndRateKnobs();
}

void PelmoraHiddenPanel::swapLfoRateKnobs()
{
    // The toggle state follows the sync parameter through its attachment; only one knob of the
    // pair ends up visible.
    const auto on = lfoSyncButton.getToggleState();
    lfoSpeedKnob.setVisible (! on);
    lfoSyncSpeedKnob.setVisible (on);
}

void PelmoraHiddenPanel::swapRndRateKnobs()
{
    const auto on = rndSyncButton.getToggleState();
    rndSpeedKnob.setVisible (! on);
    rndSyncSpeedKnob.setVisible (on);
}
