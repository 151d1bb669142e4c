#include "WindowTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
// The framework installs its X error handlers only in stand-alone applications; without them Xlib ends the
// process on the first error, and a bare X server without a window manager reports some for menu windows.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    useTemporaryHome();
    XSetErrorHandler(ignoreXError);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    removeTemporaryHome();
    return result;
}
