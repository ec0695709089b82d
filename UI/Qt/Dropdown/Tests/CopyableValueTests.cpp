// The copyable value on a virtual clock: the confirmation's second, refused writes, the real clipboard,
// and the confirmation kept per identity across a rebuilt view.
#include "UI/Qt/Dropdown/CopyableValue.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <chrono>
#include <memory>
#include "Foundation/ManualExecutor.h"
#include "UI/Dropdown/CopyConfirmations.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/Tests/Support/WidgetPictures.h"
#include "UI/Qt/QtClipboard.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {
namespace copyable_value_tests {

using namespace std::chrono_literals;

// Clipboard that keeps the last accepted text in held. With refuses set it drops every write,
// standing for a clipboard that rejects the copy.
class FakeClipboard final : public Clipboard {
public:
    bool refuses = false;
    std::optional<std::string> held;
    void setText(std::string_view text) override {
        if (!refuses) held = std::string(text);
    }
    std::optional<std::string> text() const override { return held; }
};

// Content for an address value; the optional last field is passed as the copied text, which the
// real-clipboard test shows can differ from the shown text.
CopyableValue::Content address(std::optional<std::string> copied = std::nullopt) {
    return {"10.0.0.2",
            "Wi-Fi local IP",
            VNFont::detail,
            VNColor::textSecondary,
            CopyableValue::Alignment::leading,
            "Copies the address to the clipboard",
            std::move(copied)};
}

// A click of the left button. The events carry a mouse of the test's own: Qt's primary pointing
// device, made on demand, would outlive the static application and crash the program's exit.
void click(QWidget& widget) {
    // Made once and never deleted, so it outlives every test and the application; it has position
    // capability, one touch point and three buttons.
    static QPointingDevice* const mouse =
        new QPointingDevice("test mouse", 1, QInputDevice::DeviceType::Mouse,
                            QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position, 1, 3);
    // The point (2, 2) lies inside the value's own area, so the press reaches the value and not
    // the container.
    const QPointF at(2, 2);
    const QPointF global = widget.mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier, mouse);
    // The release reports no button still down, ending the press begun above as one left click.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier, mouse);
    // Both events are sent synchronously, so the click has been handled when this returns and a
    // test can check its effects at once.
    QApplication::sendEvent(&widget, &press);
    QApplication::sendEvent(&widget, &release);
}

// The virtual clock of a test. When the test ends its views are gone and their tasks cancelled; the
// clock runs what they posted, so every task ends and frees itself.
struct Clock {
    ManualExecutor executor;
    // Declared first in each test, the clock is destroyed after the rows; running what is still
    // posted then lets cancelled tasks finish and free themselves.
    ~Clock() { executor.runUntilIdle(); }
};

// The value is parented to the container, so destroying a Row destroys the value and cancels its
// tasks.
struct Row {
    QWidget container;
    CopyableValue* value = nullptr;

    Row(CopyableValue::Content content, std::shared_ptr<CopyConfirmation> confirmation, Clipboard& clipboard,
        Executor& executor) {
        value =
            new CopyableValue(std::move(content), std::move(confirmation), clipboard, executor, &container);
        // Placed at its size hint and away from the origin, so a test can see that the
        // confirmation label follows the value's x.
        value->setGeometry(QRect(QPoint(10, 4), value->sizeHint()));
        container.resize(200, 24);
        container.show();
    }
};

TEST(CopyableValue, TwoClicksKeepCopiedUntilOneSecondAfterTheSecond) {
    Clock clock;
    ManualExecutor& executor = clock.executor;
    FakeClipboard clipboard;
    Row row(address(), nullptr, clipboard, executor);
    EXPECT_EQ(row.value->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(row.value->toolTip().toStdString(), "Click to copy");
    EXPECT_EQ(row.value->spokenLabel(), "Wi-Fi local IP: 10.0.0.2");
    EXPECT_EQ(row.value->spokenHint(), "Copies the address to the clipboard");

    click(*row.value);
    // The first field counts successful copies and the second is isShowing.
    EXPECT_EQ(row.value->confirmation(), (CopyConfirmation{1, true}));
    EXPECT_EQ(clipboard.held, "10.0.0.2");
    EXPECT_EQ(row.value->spokenHint(), "Copied");
    ASSERT_NE(row.value->confirmationLabel(), nullptr);
    executor.advance(600ms);
    // The second click at 600 ms raises the count to 2 and restarts the full second, so the
    // confirmation still shows at 1599 ms and ends at 1600 ms.
    click(*row.value);
    EXPECT_EQ(row.value->confirmation(), (CopyConfirmation{2, true}));
    executor.advance(999ms);
    EXPECT_TRUE(row.value->confirmation().isShowing);
    EXPECT_NE(row.value->confirmationLabel(), nullptr);
    executor.advance(1ms);
    EXPECT_EQ(row.value->confirmation(), (CopyConfirmation{2, false}));
    EXPECT_EQ(row.value->confirmationLabel(), nullptr);
    EXPECT_EQ(row.value->spokenHint(), "Copies the address to the clipboard");
    // Clearing must leave no pending timer, so nothing later fires on a finished confirmation.
    EXPECT_EQ(executor.timerCount(), 0u);
}

TEST(CopyableValue, ConfirmationKeepsTheRowsSizeAndReachesPastANarrowValue) {
    Clock clock;
    ManualExecutor& executor = clock.executor;
    FakeClipboard clipboard;
    CopyableValue::Content narrow = address();
    narrow.text = "1.2";
    Row row(narrow, nullptr, clipboard, executor);
    const QSize before = row.value->size();
    const QSize hint = row.value->sizeHint();
    click(*row.value);
    EXPECT_EQ(row.value->size(), before);
    EXPECT_EQ(row.value->sizeHint(), hint);
    QWidget* label = row.value->confirmationLabel();
    ASSERT_NE(label, nullptr);
    // The confirmation label is a sibling in the container rather than a child, so it can extend
    // past the short "1.2" value without resizing it.
    EXPECT_EQ(label->parentWidget(), &row.container);
    EXPECT_EQ(label->x(), row.value->x());
    EXPECT_GT(label->width(), row.value->width());
}

TEST(CopyableValue, RefusedWriteShowsNothingAndKeepsTheGeneration) {
    Clock clock;
    ManualExecutor& executor = clock.executor;
    FakeClipboard clipboard;
    clipboard.refuses = true;
    auto confirmation = std::make_shared<CopyConfirmation>(CopyConfirmation{3, false});
    Row row(address(), confirmation, clipboard, executor);
    click(*row.value);
    // Runs everything the click posted before checking that a refused write leaves the count at 3,
    // shows nothing and starts no timer.
    executor.runUntilIdle();
    EXPECT_EQ(*confirmation, (CopyConfirmation{3, false}));
    EXPECT_EQ(row.value->confirmationLabel(), nullptr);
    EXPECT_EQ(executor.timerCount(), 0u);
}

TEST(CopyableValue, CopiedTextLandsOnTheRealClipboardWhileTheTextIsShown) {
    Clock clock;
    ManualExecutor& executor = clock.executor;
    QtClipboard clipboard;
    // Starting from other text means the final check proves the click itself wrote.
    clipboard.setText("something else");
    // The copied text goes to the clipboard, while the shown and spoken texts keep the address.
    Row row(address("Varnel Zuvuz 2.1 (4512)"), nullptr, clipboard, executor);
    click(*row.value);
    EXPECT_EQ(clipboard.text(), "Varnel Zuvuz 2.1 (4512)");
    EXPECT_EQ(row.value->content().text, "10.0.0.2");
    EXPECT_EQ(row.value->spokenLabel(), "Wi-Fi local IP: 10.0.0.2");
    EXPECT_TRUE(row.value->confirmation().isShowing);
}

TEST(CopyableValue, RebuiltViewOfTheSameIdentityStillConfirmsUntilItsTaskClearsIt) {
    Clock clock;
    ManualExecutor& executor = clock.executor;
    FakeClipboard clipboard;
    CopyConfirmations confirmations;
    {
        Row first(address(), confirmations.confirmation("en0"), clipboard, executor);
        click(*first.value);
        executor.advance(300ms);
    }                      // the dropdown rebuilt its rows
    // Well past the first second, the shared confirmation still shows with count 1, because the
    // cancelled task never cleared it.
    executor.advance(2s);  // the cancelled task changed nothing
    EXPECT_EQ(*confirmations.confirmation("en0"), (CopyConfirmation{1, true}));

    // A new view over the same shared confirmation shows it at once and clears it a full second
    // after it was built.
    Row rebuilt(address(), confirmations.confirmation("en0"), clipboard, executor);
    EXPECT_NE(rebuilt.value->confirmationLabel(), nullptr);
    executor.advance(999ms);
    EXPECT_TRUE(rebuilt.value->confirmation().isShowing);
    executor.advance(1ms);
    EXPECT_EQ(*confirmations.confirmation("en0"), (CopyConfirmation{1, false}));

    // A different key yields a fresh default confirmation, so confirmations are kept per identity.
    Row other(address(), confirmations.confirmation("en1"), clipboard, executor);
    EXPECT_EQ(other.value->confirmation(), CopyConfirmation{});
    EXPECT_EQ(other.value->confirmationLabel(), nullptr);
}

TEST(CopyableValueGolden, ValueAndConfirmation) {
    Clock clock;
    ManualExecutor& executor = clock.executor;
    FakeClipboard clipboard;
    QWidget container;
    container.resize(160, 40);
    auto* idle = new CopyableValue(address(), nullptr, clipboard, executor, &container);
    idle->setGeometry(QRect(QPoint(8, 2), idle->sizeHint()));
    CopyableValue::Content trailing = address();
    trailing.text = "1.2";
    trailing.alignment = CopyableValue::Alignment::trailing;
    auto* copied = new CopyableValue(trailing, nullptr, clipboard, executor, &container);
    copied->setGeometry(QRect(QPoint(130, 22), copied->sizeHint()));
    container.show();
    // Only the trailing-aligned value is clicked, so the picture holds an idle value and a
    // confirmed one side by side.
    click(*copied);
    setAppearance(&container, AppearanceVariant::light);
    golden::expectGolden(golden::onBackground(testing::render(container, 2), AppearanceVariant::light),
                         "cards", "copyable-light");
}

}  // namespace copyable_value_tests
}  // namespace varnel
