#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// Tests that touch components, fonts or timers need JUCE's message manager.
// They render into images and open no window, but JUCE connects to the X
// server as it starts: to DISPLAY, or to :0 when DISPLAY is unset. :0 may be
// the real-window test's short-lived Xvfb, and losing that connection ends the
// process. A display that cannot exist keeps these tests headless.
int main (int argc, char** argv)
{
    ::setenv ("DISPLAY", ":65535", 1);

    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
