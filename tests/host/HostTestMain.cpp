#include <JuceHeader.h>

#include <gtest/gtest.h>

#include <cstdlib>

// JUCE's hosting classes need a message manager on the test's thread.
int main (int argc, char** argv)
{
    // No test may reach the outside network: editors opened here would ask the
    // build's web site. Tests that want a check point this at a loopback server.
    setenv ("QUILLMAR_UPDATE_SITE", "", 1);

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
