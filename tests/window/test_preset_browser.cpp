/*
 * Tests the preset browser: how preset files are listed, how the arrows step through them, the
 * menu's item IDs and what each one does, deleting, saving with its name checks, and what happens
 * once the window has closed. Each test writes files into the fixture's presets folder. It then
 * drives the editor or the free menu functions, and checks the result through expectCurrent, which
 * reads both the processor's program name and the editor's label. The presets folder, processor
 * and editor belong to the WindowTest fixture, so each test starts from that fixture's state.
 */
#include "WindowTestSupport.h"

#include "editor/PresetBrowser.h"
#include "processor/DataFolders.h"

namespace
{
// Lists only the direct children of the folder, files and folders alike, and sorts them with case
// kept, so the joined string compares the same whatever order the file system returns.
juce::StringArray filesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        names.add(f.getFileName());
    names.sort(false);
    return names;
}

// Hall, Plate and Room, each with its own Dry value so that a load can be told apart.
void writeThreePresets()
{
    // Hall, Plate, Room is also the list order, which the wrap-around cases in the arrow test rely
    // on.
    writePresetFile("Hall.xml", "Hall", 0.1f);
    writePresetFile("Plate.xml", "Plate", 0.2f);
    writePresetFile("Room.xml", "Room", 0.3f);
}
} // namespace

class PresetBrowserTest : public WindowTest
{
protected:
    // The label shows the name in upper case, so a step that updates only the processor or only
    // the label fails one of the two checks.
    void expectCurrent(const juce::String& name)
    {
        EXPECT_EQ(processor->getProgramName(0), name);
        EXPECT_EQ(editor().presetNameLabel.getText(), name.toUpperCase());
    }
};

TEST_F(PresetBrowserTest, ListHoldsEveryFileDirectlyInTheFolderSortedWithoutCase)
{
    // The names mix case, a second extension of room, a name that is only an extension, a dotted
    // hidden name and a file with no extension.
    for (auto name : {"room.xml", "Hall.xml", "ambient.xml", "Notes", ".xml", "room.txt", ".hidden.xml"})
        presetsDir().getChildFile(name).replaceWithText("x");
    presetsDir().getChildFile("Sub").createDirectory();
    presetsDir().getChildFile("Sub/Inner.xml").replaceWithText("x");

    // Each direct file is listed by its name without extension, whatever that extension is, so
    // room.xml and room.txt both give room. Sub and Sub/Inner.xml are left out, and the order
    // ignores case, so ambient comes before Hall.
    const auto names = getPresetNames();
    EXPECT_EQ(names.joinIntoString("|"), ".hidden|.xml|ambient|Hall|Notes|room|room");

    juce::StringArray shown;
    std::vector<int> ids;
    const auto menu = createPresetMenu(names);
    // The separator carries no ID, so it is counted in shown but skipped in ids.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        if (it.getItem().isSeparator)
        {
            shown.add("---");
            continue;
        }
        shown.add(it.getItem().text);
        ids.push_back(it.getItem().itemID);
        EXPECT_TRUE(it.getItem().isEnabled);
        EXPECT_FALSE(it.getItem().isTicked);
    }
    EXPECT_EQ(shown.joinIntoString("|"),
              "Save Preset|Delete Preset|---|.hidden|.xml|ambient|Hall|Notes|room|room");
    // Save is 1 and Delete is 2, and each preset is 10000 plus its index in names: 10003 is Notes.
    // No item is ticked, even though a name could match the current preset.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 10000, 10001, 10002, 10003, 10004, 10005, 10006}));
}

TEST_F(PresetBrowserTest, ArrowsStepThroughTheListAndWrap)
{
    writeThreePresets();
    struct Case
    {
        const char* current;
        const char* next;
        const char* previous;
    };
    // A name that is not in the list, including room, which differs from Room only in case, sends
    // both arrows to the first entry, Hall.
    for (const auto& c :
         {Case{"Room", "Hall", "Plate"}, Case{"Hall", "Plate", "Room"}, Case{"Plate", "Room", "Hall"},
          Case{"-----", "Hall", "Hall"}, Case{"room", "Hall", "Hall"}})
    {
        SCOPED_TRACE(c.current);
        // The name is reset before each step because the step itself has just changed it.
        processor->changeProgramName(0, c.current);
        editor().nextPresetButton.triggerClick();
        pumpMessages(5); // a button's click is delivered asynchronously
        expectCurrent(c.next);
        processor->changeProgramName(0, c.current);
        editor().loadPreviousPreset();
        expectCurrent(c.previous);
    }
    // The last load came from "room" stepping back to Hall, so Dry equal to 0.1 shows that the
    // file's values were applied, not just its name.
    EXPECT_NEAR(processor->getParameterValue(0), 0.1f, 1e-4f); // Hall's Dry
}

TEST_F(PresetBrowserTest, ArrowsWithOneNoneOrDuplicatePresets)
{
    // No presets: nothing loads.
    processor->changeProgramName(0, "Keep");
    editor().loadNextPreset();
    editor().loadPreviousPreset();
    expectCurrent("Keep");

    // One preset: both arrows reload it.
    writePresetFile("Only.xml", "Only", 0.4f);
    editor().loadNextPreset();
    expectCurrent("Only");
    // Dry is moved away from 0.4 so the next check can show that stepping onto the current preset
    // reads its file again.
    setParameter(*processor, 0, 0.9f);
    editor().loadPreviousPreset();
    EXPECT_NEAR(processor->getParameterValue(0), 0.4f, 1e-4f);

    // Room.xml and Room.txt: Room is listed twice, next stays on Room, previous goes before it.
    writePresetFile("Alpha.xml", "Alpha", 0.1f);
    writePresetFile("Room.xml", "Room", 0.3f);
    presetsDir().getChildFile("Room.txt").replaceWithText("not a preset");
    presetsDir().getChildFile("Only.xml").deleteFile();
    // The list is now Alpha, Room, Room. Next from the first Room lands on the duplicate entry,
    // which loads Room again, and previous goes back to Alpha.
    processor->changeProgramName(0, "Room");
    editor().loadNextPreset();
    expectCurrent("Room");
    editor().loadPreviousPreset();
    expectCurrent("Alpha");

    // A file whose stored name differs from its file name: the stored name shows, the next step starts over.
    writePresetFile("Zeta.xml", "Renamed", 0.6f);
    processor->changeProgramName(0, "Alpha");
    editor().loadPreviousPreset();
    expectCurrent("Renamed");
    editor().loadNextPreset();
    expectCurrent("Alpha");
}

TEST_F(PresetBrowserTest, MenuResultsLoadSaveOrDoNothing)
{
    writeThreePresets();
    const auto names = getPresetNames();
    int changed = 0, saveRequests = 0;
    // Each ID is resolved against names as captured here, not against the folder as it is when the
    // result arrives.
    auto run = [&](int id)
    {
        handlePresetMenuResult(
            id, *processor, names, [&] { ++changed; }, [&] { ++saveRequests; });
    };

    // 0, 3, 9999 and -5 fall outside both the two command IDs and the preset range, so neither
    // callback runs and the starting name stays.
    run(0);
    run(3);
    run(9999);
    run(-5);
    EXPECT_EQ(changed + saveRequests, 0);
    expectCurrent("-----");

    // Save only asks for the dialog through its callback; it loads nothing and does not count as a
    // change.
    run(1);
    EXPECT_EQ(saveRequests, 1);
    EXPECT_EQ(changed, 0);

    // 10001 - 10000 = 1, and names[1] is Plate.
    run(10001);
    expectCurrent("Plate");
    EXPECT_EQ(changed, 1);

    // The list as shown: a file removed after the menu opened loads nothing, and past the end is nothing.
    presetsDir().getChildFile("Room.xml").deleteFile();
    run(10002);
    run(10003);
    expectCurrent("Plate");
    EXPECT_EQ(changed, 3);
}

TEST_F(PresetBrowserTest, DeleteRemovesTheCurrentPresetAndLoadsTheFirst)
{
    writeThreePresets();
    int changed = 0;
    // Delete is ID 2. It takes a fresh list each time and no save callback.
    auto deleteCurrent = [&]
    { handlePresetMenuResult(2, *processor, getPresetNames(), [&] { ++changed; }, {}); };

    processor->changeProgramName(0, "Plate");
    // Deleting Plate leaves Hall and Room, and the first of these, Hall, is loaded.
    deleteCurrent();
    EXPECT_EQ(filesIn(presetsDir()).joinIntoString("|"), "Hall.xml|Room.xml");
    expectCurrent("Hall");

    // No file of the current name: nothing is deleted or loaded, the label is still refreshed.
    processor->changeProgramName(0, "Gone");
    deleteCurrent();
    EXPECT_EQ(filesIn(presetsDir()).size(), 2);
    expectCurrent("Gone");

    // The only preset: it goes, nothing loads and its name stays.
    presetsDir().getChildFile("Room.xml").deleteFile();
    processor->changeProgramName(0, "Hall");
    deleteCurrent();
    EXPECT_TRUE(filesIn(presetsDir()).isEmpty());
    expectCurrent("Hall");
    // Each of the three deletes ran the change callback once, including the one that deleted
    // nothing.
    EXPECT_EQ(changed, 3);
}

TEST_F(PresetBrowserTest, DeleteNeverLeavesThePresetsFolder)
{
    // Outside.xml sits in the parent folder, which is where ../Outside and ..\Outside would lead
    // if the name were joined to the path unchecked.
    const auto outside = presetsDir().getParentDirectory().getChildFile("Outside.xml");
    ASSERT_TRUE(outside.replaceWithText("keep me"));
    // Nor does it follow a Windows device name, even where a file of that name exists.
    const auto device = presetsDir().getChildFile("Nul.backup.xml");
    ASSERT_TRUE(presetsDir().createDirectory());
    ASSERT_TRUE(device.replaceWithText("keep me"));
    for (auto name : {"../Outside", "..\\Outside", "/tmp/x", "..", "Nul.backup"})
    {
        SCOPED_TRACE(name);
        // The name is set straight on the processor's field, so each unsafe name reaches the
        // delete step as it stands.
        processor->presetName = name;
        handlePresetMenuResult(2, *processor, {}, {}, {});
        EXPECT_TRUE(outside.existsAsFile());
        EXPECT_TRUE(device.existsAsFile());
    }
    outside.deleteFile();
}

TEST_F(PresetBrowserTest, SaveWritesTheStateUnderTheTypedName)
{
    auto& e = editor();
    // The save dialog is placed in the overlay and the about box is not, so the overlay shows only
    // the dialog.
    e.showSavePresetDialog();
    EXPECT_TRUE(e.overlay.isVisible());
    EXPECT_EQ(e.saveDialog.getParentComponent(), &e.overlay);
    EXPECT_EQ(e.aboutBox.getParentComponent(), nullptr);

    setParameter(*processor, 0, 0.7f);
    // The second argument is the dialog's result: 0 saves, and 1 (below) cancels.
    e.savePresetToFile("My Space", 0);
    EXPECT_FALSE(e.overlay.isVisible());
    expectCurrent("My Space");
    const auto file = presetsDir().getChildFile("My Space.xml");
    ASSERT_TRUE(file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml"));
    EXPECT_TRUE(text.contains("<PresetName>My Space</PresetName>"));
    // The file must not end in a zero byte.
    EXPECT_NE(text.getLastCharacter(), 0);
    EXPECT_EQ(getPresetNames().joinIntoString("|"), "My Space");

    // Saving under an existing name replaces the file; nothing else is left in the folder.
    setParameter(*processor, 0, 0.2f);
    e.showSavePresetDialog();
    e.savePresetToFile("My Space", 0);
    setParameter(*processor, 0, 0.9f);
    // Loading after Dry was moved to 0.9 brings back 0.2, which shows the second save replaced the
    // file.
    processor->loadPreset("My Space");
    EXPECT_NEAR(processor->getParameterValue(0), 0.2f, 1e-4f);
    EXPECT_EQ(filesIn(presetsDir()).joinIntoString("|"), "My Space.xml");

    // Cancel writes nothing and keeps the name.
    e.showSavePresetDialog();
    e.savePresetToFile("Other", 1);
    EXPECT_FALSE(e.overlay.isVisible());
    expectCurrent("My Space");
    EXPECT_EQ(filesIn(presetsDir()).size(), 1);
}

TEST_F(PresetBrowserTest, RefusedNamesWriteNothingAndKeepTheDialogOpen)
{
    auto& e = editor();
    processor->changeProgramName(0, "Before");
    // A snapshot of the parent folder catches any name that would write outside the presets
    // folder.
    const auto everythingBefore = filesIn(presetsDir().getParentDirectory());
    // The names cover blanks, dot names, path separators, characters Windows reserves, a line
    // break, and device names in various cases, with an extension or with a trailing space.
    for (const char* name :
         {"", "   ", "\t", ".", "..", "a/b", "../Outside", "x\\y", "a:b", "what?", "bad\nline", "star*",
          "pipe|", "<tag>", "\"quoted\"", "con", "Nul.backup", "LPT1 ", "com9"})
    {
        // The line break is escaped so the trace stays on one line.
        SCOPED_TRACE(juce::String(name).replace("\n", "\\n"));
        e.showSavePresetDialog();
        e.savePresetToFile(name, 0);
        EXPECT_TRUE(e.overlay.isVisible());
        EXPECT_TRUE(e.saveDialogMessage.getText().isNotEmpty());
        EXPECT_TRUE(e.saveDialogMessage.isVisible() &&
                    e.saveDialogMessage.getParentComponent() == &e.saveDialog);
        expectCurrent("Before");
        EXPECT_TRUE(filesIn(presetsDir()).isEmpty());
        EXPECT_EQ(filesIn(presetsDir().getParentDirectory()), everythingBefore);
    }
    // After a refusal the same dialog can still cancel, and a fresh dialog starts without the message.
    e.savePresetToFile("ignored", 1);
    EXPECT_FALSE(e.overlay.isVisible());
    e.showSavePresetDialog();
    EXPECT_TRUE(e.saveDialogMessage.getText().isEmpty());
    // Leading and trailing spaces are kept in both the name and the file name, whereas names made
    // only of blanks were refused above.
    e.savePresetToFile(" Spaced name ", 0);
    expectCurrent(" Spaced name ");
    EXPECT_TRUE(presetsDir().getChildFile(" Spaced name .xml").existsAsFile());
}

TEST_F(PresetBrowserTest, RefusedNameGivesTheFocusBackToTheFieldWithItsText)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (run under xvfb-run)";
    auto& e = editor();
    // The editor must be on the desktop before any of its children can take keyboard focus.
    e.addToDesktop(0);
    e.setVisible(true);
    e.showSavePresetDialog();

    juce::TextEditor* field = nullptr;
    juce::TextButton* save = nullptr;
    // The field and the Save button are found by type, and by button text, among the dialog's
    // children.
    for (auto* child : e.saveDialog.getChildren())
    {
        if (auto* f = dynamic_cast<juce::TextEditor*>(child))
            field = f;
        if (auto* b = dynamic_cast<juce::TextButton*>(child); b != nullptr && b->getButtonText() == "Save")
            save = b;
    }
    ASSERT_NE(field, nullptr);
    ASSERT_NE(save, nullptr);

    // As after a click on Save: the button holds the focus when the name is refused.
    for (const char* name : {"a:b", "con"})
    {
        SCOPED_TRACE(name);
        field->setText(name, false);
        save->grabKeyboardFocus();
        if (!save->hasKeyboardFocus(false))
            GTEST_SKIP() << "the display gives no keyboard focus";
        // onClick runs at once, unlike triggerClick, whose click arrives asynchronously, so the
        // focus can be checked straight after.
        save->onClick();
        EXPECT_TRUE(e.overlay.isVisible());
        // After a refusal the focus goes back to the field with the refused text left in it for
        // correction.
        EXPECT_TRUE(field->hasKeyboardFocus(false));
        EXPECT_EQ(field->getText(), name);
    }
    e.removeFromDesktop();
}

TEST_F(PresetBrowserTest, MenuResultAfterTheWindowClosedDoesNothing)
{
    writeThreePresets();
    processor->changeProgramName(0, "Plate");
    int changed = 0;
    auto callback = makePresetMenuCallback(
        *processor, editor(), getPresetNames(), [&] { ++changed; }, [&] { ++changed; });
    // The callback was built while the editor was open. After closing, save (1), delete (2) and a
    // preset load (10000) all do nothing: no callback runs, Plate.xml stays and the name is kept.
    closeEditor();
    for (int id : {1, 2, 10000})
        callback(id);
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(presetsDir().getChildFile("Plate.xml").existsAsFile());
    EXPECT_EQ(processor->getProgramName(0), "Plate");
}

TEST_F(PresetBrowserTest, ClosingTheWindowWhileThePresetMenuIsOpenIsSafe)
{
    writeThreePresets();
    // A mouse-down on the name label opens the preset menu, which stays open after the editor is
    // closed.
    editor().mouseDown(mouseEventAt(editor().presetNameLabel, {10, 10}));
    closeEditor();
    // True means a menu was still active and has now been dismissed. Pumping messages then
    // delivers its result with the editor gone, and all three files must survive.
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    pumpMessages(50);
    EXPECT_EQ(filesIn(presetsDir()).size(), 3);
}
