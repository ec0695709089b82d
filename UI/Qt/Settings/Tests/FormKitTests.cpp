// The grouped-form kit: notes that wrap at every width and are never cut off, footers 4 points
// apart, rows and dividers, the switch, the pickers and the disclosure group.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include "UI/Qt/Dropdown/DropdownAppearance.h"

#include "UI/Qt/Settings/DisclosureGroup.h"
#include "UI/Qt/Settings/FormLink.h"
#include "UI/Qt/Settings/FormMenuButton.h"
#include "UI/Qt/Settings/FormPlainButton.h"
#include "UI/Qt/Settings/FormRow.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormSwitch.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/FormTextField.h"
#include "UI/Qt/Settings/MenuPicker.h"
#include "UI/Qt/Settings/SegmentedPicker.h"
#include "UI/Qt/Settings/SettingsForm.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {
namespace form_kit_tests {

const std::string longNote =
    "Your public IP is your address as the internet sees it; this computer doesn\u2019t know it on its own. "
    "To show "
    "it, Varnel makes a small request to Cloudflare (or to OpenDNS, if Cloudflare doesn\u2019t answer) when "
    "you "
    "open the Network dropdown and when you change networks while it\u2019s open. Nothing else is sent.";

// Each width builds a fresh form, so layout left over from a narrower run cannot carry into a
// wider one. The long note is placed twice: once inside the section and once as the first footer
// line, so both placements are checked at every width.
TEST(FormKit, NotesWrapAtEveryWidthAndAreNeverCutOff) {
    // The widths run from narrow to wide. Even at 720 the long note must still take more than one
    // line.
    for (const int width : {260, 420, 720}) {
        SettingsForm form("Network");
        auto* section = form.add(new FormSection(std::string("Dropdown")));
        section->add(new FormRow("Show public IP", new FormSwitch));
        FormText* inside = section->add(makeFormNote(longNote));
        section->setFooter({longNote, "Reading processes uses some CPU while the dropdown is open."});
        // The height of 2000 leaves so much vertical room that only the width can make the notes
        // wrap.
        form.resize(width, 2000);
        form.show();
        // Processing events lets show() and the resize run their pending layout, so the geometries
        // read below are real rather than defaults.
        QApplication::processEvents();

        const std::vector<FormText*> notes = section->footerNotes();
        ASSERT_EQ(notes.size(), 2u);
        for (FormText* note : {inside, notes[0], notes[1]}) {
            // Lines are asked for at the widget's own current width, the same width its layout
            // gave it.
            const std::size_t lines = note->lines(note->width()).size();
            // The cast to int truncates textHeight. The one-pixel slack covers that truncation,
            // and any shorter widget would clip the last line.
            EXPECT_GE(note->height(), static_cast<int>(note->textHeight(note->width())) - 1) << width;
            // Only the long note is required to wrap; the short CPU note may fit on one line.
            if (note->text() == longNote) {
                EXPECT_GT(lines, 1u) << width;
                // Every word is drawn: the lines hold the whole text.
                std::string joined;
                // Lines are rejoined with single spaces. The result equals the note only if
                // wrapping breaks at single spaces and drops no word or character.
                for (const std::string& line : note->lines(note->width()))
                    joined += (joined.empty() ? "" : " ") + line;
                EXPECT_EQ(joined, longNote) << width;
            }
        }
        // QRect::bottom() is top() + height() - 1, so subtracting one more gives the pixel gap
        // between the two footer notes. That gap must be exactly 4 at every width.
        EXPECT_EQ(notes[1]->geometry().top() - notes[0]->geometry().bottom() - 1, 4) << width;
    }
}

TEST(FormKit, SwitchPickersAndDisclosureGroupReportTheUsersChoices) {
    FormSwitch toggle;
    QSignalSpy toggled(&toggle, &FormSwitch::toggled);
    // A click lands at the widget's centre by default, so the switch is first given its hinted
    // size to make that centre fall on it.
    toggle.resize(toggle.sizeHint());
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(toggled.count(), 1);
    // A disabled switch ignores clicks, so it stays checked and nothing more is emitted.
    toggle.setEnabled(false);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle.isChecked());
    // The small variant's hint is a fixed 26 by 15.
    EXPECT_EQ(FormSwitch(FormSwitch::Size::small).sizeHint(), QSize(26, 15));

    SegmentedPicker segments;
    std::vector<std::size_t> chosen;
    segments.onSelect = [&](std::size_t index) { chosen.push_back(index); };
    // The initial selection of index 2 comes from code and does not reach onSelect; the check
    // below finds only the clicked 0.
    segments.setEntries({"CPU", "GPU", "CPU & GPU"}, 2);
    segments.resize(segments.sizeHint());
    const std::vector<QRectF> frames = segments.segmentFrames();
    ASSERT_EQ(frames.size(), 3u);
    // The first and last segments get equal widths even though their labels differ in length.
    EXPECT_EQ(frames[0].width(), frames[2].width());
    QTest::mouseClick(&segments, Qt::LeftButton, {}, frames[0].center().toPoint());
    EXPECT_EQ(chosen, std::vector<std::size_t>{0});
    // Passing nullopt clears the selection, and selectedIndex then returns an empty optional.
    segments.setEntries({"CPU", "GPU", "CPU & GPU"}, std::nullopt);
    EXPECT_FALSE(segments.selectedIndex());

    MenuPicker menu;
    std::vector<std::size_t> picked;
    menu.onSelect = [&](std::size_t index) { picked.push_back(index); };
    menu.setEntries({"None", "Columns", "Ring"}, 1);
    EXPECT_EQ(menu.currentIndex(), 1);
    // Going from index 1 to no entry gives a currentIndex of -1, and onSelect still records
    // nothing.
    menu.setEntries({"None", "Columns", "Ring"}, std::nullopt);  // the model sets: no choice reported
    EXPECT_EQ(menu.currentIndex(), -1);
    EXPECT_TRUE(picked.empty());
    Q_EMIT menu.activated(2);  // what the pop-up list does when the user picks
    EXPECT_EQ(picked, std::vector<std::size_t>{2});

    DisclosureGroup group("Order with lists", new QWidget);
    EXPECT_FALSE(group.isExpanded());
    EXPECT_TRUE(group.content()->isHidden());
    // The group starts collapsed with its content hidden. One click on the header expands it and
    // shows the content.
    group.header()->click();
    EXPECT_TRUE(group.isExpanded());
    EXPECT_FALSE(group.content()->isHidden());
}

TEST(FormKit, AWheelOverAMenuPickerLeavesTheChoiceAndGoesToThePage) {
    MenuPicker menu;
    std::vector<std::size_t> picked;
    menu.onSelect = [&](std::size_t index) { picked.push_back(index); };
    menu.setEntries({"None", "Columns", "Ring"}, 1);
    menu.resize(menu.sizeHint());
    // The wheel is aimed at the picker's centre, so the picker itself receives it.
    const QPointF inside(menu.width() / 2.0, menu.height() / 2.0);
    // 120 is one notch of angle delta in Qt, in eighths of a degree. Both directions are tried, so
    // neither moves the choice.
    for (const int delta : {-120, 120}) {
        // The pixel delta is empty and the angle delta is vertical only, with no button, no
        // modifier and no inversion.
        QWheelEvent wheel(inside, menu.mapToGlobal(inside), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers synchronously, so the event's accepted flag can be read straight
        // after.
        QApplication::sendEvent(&menu, &wheel);
        EXPECT_EQ(menu.currentIndex(), 1);
        // Ignored: the application hands a user's wheel on to the page, which scrolls.
        EXPECT_FALSE(wheel.isAccepted());
    }
    EXPECT_TRUE(picked.empty());
}

TEST(FormKit, AnEmptyFormShowsItsTitleAndRowsHideWithTheirDividers) {
    SettingsForm form("Performance");
    EXPECT_EQ(form.navigationTitle()->text(), "Performance");
    auto* section = form.add(new FormSection);
    auto* first = section->add(new FormRow("Use colors", new FormSwitch));
    auto* second = section->add(new FormRow("Icon", new FormSwitch));
    form.resize(500, 400);
    form.show();
    QApplication::processEvents();
    // The card's height with both rows showing, kept to compare against once one row is hidden.
    const int tall = section->card()->height();
    second->hide();
    // The card's new size reaches the form over a chain of posted layout requests.
    for (int turn = 0; turn < 4; ++turn)
        QApplication::processEvents();
    // The card shrinks because the hidden row's divider goes with it.
    EXPECT_LT(section->card()->height(), tall);
    // Disabling the row disables its control. The help text then lands on that control's tooltip.
    first->setRowEnabled(false);
    EXPECT_FALSE(first->control()->isEnabled());
    first->setHelp("Turn on in Settings \u2192 Sensors");
    EXPECT_EQ(first->control()->toolTip().toStdString(), "Turn on in Settings \u2192 Sensors");
}

TEST(FormKit, TextFieldLinkPlainAndMenuButtonsAndCardRowsInAnyPlace) {
    FormTextField field("Type a city name");
    std::vector<std::string> edits;
    int commits = 0;
    field.onEdited = [&](std::string text) { edits.push_back(std::move(text)); };
    field.onCommit = [&] { ++commits; };
    EXPECT_EQ(field.placeholderText().toStdString(), "Type a city name");
    // setFieldText does not call onEdited. Only the typed x is reported, and it carries the
    // field's full text.
    field.setFieldText("set by the model");  // not reported
    QTest::keyClick(&field, Qt::Key_X);
    // Return calls onCommit once and adds no entry to the edits.
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(edits, std::vector<std::string>{"set by the modelx"});
    EXPECT_EQ(commits, 1);

    FormLink link("Cities from GeoNames (CC BY 4.0)", "https://www.geonames.org/");
    std::vector<std::string> opened;
    link.onOpen = [&](const std::string& url) { opened.push_back(url); };
    link.click();
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.geonames.org/"});

    FormPlainButton plain("Cologne (K\u00f6ln)", "North Rhine-Westphalia, Germany");
    int clicks = 0;
    QObject::connect(&plain, &QAbstractButton::clicked, [&] { ++clicks; });
    // heightForWidth gives the button the height its two lines of text need at a width of 400.
    plain.resize(400, plain.heightForWidth(400));
    QTest::mouseClick(&plain, Qt::LeftButton, {}, QPoint(380, plain.height() / 2));  // the far end reacts too
    EXPECT_EQ(clicks, 1);
    plain.setEnabled(false);
    // Once disabled, the button ignores a click near its start as well.
    QTest::mouseClick(&plain, Qt::LeftButton, {}, QPoint(10, plain.height() / 2));
    EXPECT_EQ(clicks, 1);

    FormMenuButton menu("Actions");
    int removed = 0;
    menu.addItem("Move Up", false, {});
    menu.addDivider();
    QAction* remove = menu.addItem(
        "Remove", true, [&] { ++removed; }, true);
    EXPECT_TRUE(remove->property("destructive").toBool());
    // trigger runs the item's callback at once.
    remove->trigger();
    EXPECT_EQ(removed, 1);
    // The menu button is wider than an empty tool button because it shows its title.
    EXPECT_GT(menu.sizeHint().width(), QToolButton().sizeHint().width());

    FormText capped("one two three four five six seven eight nine ten", VNTextStyle::body, std::nullopt,
                    true);
    // At width 60 the ten words need more than two lines. The cap keeps two and ends the second
    // with an ellipsis.
    capped.setMaximumLines(2);
    const std::vector<std::string> lines = capped.lines(60);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with("\u2026"));

    FormCard card;
    auto* a = new QWidget;
    auto* b = new QWidget;
    auto* c = new QWidget;
    card.addRow(a);
    card.addRow(c);
    // insertRow places b after the anchor a, giving a, b, c.
    card.insertRow(b, a);
    EXPECT_EQ(card.rows(), (std::vector<QWidget*>{a, b, c}));
    card.removeRow(a);
    // With a null anchor, a goes to the front, ahead of b.
    card.insertRow(a, nullptr);
    card.removeRow(c);
    EXPECT_EQ(card.rows(), (std::vector<QWidget*>{a, b}));
    // removeRow takes the widget out of the card and unparents it, so the test must delete c
    // itself. The card keeps and owns a and b.
    EXPECT_EQ(c->parent(), nullptr);
    delete c;
}

TEST(FormKit, MenusAndPickerListsOpenInThePagesLightOrDark) {
    // A menu and a picker's list are windows of their own, which inherit nothing from the page they
    // open from.
    QWidget page;
    page.resize(300, 200);
    // Both the button and the picker are children of the page, which owns them.
    auto* button = new FormMenuButton("Actions", &page);
    button->addItem("Remove", true, {});
    QMenu* menu = button->menu();
    ASSERT_NE(menu, nullptr);
    auto* picker = new MenuPicker(&page);
    picker->setEntries({"Celsius", "Fahrenheit"}, 0);
    page.show();
    for (const AppearanceVariant appearance : {AppearanceVariant::dark, AppearanceVariant::light}) {
        setAppearance(&page, appearance);
        // Emitting aboutToShow runs the menu's pre-show handling without opening it. That handling
        // gives the menu the page's appearance and window colour.
        Q_EMIT menu->aboutToShow();
        EXPECT_EQ(appearanceOf(menu), appearance);
        EXPECT_EQ(menu->palette().color(QPalette::Window), page.palette().color(QPalette::Window));
        // Opening the popup gives the list view and its window the page's Base and Window colours
        // for the current appearance.
        picker->showPopup();
        EXPECT_EQ(picker->view()->palette().color(QPalette::Base), page.palette().color(QPalette::Base));
        EXPECT_EQ(picker->view()->window()->palette().color(QPalette::Window),
                  page.palette().color(QPalette::Window));
        // The popup is closed before the next appearance, so each round opens it afresh.
        picker->hidePopup();
    }
}

}  // namespace form_kit_tests
}  // namespace varnel
