#include "WindowTestSupport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    useTemporaryHome();
    // The framework installs its X error handlers only in stand-alone applications, and a bare X server
    // without a window manager reports some for menu windows.
    tolerateXErrors();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    removeTemporaryHome();
    return result;
}
