/*
 * Manages presets stored as name.xml files in the Presets folder under the product folder. The
 * preset menu lists the folder's names in sorted order, and its answer maps back through fixed
 * identifiers: 1 saves, 2 deletes the current preset, and 10000 onwards load a name. Saving goes
 * through the overlay's dialog, which checks the name, sets it as the program name and writes the
 * processor's state as XML. The arrow buttons step through the sorted names and wrap around at
 * either end.
 */
#include "editor/PresetBrowser.h"

#include "editor/PluginEditor.h"
#include "processor/AtomicFile.h"
#include "processor/DataFolders.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetNames.h"

namespace
{
constexpr int saveItem = 1;
constexpr int deleteItem = 2;
constexpr int firstPresetItem = 10000;
constexpr int saveButton = 0;
} // namespace

juce::File presetsFolder()
{
    return juce::File(productFolder() + juce::File::getSeparatorChar() + "Presets");
}

juce::File presetFileFor(const juce::String& name)
{
    // The name is joined into the path as given; the callers that write or delete check it first.
    return juce::File(presetsFolder().getFullPathName() + juce::File::getSeparatorChar() + name + ".xml");
}

juce::StringArray getPresetNames()
{
    juce::StringArray names;
    // Every file in the folder counts, whatever its extension, and the list is sorted ignoring
    // case.
    for (const auto& file : presetsFolder().findChildFiles(juce::File::findFiles, false, "*"))
        names.add(file.getFileNameWithoutExtension());
    names.sort(true);
    return names;
}

juce::String presetNameProblem(const juce::String& name)
{
    // The checks run in order (blank, then device names, then forbidden characters), and an empty
    // result means the name is accepted.
    if (name.trim().isEmpty())
        return "Please type a name for the preset.";
    if (isWindowsDeviceName(name))
        return "CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 name devices on Windows, not files.";
    if (!isValidPresetName(name))
        return "A preset name cannot be . or .. nor hold / \\ : * ? \" < > | or control characters.";
    return {};
}

juce::PopupMenu createPresetMenu(const juce::StringArray& names)
{
    juce::PopupMenu menu;
    menu.addItem(saveItem, "Save Preset");
    menu.addItem(deleteItem, "Delete Preset");
    menu.addSeparator();
    for (int i = 0; i < names.size(); ++i)
        menu.addItem(firstPresetItem + i, names[i]);
    return menu;
}

std::function<void(int)> makePresetMenuCallback(TesselAudioProcessor& processor, juce::Component& owner,
                                                juce::StringArray names,
                                                std::function<void()> onPresetChanged,
                                                std::function<void()> onSaveRequested)
{
    juce::Component::SafePointer<juce::Component> guard(&owner);
    // names is captured by value, so an identifier still maps to the list the menu showed, even if
    // the folder changed before the answer.
    return [guard, &processor, names, onPresetChanged, onSaveRequested](int itemId)
    {
        // The processor outlives its window, so while the window exists the processor does too.
        if (guard != nullptr)
            handlePresetMenuResult(itemId, processor, names, onPresetChanged, onSaveRequested);
    };
}

void showPresetMenu(TesselAudioProcessor& processor, juce::LookAndFeel* lookAndFeel, juce::Component& owner,
                    std::function<void()> onPresetChanged, std::function<void()> onSaveRequested)
{
    const auto names = getPresetNames();
    auto menu = createPresetMenu(names);
    menu.setLookAndFeel(lookAndFeel);
    menu.showMenuAsync(juce::PopupMenu::Options(),
                       makePresetMenuCallback(processor, owner, names, std::move(onPresetChanged),
                                              std::move(onSaveRequested)));
}

void handlePresetMenuResult(int itemId, TesselAudioProcessor& processor, const juce::StringArray& names,
                            const std::function<void()>& onPresetChanged,
                            const std::function<void()>& onSaveRequested)
{
    if (itemId == 0)
        return;
    if (itemId == saveItem)
    {
        if (onSaveRequested)
            onSaveRequested();
        return;
    }
    if (itemId == deleteItem)
    {
        // The current name may come from a host's state block; one that could leave the folder deletes
        // nothing.
        const auto current = processor.getProgramName(0);
        const auto file = presetFileFor(current);
        if (isValidPresetName(current) && file.existsAsFile())
        {
            file.deleteFile();
            // Loads the first remaining name in sorted order.
            processor.loadPreset(getPresetNames()[0]);
        }
        // Called even when nothing was deleted.
        if (onPresetChanged)
            onPresetChanged();
        return;
    }
    // Identifiers 3 to 9999 are unused and do nothing.
    if (itemId < firstPresetItem)
        return;
    processor.loadPreset(names[itemId - firstPresetItem]);
    if (onPresetChanged)
        onPresetChanged();
}

void TesselAudioProcessorEditor::showSavePresetDialog()
{
    // Clears a refusal left over from an earlier attempt.
    saveDialogMessage.setText({}, juce::dontSendNotification);
    saveDialog.show("Save Preset", {"Save", "Cancel"},
                    [this](std::string text, int buttonIndex)
                    { savePresetToFile(std::move(text), buttonIndex); });
    overlay.setContent(saveDialog);
    overlay.setVisible(true);
}

void TesselAudioProcessorEditor::savePresetToFile(std::string text, int buttonIndex)
{
    // Button 0 is "Save"; any other button, such as Cancel, goes straight to closing the dialog.
    if (buttonIndex == saveButton)
    {
        const auto name = juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
        const auto problem = presetNameProblem(name);
        if (problem.isNotEmpty())
        {
            // Nothing is written and the name stays; the dialog stays open, with the focus back in its field,
            // so that the name can be corrected.
            saveDialogMessage.setText(problem, juce::dontSendNotification);
            saveDialog.focusTextField();
            return;
        }

        // The name comes first, so that the state block carries it.
        audioProcessor.changeProgramName(0, name);
        juce::MemoryBlock state;
        audioProcessor.getStateInformation(state);
        // The file holds the XML text alone: without the block's 8-byte head and its final zero byte. It is
        // replaced whole or not at all, so a failed write never leaves a cut-off preset.
        if (state.getSize() > 9)
        {
            presetsFolder().createDirectory();
            writeFileAtomically(
                presetFileFor(name),
                juce::MemoryBlock(static_cast<const char*>(state.getData()) + 8, state.getSize() - 9));
        }
        // Runs whether or not a file was written, since the program name has changed either way.
        refreshPresetLabel();
    }
    // Reached after a successful save or any other button, so the message is cleared and the
    // overlay hidden.
    saveDialogMessage.setText({}, juce::dontSendNotification);
    overlay.setVisible(false);
}

void TesselAudioProcessorEditor::loadNextPreset()
{
    const auto names = getPresetNames();
    const int i = names.indexOf(audioProcessor.getProgramName(0));
    // A name not in the list starts from the first, and the last wraps to the first: with three
    // names, index 2 goes to 0.
    const int next = (i < 0 || i == names.size() - 1) ? 0 : i + 1;
    audioProcessor.loadPreset(names[next]);
}

void TesselAudioProcessorEditor::loadPreviousPreset()
{
    const auto names = getPresetNames();
    const int i = names.indexOf(audioProcessor.getProgramName(0));
    // The first wraps to the last: with three names, index 0 goes to 2. A name not in the list
    // goes to the first.
    const int previous = i < 0 ? 0 : (i == 0 ? names.size() - 1 : i - 1);
    audioProcessor.loadPreset(names[previous]);
}
