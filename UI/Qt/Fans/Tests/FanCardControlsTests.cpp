// The fans card's controls as a user drives them: the mode menu's items and what the screen reader
// hears of it, the fixed-speed control's drag and its table of what shows, the GPU trigger row,
// the footer, the card holding them only while fan control shows, and the pictures in light and
// dark (VARNEL_UPDATE_GOLDENS=1 writes them anew under Fixtures/card; a reviewer opens them).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include "UI/Dropdown/CardOrderStore.h"
#include "UI/Fans/FanSpeedSlider.h"
#include "UI/Qt/Dropdown/ReorderableCards.h"
#include "UI/Qt/Fans/CapsuleOptions.h"
#include "UI/Qt/Fans/FanCurveEditorPanel.h"
#include "UI/Qt/Fans/FanCurveFooter.h"
#include "UI/Qt/Fans/FanFixedControl.h"
#include "UI/Qt/Fans/FanGPUTriggerRow.h"
#include "UI/Qt/Fans/FanModeMenu.h"
#include "UI/Qt/Fans/FanSpeedSliderWidget.h"
#include "UI/Qt/Fans/FanTextLine.h"
#include "UI/Qt/Sensors/SensorRowView.h"
#include "UI/Qt/Sensors/SensorsPopoverContent.h"
#include "UI/Qt/Settings/ApprovalCommandField.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/Sensors/SensorsViewModel.h"

namespace varnel {
namespace fan_card_controls_tests {

using Choice = FanControlRow::Choice;
using Issue = FanControlRow::Issue;
using State = FanControlViewModel::State;

// Four passes rather than one, so that events posted while earlier ones are handled (a show that
// asks for a relayout, a model change that schedules a repaint) are also handled before the test
// asserts.
void settle() {
    for (int turn = 0; turn < 4; ++turn)
        QApplication::processEvents();
}

// Every row built here shares the range 1200 to 6000 rpm, is applied and has no issue unless told
// otherwise. The expected speeds below depend on that range, such as 6000 at the slider's right
// end.
FanControlRow fan(int index, std::string title, double rpm, Choice choice, bool applied = true,
                  std::optional<Issue> issue = std::nullopt) {
    return FanControlRow(index, std::move(title), rpm, 1200, 6000, std::nullopt, choice, applied, issue);
}

// Each action the view model forwards is appended in order, so tests compare whole call sequences
// and not just counts.
struct Calls {
    std::vector<std::pair<int, Choice>> choices;
    std::vector<std::pair<bool, double>> triggers;
    // How many times the curve editor was asked to open.
    int editor = 0;
};

// The lambdas capture calls by reference, so calls must outlive any use of the model's actions. In
// every test both are locals of the same scope.
void record(FanControlViewModel& model, Calls& calls) {
    // Members left out of the designated initializer keep their defaults, so a test sees only the
    // calls it records.
    model.setActions({
        .setChoice = [&calls](int index, const Choice& choice) { calls.choices.emplace_back(index, choice); },
        .setGPUTrigger = [&calls](bool on, double threshold) { calls.triggers.emplace_back(on, threshold); },
        .openCurveEditor = [&calls] { ++calls.editor; },
    });
}

// A window holding one control, as wide as the card's content.
template <class Control>
struct Host {
    // Owns the layout and, through it, the control, so both go away with the Host.
    QWidget window;
    // Points into the window's children and is not owned separately.
    Control* control;
    template <class... Args>
    explicit Host(Args&&... args) {
        auto* column = new QVBoxLayout(&window);
        // Zero margins give the control the full 296-point width.
        column->setContentsMargins(0, 0, 0, 0);
        control = new Control(std::forward<Args>(args)...);
        column->addWidget(control);
        // The stretch keeps the control at its own height at the top instead of spreading it over
        // the window's 160 points.
        column->addStretch(1);
        window.resize(296, 160);
        // isVisible() stays false for every child of an unshown window, so the visibility checks
        // in the tests only mean something once the window is shown.
        window.show();
        settle();
    }
};

TEST(FanModeMenu, EachItemAsksForItsChoiceAndTheCheckedOneForNothing) {
    FanControlViewModel model;
    Calls calls;
    record(model, calls);
    model.setState(State::ready());
    model.setFans(
        {fan(0, "Left fan", 1234, Choice::automatic()), fan(1, "Right fan", 2000, Choice::fixed(3000))});
    // The menu chip for fan 0, the left fan.
    Host<FanModeMenu> host(model, 0);
    ASSERT_TRUE(host.control->isVisible());
    // The chip's title is a short form ("Auto") and not the menu item's text ("Automatic").
    EXPECT_EQ(host.control->title(), "Auto");

    // The caller owns the menu that is returned, and it is freed when the test ends.
    std::unique_ptr<QMenu> menu = host.control->makeMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<QString> texts;
    std::vector<QString> checked;
    for (QAction* action : menu->actions()) {
        texts.push_back(action->text());
        if (action->isChecked()) checked.push_back(action->text());
    }
    // Index 2, "Curve", is a separator that carries text, as a section heading does. It is listed
    // among the texts yet is no choice.
    EXPECT_EQ(texts, (std::vector<QString>{"Automatic", "Fixed Speed", "Curve", "Quiet", "Balanced",
                                           "Maximum Performance", "Custom"}));
    EXPECT_TRUE(menu->actions()[2]->isSeparator());
    // Only the current choice of fan 0 is checked.
    EXPECT_EQ(checked, std::vector<QString>{"Automatic"});
    // All seven actions are triggered, but only five calls are expected: the checked "Automatic"
    // asks for nothing and the "Curve" heading is no choice.
    for (QAction* action : menu->actions())
        action->trigger();
    // Every call names fan 0, the fan the chip was made for, and not fan 1.
    const std::vector<std::pair<int, Choice>> expected{
        {0, Choice::fixed(1250)},
        {0, Choice::curve(FanCurveViewPreset::quiet)},
        {0, Choice::curve(FanCurveViewPreset::balanced)},
        {0, Choice::curve(FanCurveViewPreset::performance)},
        {0, Choice::curve(FanCurveViewPreset::custom)},
    };
    EXPECT_EQ(calls.choices, expected);

    // The chip shows what the model then holds, and the screen reader hears it.
    model.setFans({fan(0, "Left fan", 1234, Choice::curve(FanCurveViewPreset::balanced)),
                   fan(1, "Right fan", 2000, Choice::fixed(3000))});
    // The chip updates from the model's change, not from the triggered actions, which only
    // recorded calls.
    settle();
    EXPECT_EQ(host.control->title(), "Curve");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(host.control);
    ASSERT_NE(element, nullptr);
    // The ButtonMenu role tells the screen reader that pressing the chip opens a menu.
    EXPECT_EQ(element->role(), QAccessible::ButtonMenu);
    // The name joins the fan's title with "mode", and the value names the preset followed by
    // "curve".
    EXPECT_EQ(element->text(QAccessible::Name), "Left fan mode");
    EXPECT_EQ(element->text(QAccessible::Value), "Balanced curve");
}

TEST(FanCardControls, NothingShowsWithoutControlOrARange) {
    FanControlViewModel model;
    // Fan 2 is built by hand with a lowest speed of 0, which the end of this test relies on.
    model.setFans({fan(0, "Fan", 2000, Choice::fixed(3000)), fan(1, "Fan 2", 2000, Choice::curve({})),
                   FanControlRow(2, "Fan 3", 2000, 0, 6000, std::nullopt, Choice::fixed(3000))});
    Host<FanModeMenu> menu(model, 0);
    Host<FanFixedControl> fixed(model, 0);
    Host<FanCurveFooter> footer(model);
    // The first entry is an empty optional, meaning no state at all. It must hide everything just
    // as the listed states do.
    for (const std::optional<State> state :
         {std::optional<State>(), std::optional(State::off()), std::optional(State::notOffered()),
          std::optional(State::requiresDeveloperID()), std::optional(State::requiresApproval()),
          std::optional(State::unavailable(State::Unavailable::failed))}) {
        model.setState(state);
        settle();
        EXPECT_FALSE(menu.control->isVisible());
        EXPECT_FALSE(fixed.control->isVisible());
        EXPECT_FALSE(footer.control->isVisible());
    }
    // Only under active do all three controls appear for fan 0.
    model.setState(State::active());
    settle();
    EXPECT_TRUE(menu.control->isVisible());
    EXPECT_TRUE(fixed.control->isVisible());
    EXPECT_TRUE(footer.control->isVisible());
    // A fan whose lowest speed is 0 has neither menu nor control.
    Host<FanModeMenu> noRange(model, 2);
    Host<FanFixedControl> noRangeFixed(model, 2);
    EXPECT_FALSE(noRange.control->isVisible());
    EXPECT_FALSE(noRangeFixed.control->isVisible());
}

TEST(FanFixedControl, ADragSendsOneChoiceWhereItIsLetGo) {
    FanControlViewModel model;
    Calls calls;
    record(model, calls);
    model.setState(State::active());
    model.setFans({fan(0, "Left fan", 2000, Choice::fixed(3000))});
    Host<FanFixedControl> host(model, 0);
    FanSpeedSliderWidget& slider = host.control->slider();
    ASSERT_TRUE(slider.isVisible());
    // The slider starts at the fan's fixed choice.
    EXPECT_EQ(slider.value(), 3000);
    // Only the slider speaks the speed: the limits beside it are silent.
    int limits = 0;
    // The two limit labels are found by their narrow no-break space followed by "rpm". They are
    // 1200 and 6000 here.
    for (QWidget* child : host.control->findChildren<QWidget*>())
        if (auto* text = dynamic_cast<FanTextLine*>(child); text && text->text().ends_with("\u202frpm")) {
            ++limits;
            // An empty accessible name keeps the screen reader from announcing the limits beside
            // the slider's own value.
            EXPECT_TRUE(QAccessible::queryAccessibleInterface(text)->text(QAccessible::Name).isEmpty());
        }
    EXPECT_EQ(limits, 2);
    const int y = slider.height() / 2;
    // x = 7 is the left end of the track, where the knob's centre sits at the lowest speed. x =
    // width − 7 is the right end.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(7, y));
    QTest::mouseMove(&slider, QPoint(slider.width() / 2, y));
    QTest::mouseMove(&slider, QPoint(slider.width() - 7, y));
    // Moving does not ask the model for anything; only letting go does.
    EXPECT_TRUE(calls.choices.empty());
    // While the drag lasts, dragged() holds the speed under the pointer, here the top of the
    // range.
    EXPECT_EQ(host.control->dragged(), 6000);
    EXPECT_EQ(slider.value(), 6000);  // the slider and the target follow the knob
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(slider.width() - 7, y));
    EXPECT_EQ(calls.choices, (std::vector<std::pair<int, Choice>>{{0, Choice::fixed(6000)}}));
    // Letting go clears the drag.
    EXPECT_EQ(host.control->dragged(), std::nullopt);
    // The recorded action does not change the model, so the slider falls back to the model's 3000.
    EXPECT_EQ(slider.value(), 3000);  // until the model holds the new speed
}

TEST(FanFixedControl, ShowsTheTableOfChoiceIssueAndApplied) {
    FanControlViewModel model;
    model.setState(State::active());
    Host<FanFixedControl> host(model, 0);
    // One row of the table: the fan, whether the control shows, whether its slider shows, and the
    // status text it should read.
    struct Case {
        FanControlRow row;
        bool shows;
        bool slider;
        std::string status;
    };
    // A fixed choice always shows its slider. A curve shows the control only while it is being
    // applied, and then without a slider. An issue shows its message with no slider.
    const Case cases[] = {
        {fan(0, "Fan", 2000, Choice::fixed(3000)), true, true, ""},
        {fan(0, "Fan", 2000, Choice::fixed(3000), false), true, true, "Applying\u2026"},
        {fan(0, "Fan", 2000, Choice::curve(FanCurveViewPreset::quiet)), false, false, ""},
        {fan(0, "Fan", 2000, Choice::curve(FanCurveViewPreset::quiet), false), true, false, "Applying\u2026"},
        {fan(0, "Fan", 2000, Choice::automatic(), true, Issue::notResponding), true, false,
         "Back to automatic: the helper isn\u2019t responding."},
    };
    for (const Case& c : cases) {
        model.setFans({c.row});
        settle();
        // The first and third cases share an empty status, so this trace alone does not tell them
        // apart.
        SCOPED_TRACE(c.status);
        EXPECT_EQ(host.control->isVisible(), c.shows);
        if (!c.shows) continue;
        EXPECT_EQ(host.control->slider().isVisible(), c.slider);
        // A missing status is compared as an empty string.
        EXPECT_EQ(host.control->shown().status.value_or(""), c.status);
    }
}

TEST(FanGPUTriggerRow, ToggleAndThresholdsAskTheModel) {
    FanControlViewModel model;
    Calls calls;
    record(model, calls);
    // No state or trigger has been set on the model yet.
    Host<FanGPUTriggerRow> host(model);
    // The threshold options stay hidden while the trigger is off.
    EXPECT_FALSE(host.control->thresholds().isVisible());
    QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(&host.control->toggle());
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->role(), QAccessible::CheckBox);
    EXPECT_EQ(toggle->text(QAccessible::Name), "When GPU is busy");
    // The toggle reports no value while it is off.
    EXPECT_EQ(toggle->text(QAccessible::Value), "");
    QTest::mouseClick(&host.control->toggle(), Qt::LeftButton);
    // Turning the trigger on asks with threshold 0.5, as no threshold has been set on the model
    // yet.
    EXPECT_EQ(calls.triggers, (std::vector<std::pair<bool, double>>{{true, 0.5}}));

    // The click only asked. The test sets the answer on the model itself, as a controller would.
    model.setGPUTriggerOn(true);
    model.setGPUThreshold(0.75);
    settle();
    CapsuleOptions& thresholds = host.control->thresholds();
    ASSERT_TRUE(thresholds.isVisible());
    ASSERT_EQ(thresholds.count(), 3u);
    EXPECT_EQ(thresholds.option(0)->text(), QString::fromUtf8("25\u202f%"));
    // A threshold of 0.75 selects the third of the three options.
    EXPECT_EQ(thresholds.selected(), 2u);
    EXPECT_TRUE(toggle->state().checked);
    // While the trigger is on, the toggle's value is the threshold as a percentage.
    EXPECT_EQ(toggle->text(QAccessible::Value), QString::fromUtf8("75\u202f%"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&thresholds)->text(QAccessible::Name),
              "When GPU is busy");
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(thresholds.option(2))->state().checked);
    calls.triggers.clear();
    // Clicking the option that is already selected still asks (0.75), unlike the menu's checked
    // item.
    QTest::mouseClick(thresholds.option(2), Qt::LeftButton, {}, thresholds.option(2)->rect().center());
    QTest::mouseClick(thresholds.option(0), Qt::LeftButton, {}, thresholds.option(0)->rect().center());
    EXPECT_EQ(calls.triggers, (std::vector<std::pair<bool, double>>{{true, 0.75}, {true, 0.25}}));
    // The selection does not move on a click, because the recorded action never changes the model.
    EXPECT_EQ(thresholds.selected(), 2u);  // the model decides
    EXPECT_TRUE(thresholds.option(2)->isChecked());
    EXPECT_FALSE(thresholds.option(0)->isChecked());
    QTest::mouseClick(&host.control->toggle(), Qt::LeftButton);
    // Turning the trigger off sends the model's current threshold along with it.
    EXPECT_EQ(calls.triggers.back(), (std::pair<bool, double>{false, 0.75}));
}

TEST(FanCurveFooter, NamesTheCurveOpensTheEditorAndTellsTheTrigger) {
    FanControlViewModel model;
    Calls calls;
    record(model, calls);
    model.setState(State::ready());
    model.setFans({fan(0, "Left fan", 2000, Choice::curve(FanCurveViewPreset::balanced)),
                   fan(1, "Right fan", 2000, Choice::curve(FanCurveViewPreset::quiet))});
    Host<FanCurveFooter> host(model);
    // When the fans use different presets, the footer names no single curve.
    EXPECT_EQ(host.control->title(), "Different curves");
    // The status line is hidden while the trigger is off.
    EXPECT_FALSE(host.control->status().isVisible());
    QTest::mouseClick(&host.control->editButton(), Qt::LeftButton);
    EXPECT_EQ(calls.editor, 1);
    model.setGPUTriggerOn(true);
    model.setGPUUsage(0.12);
    settle();
    EXPECT_TRUE(host.control->status().isVisible());
    // A usage of 0.12 shows as "12 %" after the word "Standby".
    EXPECT_EQ(host.control->status().text(), "Standby (GPU 12\u202f%)");
}

// The sensors dropdown with two fans under fan control, as the user sees it.
struct Dropdown {
    SensorsViewModel sensors;
    FanControlViewModel control;
    std::unique_ptr<SensorsPopoverContent> content;
    /// The dropdown's environment: with a card-order store, its cards can be dragged.
    ViewEnvironment environment;
    Dropdown() {
        // Celsius is fixed so that the pictures do not depend on the unit.
        sensors.setUnit(TemperatureUnit::celsius);
        sensors.setFans(
            {SensorFanRow::make(0, 2310, 1200, 6000, std::nullopt, true, SensorFanPosition::left),
             SensorFanRow::make(1, 2480, 1200, 6000, std::nullopt, false, SensorFanPosition::right)});
        // Hands over a pointer to the control model, so sensors reads fan control through its
        // sibling member.
        sensors.setFanControl(&control);
        // Active, so that unless a test changes it, the card holds the fan controls.
        control.setState(State::active());
    }
    void open(AppearanceVariant appearance) {
        // Each call builds new content, so each appearance starts from a fresh widget tree.
        content = std::make_unique<SensorsPopoverContent>(sensors, environment);
        content->setAppearance(appearance);
        content->show();
        // Refreshed after show() so the rows are filled while on screen before settling.
        content->refresh();
        settle();
    }
    void expect(const std::string& name) {
        for (const AppearanceVariant appearance : {AppearanceVariant::light, AppearanceVariant::dark}) {
            open(appearance);
            const bool dark = appearance == AppearanceVariant::dark;
            // The fans card with the dropdown's background around it.
            QWidget* card = content->row("fan.0")->parentWidget();
            // The card's rectangle is mapped into the content's coordinates, because grab() takes
            // a rectangle in the grabbed widget's own coordinates.
            const QRect frame(card->mapTo(content.get(), QPoint(0, 0)), card->size());
            // Four points of margin on each side take in the dropdown's background. The picture's
            // name ends in -light or -dark.
            golden::expectGolden(content->grab(frame.adjusted(-4, -4, 4, 4)).toImage(), "card",
                                 name + (dark ? "-dark" : "-light"));
        }
    }
};

// The widgets carry no meta-object of their own: they are told apart by their C++ type.
int fixedControls(const QWidget& parent) {
    // findChildren also returns hidden widgets, so the count includes controls that are present
    // but not shown.
    int count = 0;
    for (QWidget* child : parent.findChildren<QWidget*>())
        count += dynamic_cast<FanFixedControl*>(child) != nullptr ? 1 : 0;
    return count;
}

TEST(FansCard, HoldsTheControlsOnlyWhileFanControlShows) {
    Dropdown dropdown;
    dropdown.control.setFans({fan(0, "Left fan", 2310, Choice::fixed(3000)),
                              fan(1, "Right fan", 2480, Choice::curve(FanCurveViewPreset::quiet))});
    dropdown.open(AppearanceVariant::light);
    SensorRowView* left = dropdown.content->row("fan.0");
    ASSERT_NE(left, nullptr);
    // The row carries a mode menu only while the card holds the fan controls.
    ASSERT_NE(left->menu(), nullptr);
    EXPECT_TRUE(left->menu()->isVisible());
    EXPECT_EQ(static_cast<FanModeMenu*>(left->menu())->title(), "Fixed");
    // There is one fixed-speed control per fan, even for the fan on a curve, where it is hidden.
    EXPECT_EQ(fixedControls(*dropdown.content), 2);
    ASSERT_NE(dropdown.content->fanCurveFooter(), nullptr);
    EXPECT_TRUE(dropdown.content->fanCurveFooter()->isVisible());

    // The editor's panel opens beside the footer's button.
    std::map<std::string, Rect> frames;
    // The frames are checked right after this call, so reporting the current anchors must happen
    // as the reporter is set.
    dropdown.content->setAnchorReporter([&](const std::string& id, Rect frame) { frames[id] = frame; });
    ASSERT_TRUE(frames.count(FanCurveEditorPanel::anchorID));
    // Greater y means lower on screen: the editor's panel opens below the second fan's row.
    EXPECT_GT(frames[FanCurveEditorPanel::anchorID].y, frames["sensors.fan.1"].y);

    // On the supervisor's road, approval comes from running this program with these arguments as
    // root.
    dropdown.control.approval = {
        HelperApprovalRoad::supervisor,
        "com.ostrand.VarnelZuvuz.helper",
        {"/usr/libexec/varnel/varnel-services", "approve", "com.ostrand.VarnelZuvuz.helper"}};
    dropdown.control.setState(State::requiresApproval());
    settle();
    // The pointers become null, so the controls are removed from the card, not merely hidden.
    EXPECT_EQ(left->menu(), nullptr);
    EXPECT_EQ(dropdown.content->fanCurveFooter(), nullptr);
    EXPECT_EQ(fixedControls(*dropdown.content), 0);

    // Without controls the card says why, as the settings section does, and follows the answer.
    const auto says = [&](const std::string& text) {
        for (QWidget* child : dropdown.content->findChildren<QWidget*>())
            if (child->isVisible() && child->accessibleName().toStdString() == text) return true;
        return false;
    };
    // The sentence quotes the arguments joined by single spaces, in curly quotes.
    const std::string command =
        "As root, run \u201C/usr/libexec/varnel/varnel-services approve "
        "com.ostrand.VarnelZuvuz.helper\u201D.";
    // Root's command under the sentence, selectable, and "Copy" puts exactly it on the clipboard.
    const auto copied = [&] {
        auto* field = dropdown.content->findChild<ApprovalCommandField*>("sensors.fans.approvalCommand");
        if (field == nullptr || !field->isVisible()) return QString();
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(field->copyButton(), Qt::LeftButton);
        return QGuiApplication::clipboard()->text();
    };
    const QString line =
        QStringLiteral("/usr/libexec/varnel/varnel-services approve com.ostrand.VarnelZuvuz.helper");
    EXPECT_TRUE(says("Waiting for approval"));
    EXPECT_TRUE(says(command));
    EXPECT_EQ(copied(), line);
    // A denied answer changes the headline and the sentence, while the same command stays on
    // offer.
    dropdown.control.setState(State::requiresApproval(HelperApprovalState::denied));
    settle();
    EXPECT_TRUE(says("Approval refused"));
    // The refusal sentence names the service and then repeats the same instruction.
    EXPECT_TRUE(says("Root refused com.ostrand.VarnelZuvuz.helper. " + command));
    EXPECT_FALSE(says("Waiting for approval"));
    EXPECT_EQ(copied(), line);
    dropdown.control.setState(State::ready());
    settle();
    EXPECT_FALSE(says("Approval refused"));
    // Once approved, the command field is gone or hidden, so copied() returns empty.
    EXPECT_EQ(copied(), QString()) << "no command once approved";
    // The row object lives on, so its pointer stays valid while the menu comes back.
    EXPECT_NE(left->menu(), nullptr);
}

// An answer given elsewhere (root's deny on the command line) reaches the open dropdown: it asks
// for fan control's approval once it opened and every two seconds while it stays open, only while
// fan control is on, and never while closed.
TEST(FansCard, ReadsTheApprovalWhileOpen) {
    Dropdown dropdown;
    int reads = 0;
    // Only the status read is recorded. Every other action keeps its default.
    dropdown.control.setActions({.refreshStatus = [&reads] { ++reads; }});
    // Ready, since a state that is off would ask nothing.
    dropdown.control.setState(State::ready());
    dropdown.open(AppearanceVariant::light);
    EXPECT_GE(reads, 1) << "once it opened";
    // Later reads are counted from this point, so the read on opening does not count as a timed
    // one.
    const int opened = reads;
    // One-sided and generous: a busy machine may delay the timer.
    for (int waited = 0; reads == opened && waited < 10 * SensorsPopoverContent::approvalInterval;
         waited += 100)
        QTest::qWait(100);
    EXPECT_GT(reads, opened) << "again while open";
    // Hiding the content stops the reads, with no further step needed.
    dropdown.content->hide();
    const int closed = reads;
    // One interval plus 500 ms, long enough for a timer that was still running to have fired.
    QTest::qWait(SensorsPopoverContent::approvalInterval + 500);
    EXPECT_EQ(reads, closed) << "nothing while closed";
    // With fan control off, even showing the content again asks nothing, not even the read on
    // opening.
    dropdown.control.setState(State::off());
    dropdown.content->show();
    QTest::qWait(SensorsPopoverContent::approvalInterval + 500);
    EXPECT_EQ(reads, closed) << "nothing while fan control is off";
}

// The knob pressed and dragged inside the card column, whose cards move after 6 points: the slider
// keeps the pointer, the knob follows it, and letting go asks once for the speed under it.
TEST(FansCard, TheKnobDraggedInTheColumnSetsTheSpeedUnderThePointer) {
    Dropdown dropdown;
    std::vector<std::vector<std::string>> saved;
    // A store that loads no saved order and records every save. With a store present, the column
    // lets cards be moved.
    dropdown.environment.cardOrder = CardOrderStore{
        [](ModuleKind) { return std::vector<std::string>{}; },
        [&saved](ModuleKind, const std::vector<std::string>& order) { saved.push_back(order); }};
    Calls calls;
    record(dropdown.control, calls);
    dropdown.control.setFans(
        {fan(0, "Left fan", 2310, Choice::fixed(3000)), fan(1, "Right fan", 2480, Choice::automatic())});
    dropdown.open(AppearanceVariant::light);
    ASSERT_TRUE(dropdown.content->column().canMoveCards());
    FanFixedControl* control = nullptr;
    // Only fan 0 has a fixed choice, so its control is the one that is visible.
    for (QWidget* child : dropdown.content->findChildren<QWidget*>())
        if (auto* fixed = dynamic_cast<FanFixedControl*>(child); fixed && fixed->isVisible()) control = fixed;
    ASSERT_NE(control, nullptr);
    FanSpeedSliderWidget& slider = control->slider();
    // The knob's centre travels a track that is the slider's width minus its height, inset by half
    // the height at each end; 7 points each side are assumed.
    const double track = slider.width() - FanSpeedSlider::height;
    const int y = slider.height() / 2;
    // For example, a 200-point track gives 200 × (3000 − 1200) / (6000 − 1200) + 7 = 82, the
    // knob's centre at 3000 rpm.
    const int knob = static_cast<int>(std::lround(track * (3000.0 - 1200) / (6000 - 1200) + 7));
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(knob, y));
    for (int moved = 10; moved <= 50; moved += 10) {
        // Each step also moves 1 to 5 points down. Every step is already past the column's 6-point
        // threshold, yet no card drag starts, because the slider holds the pointer.
        QTest::mouseMove(&slider, QPoint(knob + moved, y + moved / 10));
        // The expected speed comes from the same helper the slider is taken to use, so the test
        // does not fix the rounding.
        const double under = FanSpeedSlider::speedAt(knob + moved, slider.width(), 1200, 6000);
        EXPECT_EQ(slider.value(), under) << moved;
        EXPECT_EQ(dropdown.content->column().drag(), std::nullopt) << moved;
    }
    EXPECT_TRUE(calls.choices.empty());
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(knob + 50, y + 5));
    const double under = FanSpeedSlider::speedAt(knob + 50, slider.width(), 1200, 6000);
    // Moving right of the knob must raise the speed above 3000.
    EXPECT_GT(under, 3000);
    EXPECT_EQ(calls.choices, (std::vector<std::pair<int, Choice>>{{0, Choice::fixed(under)}}));
    // No drop indicator was left over and no order was saved: the column never took part in the
    // drag.
    EXPECT_EQ(dropdown.content->column().dropIndicatorY(), std::nullopt);
    EXPECT_TRUE(saved.empty());
    // A press beside the slider, on the card, still drags the card.
    QWidget* card = dropdown.content->row("fan.0")->parentWidget();
    // y = 6 is near the card's top, away from the slider. Moving 20 points down crosses the
    // 6-point threshold.
    const QPoint title(card->width() / 2, 6);
    QTest::mousePress(card, Qt::LeftButton, {}, title);
    QTest::mouseMove(card, title + QPoint(0, 20));
    EXPECT_NE(dropdown.content->column().drag(), std::nullopt);
    // The release ends the card drag so the test leaves the column idle.
    QTest::mouseRelease(card, Qt::LeftButton, {}, title + QPoint(0, 20));
}

TEST(FansCard, GoldenPictures) {
    Dropdown dropdown;
    // The first picture shows an applied fixed speed next to a curve with a thermal protection
    // issue.
    dropdown.control.setFans({fan(0, "Left fan", 2310, Choice::fixed(3000)),
                              fan(1, "Right fan", 2480, Choice::curve(FanCurveViewPreset::quiet), true,
                                  Issue::thermalProtection)});
    dropdown.expect("fixed-applied-curve-issue");
    // The second picture shows a fixed speed still being applied and a trigger in standby, with
    // usage 0.12 under a threshold of 0.5.
    dropdown.control.setFans({fan(0, "Left fan", 2310, Choice::fixed(3000), false),
                              fan(1, "Right fan", 2480, Choice::curve(FanCurveViewPreset::balanced))});
    dropdown.control.setGPUTriggerOn(true);
    dropdown.control.setGPUThreshold(0.5);
    dropdown.control.setGPUUsage(0.12);
    dropdown.expect("fixed-applying-trigger-standby");
}

}  // namespace fan_card_controls_tests
}  // namespace varnel
