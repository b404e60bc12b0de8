#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Tests that touch components, fonts or timers need JUCE's message manager.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
