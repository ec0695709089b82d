// The fan speed slider and the settings' fan control section as a user drives them: pointer, keys
// and the screen reader on the slider; the switch, the approval button and the curve row of the
// section, and what it asks each time it comes on screen.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include "UI/Qt/Fans/FanControlSection.h"
#include "UI/Qt/Fans/FanSpeedSliderWidget.h"
#include "UI/Qt/Settings/ApprovalCommandField.h"
#include "UI/Qt/Settings/EnergyCountersSection.h"
#include "UI/Qt/Settings/FormRow.h"
#include "UI/Qt/Settings/FormSwitch.h"
#include "UI/Qt/Settings/FormText.h"

namespace varnel {
namespace fan_control_widgets_tests {

using State = FanControlViewModel::State;

// Four passes, so that events posted while earlier ones are handled are also handled before the
// test asserts.
void settle() {
    for (int turn = 0; turn < 4; ++turn)
        QApplication::processEvents();
}

// Both lists keep every value in order: changed holds the values the slider reports as it moves,
// committed the values it reports as final.
struct SliderCalls {
    std::vector<double> changed;
    std::vector<double> committed;
};

// A 214-point strip (a track of 200 points) over 1234…5777 rpm, at 3000 rpm.
std::unique_ptr<FanSpeedSliderWidget> slider(SliderCalls& calls) {
    auto widget = std::make_unique<FanSpeedSliderWidget>();
    // 214 points less 7 at each end leaves a 200-point track. x = 7 is the lowest speed and x =
    // 207 the highest.
    widget->setFixedWidth(214);
    widget->setRange(1234, 5777);
    widget->setValue(3000);
    widget->setTitle("Left fan");
    // The callbacks hold calls by reference. Each test declares calls before the widget, so calls
    // is destroyed after it.
    widget->onChanged = [&calls](double s) { calls.changed.push_back(s); };
    widget->onCommit = [&calls](double s) { calls.committed.push_back(s); };
    widget->show();
    settle();
    return widget;
}

TEST(FanSpeedSliderWidget, DragCommitsOnceWhereItIsLetGo) {
    SliderCalls calls;
    auto widget = slider(calls);
    // x = 20 is 13 points into the track, about 1234 + 13/200 × 4543 ≈ 1529 rpm, and 1550 is
    // expected as the first change.
    QTest::mousePress(widget.get(), Qt::LeftButton, {}, QPoint(20, 7));
    QTest::mouseMove(widget.get(), QPoint(107, 7));
    // x = 213 lies past the track's end, and the expected 5777 is the top of the range.
    QTest::mouseMove(widget.get(), QPoint(213, 7));
    // Moving reports changes but commits nothing until the release.
    EXPECT_TRUE(calls.committed.empty());
    QTest::mouseRelease(widget.get(), Qt::LeftButton, {}, QPoint(213, 7));
    EXPECT_EQ(calls.committed, std::vector<double>{5777});
    ASSERT_GE(calls.changed.size(), 2u);
    // The press itself already reports the speed under the pointer, not the 3000 the slider held.
    EXPECT_EQ(calls.changed.front(), 1550);
    EXPECT_EQ(calls.changed.back(), 5777);
}

TEST(FanSpeedSliderWidget, ClickChangesThenCommitsTheSpeedUnderThePointer) {
    SliderCalls calls;
    auto widget = slider(calls);
    QTest::mouseClick(widget.get(), Qt::LeftButton, {}, QPoint(7, 7));
    // x = 7 is the track's start, 1234 rpm, and 1250 is expected for both the change and the
    // commit.
    EXPECT_EQ(calls.changed, std::vector<double>{1250});
    EXPECT_EQ(calls.committed, std::vector<double>{1250});
}

TEST(FanSpeedSliderWidget, ArrowKeysAndScreenReaderCommitOneStep) {
    SliderCalls calls;
    auto widget = slider(calls);
    widget->setValue(1234);
    QTest::keyClick(widget.get(), Qt::Key_Right);
    QTest::keyClick(widget.get(), Qt::Key_Left);
    // The second commit is 1234 and not 1250, which shows the first key did not move the slider's
    // value: each key steps from 1234.
    EXPECT_EQ(calls.committed, (std::vector<double>{1300, 1234}));

    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget.get());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Slider);
    EXPECT_EQ(element->text(QAccessible::Name), "Left fan");
    EXPECT_EQ(element->text(QAccessible::Value), QString::fromUtf8("1234\u202frpm"));
    // The slider shows no knob or labels to the screen reader as children of its own.
    EXPECT_EQ(element->childCount(), 0);
    ASSERT_NE(element->valueInterface(), nullptr);
    // Setting a value directly commits nothing. The next expected commits contain no 4000.
    element->valueInterface()->setCurrentValue(4000.0);  // does nothing
    ASSERT_NE(element->actionInterface(), nullptr);
    // From 5750, increasing commits 5777, the top of the range, and decreasing commits 5700.
    widget->setValue(5750);
    element->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    element->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(calls.committed, (std::vector<double>{1300, 1234, 5777, 5700}));
}

// Action names in the order they were asked, so tests count the ones they care about.
struct SectionCalls {
    std::vector<std::string> list;
    int count(const std::string& name) const {
        return static_cast<int>(std::count(list.begin(), list.end(), name));
    }
};

// Each action appends its own name. setEnabled appends "on" or "off" for its argument.
void record(FanControlViewModel& model, SectionCalls& calls) {
    model.setActions({
        .setEnabled = [&calls](bool on) { calls.list.push_back(on ? "on" : "off"); },
        .openSystemSettings = [&calls] { calls.list.push_back("approve"); },
        .refreshStatus = [&calls] { calls.list.push_back("status"); },
        .openCurveEditor = [&calls] { calls.list.push_back("editor"); },
    });
}

// The constructor does not show the window, so each test decides when the section first comes on
// screen.
struct Page {
    QWidget window;
    FanControlSection* section;
    explicit Page(FanControlViewModel& model) {
        auto* layout = new QVBoxLayout(&window);
        section = new FanControlSection(model);
        layout->addWidget(section);
        window.resize(560, 600);
    }
    // The cast assumes the switch row's control is a FormSwitch. Nothing checks it.
    FormSwitch* control() const { return static_cast<FormSwitch*>(section->switchRow()->control()); }
};

TEST(FanControlSectionWidget, AbsentWithoutStateAndAsksForStatusOncePerAppearance) {
    FanControlViewModel model;
    SectionCalls calls;
    record(model, calls);
    Page page(model);
    page.window.show();
    settle();
    // Without a state the section stays hidden even though its window is shown.
    EXPECT_FALSE(page.section->isVisible());
    // A section that is not visible asks for no status.
    EXPECT_EQ(calls.count("status"), 0);

    model.setState(State::off());
    settle();
    EXPECT_TRUE(page.section->isVisible());
    const int first = calls.count("status");
    EXPECT_EQ(first, 1);
    model.setState(State::ready());  // a new state redraws; it is no new appearance
    settle();
    // A state change while the section is already showing does not ask again.
    EXPECT_EQ(calls.count("status"), first);
    page.window.hide();
    page.window.show();
    settle();
    // Hiding the window and showing it again counts as a new appearance and asks once more.
    EXPECT_EQ(calls.count("status"), first + 1);
}

TEST(FanControlSectionWidget, SwitchFollowsTheStateNotTheClick) {
    FanControlViewModel model;
    SectionCalls calls;
    record(model, calls);
    model.setState(State::off());
    Page page(model);
    page.window.show();
    settle();
    EXPECT_FALSE(page.control()->isChecked());
    QTest::mouseClick(page.control(), Qt::LeftButton);
    settle();
    EXPECT_EQ(calls.count("on"), 1);
    // The switch stays off after the click, because only a new state from the model moves it.
    EXPECT_FALSE(page.control()->isChecked());  // the controller has not answered
    model.setState(State::requiresApproval());
    settle();
    // Requiring approval counts as on for the switch.
    EXPECT_TRUE(page.control()->isChecked());
    // With no approval road set on the model, the approval button shows.
    EXPECT_TRUE(page.section->statusRow()->button()->isVisible());
    QTest::mouseClick(page.section->statusRow()->button(), Qt::LeftButton);
    EXPECT_EQ(calls.count("approve"), 1);

    for (const State disabled : {State::notOffered(), State::requiresDeveloperID()}) {
        model.setState(disabled);
        settle();
        EXPECT_FALSE(page.control()->isChecked());
        // In these states the switch is both off and disabled, and there is no approval button.
        EXPECT_FALSE(page.control()->isEnabled());
        EXPECT_FALSE(page.section->statusRow()->button()->isVisible());
    }
}

// Waiting for an approval given elsewhere (root's command, another session's prompt), the page on
// screen reads the status again until the wait ends; hidden, or past the wait, it asks nothing.
TEST(FanControlSectionWidget, AWaitForApprovalIsFollowedWhileOnScreen) {
    FanControlViewModel model;
    // The supervisor's road with an empty command.
    model.approval = {HelperApprovalRoad::supervisor, "com.ostrand.VarnelZuvuz.helper", {}};
    SectionCalls calls;
    record(model, calls);
    model.setState(State::requiresApproval());
    Page page(model);
    page.window.show();
    settle();
    EnergyCountersStatusRow* row = page.section->statusRow();
    // readsAgain() reports whether the row is reading the status again while waiting.
    EXPECT_TRUE(row->readsAgain());
    EXPECT_FALSE(row->button()->isVisible()) << "nobody is asked on the supervisor's road";
    const int before = calls.count("status");
    // One-sided and generous: the timer fires every two seconds, a busy machine may delay it.
    for (int waited = 0;
         calls.count("status") == before && waited < 10 * EnergyCountersStatusRow::approvalInterval;
         waited += 100)
        QTest::qWait(100);
    EXPECT_GT(calls.count("status"), before);
    page.window.hide();
    // Hiding alone stops the reading at once, with no settle needed.
    EXPECT_FALSE(row->readsAgain());
    page.window.show();
    settle();
    EXPECT_TRUE(row->readsAgain());
    model.setState(State::ready());
    settle();
    // Once approved, there is nothing left to wait for, so the reading stops.
    EXPECT_FALSE(row->readsAgain());
}

// On the supervisor's road root's command is selectable text, and "Copy" puts exactly that line,
// quotes included, on the clipboard, waiting or refused; an approved helper shows no command.
TEST(FanControlSectionWidget, CopyPutsRootsCommandOnTheClipboard) {
    const std::string service = "com.ostrand.VarnelZuvuz.helper";
    FanControlViewModel model;
    model.approval = {
        HelperApprovalRoad::supervisor,
        service,
        {"/tmp/varnel-helpers-Xy9/bin/varnel-services", "approve", service, "/tmp/my helpers/it's.json"}};
    // Arguments that need quoting are wrapped in single quotes, and the apostrophe becomes '\''.
    // Plain arguments appear bare.
    const QString command = QString::fromStdString("/tmp/varnel-helpers-Xy9/bin/varnel-services approve " +
                                                   service + " '/tmp/my helpers/it'\\''s.json'");
    SectionCalls calls;
    record(model, calls);
    Page page(model);
    page.window.show();
    for (const HelperApprovalState answer : {HelperApprovalState::waiting, HelperApprovalState::denied}) {
        model.setState(State::requiresApproval(answer));
        settle();
        ApprovalCommandField* field = page.section->statusRow()->command();
        ASSERT_TRUE(field->isVisible());
        EXPECT_EQ(field->field()->text(), command);
        EXPECT_TRUE(field->field()->isReadOnly());
        field->field()->selectAll();
        EXPECT_EQ(field->field()->selectedText(), command) << "the whole line can be selected";
        // The clipboard is filled with other text first, so a copy that did nothing would fail.
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        QTest::mouseClick(field->copyButton(), Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), command);
        // The detail sentence quotes the same line between curly quotes.
        EXPECT_NE(
            page.section->statusRow()->detail()->text().find("\u201C" + command.toStdString() + "\u201D"),
            std::string::npos)
            << "the line copied is the one the sentence quotes";
    }
    model.setState(State::ready());
    settle();
    EXPECT_FALSE(page.section->statusRow()->command()->isVisible());
}

TEST(FanControlSectionWidget, CurveRowOpensTheEditorWhileControlled) {
    FanControlViewModel model;
    SectionCalls calls;
    record(model, calls);
    model.setCustomCurve({{40, 0}, {90, 1}});
    // While approval is still required, the curve row stays hidden even though a custom curve
    // exists.
    model.setState(State::requiresApproval());
    Page page(model);
    page.window.show();
    settle();
    EXPECT_FALSE(page.section->curveRow()->isVisible());
    model.setState(State::active());
    settle();
    EXPECT_TRUE(page.section->curveRow()->isVisible());
    // The curve thumbnail has a fixed size of 64 × 28.
    EXPECT_EQ(page.section->thumbnail()->size(), QSize(64, 28));
    QTest::mouseClick(page.section->editCurveButton(), Qt::LeftButton);
    EXPECT_EQ(calls.count("editor"), 1);
    model.setCustomCurve({});
    settle();
    // With an empty curve, the row hides even while the fans are controlled.
    EXPECT_FALSE(page.section->curveRow()->isVisible());
}

}  // namespace fan_control_widgets_tests
}  // namespace varnel

namespace varnel {
namespace fan_control_widgets_tests {

// Pictures of the section for a reviewer, left in the folder of the test run.
TEST(FanControlSectionWidget, PicturesForReview) {
    FanControlViewModel model;
    model.setCustomCurve({{40, 0}, {60, 0.3}, {85, 1}});
    for (const auto& [name, state] :
         {std::pair{"ready", State::ready()}, std::pair{"requires-approval", State::requiresApproval()}}) {
        model.setState(state);
        // A new page for each state, while the one model outlives them all.
        Page page(model);
        page.window.show();
        settle();
        // The relative path saves each picture in the test run's working directory.
        EXPECT_TRUE(page.window.grab().save(QString("fan-control-section-%1.png").arg(name)));
    }
}

}  // namespace fan_control_widgets_tests
}  // namespace varnel
