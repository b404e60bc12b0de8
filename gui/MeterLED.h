#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nubrak::gui
{
/** A round indicator lamp: a ring, an unlit centre and a lit centre whose
    opacity follows `level`. The owner writes `level` and repaints.
*/
class MeterLED : public juce::Component
{
public:
    MeterLED();
    ~MeterLED() override;

    void paint (juce::Graphics& g) final;

    juce::Colour offColour;
    juce::Colour onColour;
    juce::Colour ringColour;
    float ringWidth = 0.0f;
    float level = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterLED)
};
} // namespace nubrak::gui
