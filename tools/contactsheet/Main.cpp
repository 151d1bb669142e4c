// Draws every editor control in its states (idle, hover, on/off, positions 0, 0.5 and 1) together with the
// save dialog and the about box, each on the part of the background picture it sits on, and writes a PNG.

#include <functional>
#include <iostream>

#include <BinaryData.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "AboutDialog.h"
#include "UiTestSupport.h"
#include "controls/CustomLookAndFeel.h"
#include "controls/EmbeddedFonts.h"
#include "controls/InputDialog.h"
#include "controls/LabelButton.h"
#include "controls/ModalOverlay.h"
#include "controls/RotaryKnobTb.h"
#include "controls/RoundToggleButton.h"
#include "controls/SpinToggleButton.h"
#include "controls/Spinner.h"
#include "controls/ThemeColours.h"
#include "controls/TriangleButton.h"

namespace
{
// The editor's surface: the flat fill and the background picture over it.
class Surface : public juce::Component
{
public:
    // The size matches the editor. fillDestination scales the picture to cover the whole component
    // whatever the image's own size.
    explicit Surface(const juce::Image& image) : background(image) { setSize(1062, 897); }

    void paint(juce::Graphics& g) override
    {
        // This flat fill shows wherever the picture is transparent or leaves the bounds uncovered.
        g.fillAll(juce::Colour(115, 169, 153));
        g.drawImage(background, getLocalBounds().toFloat(), juce::RectanglePlacement::fillDestination);
    }

private:
    juce::Image background;
};

// Owns one RGB image and a Graphics that draws into it. g must stay declared after image, because
// members are built in declaration order and g is initialised from image.
class Sheet
{
public:
    Sheet(int width, int height) : image(juce::Image::RGB, width, height, true), g(image)
    {
        // Every cell, heading and caption is drawn over this dark fill.
        g.fillAll(juce::Colour(30, 36, 40));
    }

    void heading(int y, const juce::String& text)
    {
        g.setColour(juce::Colours::white.withAlpha(0.85f));
        g.setFont(EmbeddedFonts::light(26.0f));
        // Each heading is a 32 px band starting at y, with a 24 px margin on both sides.
        g.drawText(text, 24, y, image.getWidth() - 48, 32, juce::Justification::centredLeft);
    }

    // Draws the component at (x, y), scaled, over the given backdrop, with a caption below.
    void cell(int x, int y, float scale, juce::Component& component, const juce::String& caption,
              const std::function<void(juce::Graphics&, juce::Rectangle<int>)>& backdrop)
    {
        // This is the scaled footprint of the component, rounded outwards to whole pixels. For
        // example, a 95 x 85 knob at (24, 96) with scale 2 gives the area (24, 96, 190, 170).
        const auto area = juce::Rectangle<float>(static_cast<float>(x), static_cast<float>(y),
                                                 static_cast<float>(component.getWidth()) * scale,
                                                 static_cast<float>(component.getHeight()) * scale)
                              .getSmallestIntegerContainer();
        {
            // The clip, colour and transform set inside this block are undone before the caption
            // is drawn, so the caption is neither clipped nor scaled.
            juce::Graphics::ScopedSaveState state(g);
            g.reduceClipRegion(area);
            g.setColour(juce::Colours::black); // images are drawn at the current colour's opacity
            // The backdrop is drawn before the transform is added, so it works in sheet
            // coordinates and receives the cell's area in those coordinates.
            backdrop(g, area);
            // The scale is applied first and the translation second, so the component's origin
            // lands exactly on (x, y) and its content is enlarged around that corner.
            g.addTransform(
                juce::AffineTransform::scale(scale).translated(static_cast<float>(x), static_cast<float>(y)));
            component.paintEntireComponent(g, true);
        }
        g.setColour(juce::Colours::white.withAlpha(0.6f));
        g.setFont(EmbeddedFonts::regular(14.0f));
        // The caption sits 4 px under the cell in an 18 px line, widened by 10 px on each side so
        // that short cells still fit their text.
        g.drawText(caption, area.getX() - 10, area.getBottom() + 4, area.getWidth() + 20, 18,
                   juce::Justification::centred);
    }

    juce::Image image;
    juce::Graphics g;
};
} // namespace

int main(int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile(
        argc > 1 ? juce::String(argv[1]) : juce::String("contact-sheet.png"));

    CustomLookAndFeel lookAndFeel;
    const auto background = juce::ImageFileFormat::loadFrom(BinaryData::bg100_png, BinaryData::bg100_pngSize);

    // The part of the background picture that lies under a control placed at (left, top) in the editor.
    auto pictureAt = [&background](int left, int top, float scale)
    {
        // Shifting by (-left, -top) brings the control's editor position to the origin; the
        // picture is then scaled like the cell and moved to the cell's corner. For the knob at
        // (144, 393) with scale 2, picture pixel (144, 393) lands on the cell corner. The
        // background is captured by reference, so it must outlive these lambdas, which it does as
        // a local of main.
        return [&background, left, top, scale](juce::Graphics& g, juce::Rectangle<int> area)
        {
            g.drawImageTransformed(
                background,
                juce::AffineTransform::translation(static_cast<float>(-left), static_cast<float>(-top))
                    .scaled(scale)
                    .translated(static_cast<float>(area.getX()), static_cast<float>(area.getY())));
        };
    };
    auto flat = [](juce::Colour colour)
    {
        return [colour](juce::Graphics& g, juce::Rectangle<int> area)
        {
            g.setColour(colour);
            g.fillRect(area);
        };
    };

    // The height leaves room for the last row: the surfaces at y = 840 are about 539 px tall at
    // scale 0.6.
    Sheet sheet(1400, 1410);
    sheet.heading(16, "Valdrith editor controls");

    // Knobs: positions 0, 0.5 and 1, idle then hovered.
    sheet.heading(56, "RotaryKnobTb 95 x 85 (x2): p = 0, 0.5, 1; idle and hover");
    // i % 3 gives p = 0, 0.5, 1 twice over, and the second three are hovered. The cells are 225 px
    // apart, so the last one ends at 1149 + 190 = 1339, inside the 1400 px sheet.
    for (int i = 0; i < 6; ++i)
    {
        RotaryKnobTb knob;
        knob.setLookAndFeel(&lookAndFeel);
        knob.setSize(95, 85);
        const double p = 0.5 * (i % 3);
        knob.setValue(p, juce::dontSendNotification);
        if (i >= 3)
            knob.mouseEnter(mouseEventFor(knob));
        sheet.cell(24 + i * 225, 96, 2.0f, knob, "p = " + juce::String(p, 1) + (i >= 3 ? ", hover" : ""),
                   pictureAt(144, 393, 2.0f));
        // Each control is detached from the shared look-and-feel before it goes out of scope.
        knob.setLookAndFeel(nullptr);
    }

    // Spinners and the spin toggle.
    sheet.heading(300, "Spinner and SpinToggleButton 135 x 45 (x1.5)");
    struct SpinnerCell
    {
        juce::String (*text)(double);
        double value;
        bool hover;
        const char* caption;
        int left;
    };
    // left is the control's x in the editor; every spinner sits at top 240, the position the
    // backdrop is cut from.
    const SpinnerCell spinnerCells[] = {
        {stagesText, 0.0, false, "Stages, p = 0", 62},
        {shimmerModeText, 0.5, false, "Shimmer, p = 0.5", 255},
        {saturateModeText, 1.0, false, "Saturate, p = 1", 865},
        {shimmerModeText, 0.75, true, "Shimmer, p = 0.75, hover", 255},
    };
    // x runs on through the spinner loop and the toggle loop, so the six cells share one row at a
    // pitch of 228 px. The last ends at 24 + 5 * 228 + 203 = 1367.
    int x = 24;
    for (const auto& c : spinnerCells)
    {
        Spinner spinner;
        spinner.setLookAndFeel(&lookAndFeel);
        spinner.setSize(135, 45);
        spinner.valueTextFunction = c.text;
        spinner.setValue(c.value, juce::dontSendNotification);
        if (c.hover)
            spinner.mouseEnter(mouseEventFor(spinner));
        sheet.cell(x, 340, 1.5f, spinner, c.caption, pictureAt(c.left, 240, 1.5f));
        spinner.setLookAndFeel(nullptr);
        x += 228;
    }
    for (int i = 0; i < 2; ++i)
    {
        SpinToggleButton toggle;
        toggle.setLookAndFeel(&lookAndFeel);
        toggle.setSize(135, 45);
        toggle.offText = "OFF";
        toggle.onText = "ON";
        // Only the second toggle is switched on, and it is also the hovered one.
        toggle.setToggleState(i == 1, juce::dontSendNotification);
        if (i == 1)
            toggle.mouseEnter(mouseEventFor(toggle));
        sheet.cell(x, 340, 1.5f, toggle, i == 1 ? "Stereo on, hover" : "Stereo off",
                   pictureAt(672, 240, 1.5f));
        toggle.setLookAndFeel(nullptr);
        x += 228;
    }

    // Round toggle, arrows, link and text buttons.
    sheet.heading(460, "RoundToggleButton 90 x 90 (x1.5), TriangleButton 18 x 20 (x3), text buttons");
    // The four freeze cells give off, off with hover, on, and on with hover. x then continues into
    // the arrow and text-button cells on the same row.
    x = 24;
    for (int i = 0; i < 4; ++i)
    {
        RoundToggleButton freeze;
        freeze.setLookAndFeel(&lookAndFeel);
        freeze.setSize(90, 90);
        freeze.setToggleState(i >= 2, juce::dontSendNotification);
        if (i % 2 == 1)
            freeze.mouseEnter(mouseEventFor(freeze));
        sheet.cell(x, 500, 1.5f, freeze, juce::String(i >= 2 ? "on" : "off") + (i % 2 == 1 ? ", hover" : ""),
                   pictureAt(486, 220, 1.5f));
        freeze.setLookAndFeel(nullptr);
        x += 150;
    }
    for (int i = 0; i < 4; ++i)
    {
        TriangleButton arrow;
        arrow.setLookAndFeel(&lookAndFeel);
        arrow.setSize(18, 20);
        // The first two arrows point left and use the picture at x = 30; the last two point right
        // and use x = 60.
        arrow.pointsLeft = i < 2;
        if (i % 2 == 1)
            arrow.setState(juce::Button::buttonOver);
        sheet.cell(x, 530, 3.0f, arrow, i % 2 == 1 ? "over" : "idle", pictureAt(i < 2 ? 30 : 60, 824, 3.0f));
        arrow.setLookAndFeel(nullptr);
        x += 70;
    }
    const char* buttonStates[] = {"idle", "hover", "down", "disabled"};
    for (int i = 0; i < 4; ++i)
    {
        juce::TextButton button("Save");
        button.setLookAndFeel(&lookAndFeel);
        button.setSize(100, 25);
        if (i == 1)
            button.setState(juce::Button::buttonOver);
        if (i == 2)
            button.setState(juce::Button::buttonDown);
        // Disabled is shown through setEnabled, not through a button state.
        if (i == 3)
            button.setEnabled(false);
        sheet.cell(x, 560, 1.0f, button, buttonStates[i], flat(ThemeColours::panelGrey));
        button.setLookAndFeel(nullptr);
        x += 120;
    }

    sheet.heading(680, "LabelButton (about box link): idle and hover");
    for (int i = 0; i < 2; ++i)
    {
        LabelButton link;
        link.setLookAndFeel(&lookAndFeel);
        link.setColour(juce::Label::textColourId, juce::Colours::white);
        link.setButtonText(AboutDialog::websiteAddress);
        link.setSize(215, 24);
        if (i == 1)
            link.mouseEnter(mouseEventFor(link));
        sheet.cell(24 + i * 340, 720, 1.5f, link, i == 1 ? "hover" : "idle",
                   flat(juce::Colour::fromFloatRGBA(0.1f, 0.1f, 0.1f, 1.0f)));
        link.setLookAndFeel(nullptr);
    }

    // The overlay over the editor's surface with the save dialog, then with the about box (x0.6).
    sheet.heading(800, "ModalOverlay with InputDialog (typed text, Cancel hovered) and AboutDialog (x0.6)");
    // Each pass builds a fresh surface, overlay and both dialogs, so nothing from the save-dialog
    // pass carries into the about-box pass.
    for (int i = 0; i < 2; ++i)
    {
        Surface surface(background);
        surface.setLookAndFeel(&lookAndFeel);
        ModalOverlay overlay;
        InputDialog dialog;
        AboutDialog about;
        about.setBounds(0, 0, 550, 180);
        surface.addAndMakeVisible(overlay);
        overlay.setBounds(surface.getLocalBounds());
        // (531, 448) is about the centre of the 1062 x 897 surface, so the overlay's content is
        // enlarged by 1.5 around the middle of the editor.
        overlay.setTransform(juce::AffineTransform::scale(1.5f, 1.5f, 531.0f, 448.0f));
        if (i == 0)
        {
            dialog.show("Save Preset", {"Save", "Cancel"}, [](std::string, int) {});
            overlay.setContent(dialog);
            // Typed once the dialog sits in the editor, so the text takes the editor's colours.
            for (auto* child : dialog.getChildren())
            {
                if (auto* field = dynamic_cast<juce::TextEditor*>(child))
                    field->setText("Cathedral Shimmer");
                if (auto* button = dynamic_cast<juce::TextButton*>(child);
                    button != nullptr && button->getButtonText() == "Cancel")
                    button->setState(juce::Button::buttonOver);
            }
        }
        else
        {
            overlay.setContent(about);
        }
        // At 0.6 each surface fills about 638 x 539 px. With the cells 680 px apart, the second
        // ends near 1342.
        sheet.cell(24 + i * 680, 840, 0.6f, surface, i == 0 ? "save dialog" : "about box",
                   flat(juce::Colours::black));
        surface.setLookAndFeel(nullptr);
    }

    // Deleting first matters because FileOutputStream continues at the end of an existing file
    // instead of replacing it.
    output.deleteFile();
    juce::FileOutputStream stream(output);
    if (!stream.openedOk() || !juce::PNGImageFormat().writeImageToStream(sheet.image, stream))
    {
        std::cerr << "could not write " << output.getFullPathName() << "\n";
        return 1;
    }
    // On success the full output path is printed, so a caller can find the file.
    std::cout << output.getFullPathName() << "\n";
    return 0;
}
