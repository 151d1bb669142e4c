// Entry point of the host-level tests: points the plug-in's application-data folder at a fresh temporary
// folder with the factory presets in place, then runs the tests on the JUCE message thread.
#include "HostTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#ifndef VALDRITH_MODULE_BINARY
#define VALDRITH_MODULE_BINARY ""
#endif
#ifndef VALDRITH_RENDER_TOOL
#define VALDRITH_RENDER_TOOL ""
#endif
#ifndef VALDRITH_PRESETS_DIR
#define VALDRITH_PRESETS_DIR ""
#endif

namespace hosttest
{

static Paths testPaths;

const Paths& paths()
{
    return testPaths;
}

static void setEnvironment(const char* name, const juce::String& value)
{
#if JUCE_WINDOWS
    _putenv_s(name, value.toRawUTF8());
#else
    setenv(name, value.toRawUTF8(), 1);
#endif
}

static juce::File absoluteFile(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

} // namespace hosttest

int main(int argc, char** argv)
{
    using namespace hosttest;
    ::testing::InitGoogleTest(&argc, argv);

    // Built-in paths, or --plugin / --render-tool / --presets PATH (for a host that runs the tests
    // elsewhere). The bundle is three levels above its module binary
    // (Valdrith.vst3/Contents/<architecture>/).
    testPaths.bundle =
        absoluteFile(VALDRITH_MODULE_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    testPaths.renderTool = absoluteFile(VALDRITH_RENDER_TOOL);
    testPaths.presetsRepo = absoluteFile(VALDRITH_PRESETS_DIR);
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option(argv[i]), value(argv[i + 1]);
        if (option == "--plugin")
            testPaths.bundle = absoluteFile(value);
        else if (option == "--render-tool")
            testPaths.renderTool = absoluteFile(value);
        else if (option == "--presets")
            testPaths.presetsRepo = absoluteFile(value);
        else
        {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }

    // The plug-in reads and writes <application data>/Tollbrook/Valdrith; give it a folder of its own.
    // A unique name: ctest runs many of these processes at once, and each deletes its folder at the end.
    testPaths.dataRoot = juce::File::getSpecialLocation(juce::File::tempDirectory)
                             .getChildFile("valdrith-host-tests-" + juce::Uuid().toDashedString());
    // JUCE 7.0.5 takes the application-data folder from HOME (~/.config) and ignores XDG_CONFIG_HOME; both
    // are set so that anything else started from here agrees.
    const auto home = testPaths.dataRoot.getChildFile("home");
    const auto config = home.getChildFile(".config");
    const auto presets = config.getChildFile("Tollbrook").getChildFile("Valdrith").getChildFile("Presets");
    presets.createDirectory();
    home.createDirectory();
    for (const auto& file : testPaths.presetsRepo.findChildFiles(juce::File::findFiles, false, "*.xml"))
        file.copyFileTo(presets.getChildFile(file.getFileName()));
    setEnvironment("HOME", home.getFullPathName());
    setEnvironment("XDG_CONFIG_HOME", config.getFullPathName());
#if JUCE_WINDOWS
    setEnvironment("APPDATA", config.getFullPathName());
#endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    testPaths.dataRoot.deleteRecursively();
    return result;
}
