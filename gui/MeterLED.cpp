#include "MeterLED.h"

namespace nubrak::gui
{
MeterLED::MeterLED() = default;
MeterLED::~MeterLED() = default;

void MeterLED::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto r = ringWidth;

    g.setColour (ringColour);
    g.fillEllipse (0.0f, 0.0f, w, h);

    g.setColour (offColour);
    g.fillEllipse (r * 0.5f, r * 0.5f, w - r, h - r);

    // The level alone sets how much of the lit colour shows. An owner that
    // does not limit the level gets the nearest end, as withAlpha() would
    // give, without tripping its range assertion.
    g.setColour (onColour.withAlpha (juce::jlimit (0.0f, 1.0f, level)));
    g.fillEllipse (r * 0.5f, r * 0.5f, w - r, h - r);
}
} // namespace nubrak::gui
