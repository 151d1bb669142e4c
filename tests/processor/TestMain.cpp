/*
 * Points HOME at a temporary folder before the framework starts, runs every test, then deletes
 * that folder.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    useTemporaryHome();
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    removeTemporaryHome();
    return result;
}
