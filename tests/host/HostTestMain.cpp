#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

// These tests open no window, but JUCE (ours and each hosted plug-in's copy)
// connects to the X server as it starts: to DISPLAY, or to :0 when DISPLAY is
// unset. :0 may be another test's short-lived Xvfb, and losing that connection
// ends the process. A display that cannot exist keeps every copy headless.
int main (int argc, char** argv)
{
    ::setenv ("DISPLAY", ":65535", 1);

    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
