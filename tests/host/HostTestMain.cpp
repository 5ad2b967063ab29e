#include <JuceHeader.h>

#include <gtest/gtest.h>

// JUCE's hosting classes need a message manager on the test's thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
