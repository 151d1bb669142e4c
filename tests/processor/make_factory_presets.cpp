// Writes every factory preset into the given folder as "<name>.xml".
#include "FactoryPresets.h"
#include "TestSupport.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: valdrith_make_presets <folder>\n";
        return 2;
    }
    // Resolve the target before HOME moves, so a relative or ~ path means what the caller meant.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    useTemporaryHome();
    juce::ScopedJuceInitialiser_GUI juce;
    folder.createDirectory();
    int failures = 0;
    for (int i = 0; i < numFactoryPresets; ++i)
    {
        const auto text = factoryPresetText(factoryPresets[i]);
        const auto file = folder.getChildFile(juce::String(factoryPresets[i].name) + ".xml");
        if (!file.replaceWithData(text.getData(), text.getSize()))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            ++failures;
        }
    }
    removeTemporaryHome();
    return failures == 0 ? 0 : 1;
}
