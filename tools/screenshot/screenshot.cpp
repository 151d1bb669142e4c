// Renders the whole editor to PNG files: plain, with the about box open and with the save dialog open.
// The processor loads "Basic Reverb" from a copy of the factory presets in a temporary application-data
// folder, so the pictures show what a user sees on first start.

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <cstdlib>
#include <iostream>

namespace
{
bool writePng(juce::Component& component, const juce::File& file)
{
    const auto image = component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (out.failedToOpen() || !png.writeImageToStream(image, out))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return false;
    }
    std::cout << file.getFullPathName() << "\n";
    return true;
}

// The temporary HOME with the factory presets in its presets folder.
juce::File prepareHome(const juce::File& factoryPresets)
{
    const auto home = juce::File::createTempFile("valdrith-screenshot-home");
    const auto config = home.getChildFile(".config");
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    const auto presets = config.getChildFile("Tollbrook/Valdrith/Presets");
    presets.createDirectory();
    for (const auto& file : factoryPresets.findChildFiles(juce::File::findFiles, false, "*.xml"))
        file.copyFileTo(presets.getChildFile(file.getFileName()));
    return home;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: valdrith-screenshot <output folder> [presets folder]\n";
        return 2;
    }
    const juce::File outputFolder(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const juce::File factoryPresets(
        juce::File::getCurrentWorkingDirectory().getChildFile(argc == 3 ? argv[2] : VALDRITH_PRESETS_DIR));
    if (!factoryPresets.getChildFile("Basic Reverb.xml").existsAsFile())
    {
        std::cerr << "no \"Basic Reverb.xml\" in " << factoryPresets.getFullPathName() << "\n";
        return 1;
    }
    outputFolder.createDirectory();
    const auto home = prepareHome(factoryPresets);

    bool ok = true;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        TesselAudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> created(processor.createEditorIfNeeded());
        auto* editor = dynamic_cast<TesselAudioProcessorEditor*>(created.get());
        if (editor == nullptr || processor.getProgramName(0) != "Basic Reverb")
        {
            std::cerr << "the editor or the preset \"Basic Reverb\" did not load\n";
            ok = false;
        }
        else
        {
            ok = writePng(*editor, outputFolder.getChildFile("valdrith.png"));
            editor->showAboutBox();
            ok = writePng(*editor, outputFolder.getChildFile("valdrith-about.png")) && ok;
            editor->showSavePresetDialog();
            ok = writePng(*editor, outputFolder.getChildFile("valdrith-save-preset.png")) && ok;
        }
    }
    home.deleteRecursively();
    return ok ? 0 : 1;
}
