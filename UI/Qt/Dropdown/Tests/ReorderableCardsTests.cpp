// The card column driven by synthesized pointer events on real widgets: drags, clicks under the drag
// threshold, the shortcut menu, the stored order, and a picture of a drag under way.
#include "UI/Qt/Dropdown/ReorderableCards.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QPushButton>
#include <memory>
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/MetricRow.h"
#include "UI/Qt/Dropdown/Tests/Support/WidgetPictures.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/ViewModels/PreferencesViewModel.h"
#include "UI/ViewModels/Tests/Support/ChangeCounter.h"

namespace varnel {
namespace reorderable_cards_tests {

using CardOrdering::IDs;

// Built once and kept for the whole run; every event the helpers below synthesize names it as its
// source device.
const QPointingDevice* mouse() {
    // The test's own device: Qt's primary one, made on demand, would outlive the static application.
    static QPointingDevice* const device =
        new QPointingDevice("test mouse", 2, QInputDevice::DeviceType::Mouse,
                            QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position, 1, 3);
    return device;
}

// Sends a mouse event at the global point `global` (the pointer's true place, whatever the widget's
// current position), in the widget's own coordinates as Qt delivers them to a grabbing widget.
void sendAt(QWidget& widget, QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
    const QPointF at = widget.mapFromGlobal(global);
    // A move names no triggering button, while press and release name the left one; `buttons` is
    // the held state after the event, so a release passes Qt::NoButton.
    QMouseEvent event(type, at, global, global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier, mouse());
    // sendEvent delivers synchronously, so an assertion right after a helper call already sees the
    // column's reaction.
    QApplication::sendEvent(&widget, &event);
}

// Maps `at` through the widget's place at the time of the call, which suits events sent while the
// widget does not move.
void send(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    sendAt(widget, type, widget.mapToGlobal(at), buttons);
}

// Presses `widget` at `at`, moves the pointer by `dy` points in steps, and releases there.
void dragBy(QWidget& widget, QPointF at, double dy) {
    // The start is fixed in global terms once: the dragged card moves under the pointer, and
    // mapping each step through its new place would carry the pointer along with it.
    const QPointF start = widget.mapToGlobal(at);
    sendAt(widget, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Four equal steps, so for dy = -170 the pointer passes -42.5, -85, -127.5 and -170, and the
    // release lands exactly at start plus dy.
    const int steps = 4;
    for (int step = 1; step <= steps; ++step) {
        sendAt(widget, QEvent::MouseMove, start + QPointF(0, dy * step / steps), Qt::LeftButton);
    }
    sendAt(widget, QEvent::MouseButtonRelease, start + QPointF(0, dy), Qt::NoButton);
}

// An empty id returns the bare Card without popoverCard, which the tests below treat as an
// untagged child that keeps its slot.
QWidget* card(const std::string& name, const std::string& id, int height = 72) {
    auto* widget = new Card(LabelText::verbatim(name));
    widget->addContent(new MetricRow(LabelText::verbatim("Value"), name));
    widget->setFixedHeight(height);
    return id.empty() ? widget : popoverCard(widget, id);
}

// A column at 316 points wide whose cards are 72 high with an 8-point gap, so card i starts at y =
// 80 · i, as the assertions below assume.
struct Column {
    std::shared_ptr<PreferencesViewModel> preferences = std::make_shared<PreferencesViewModel>();
    std::unique_ptr<ReorderableCards> column;
    // Raw pointers: the widgets go to the column, whose setCards may delete one, so a test that
    // drops a card watches it through a QPointer.
    std::vector<QWidget*> cards;

    explicit Column(bool withStore = true, std::vector<std::string> ids = {"cpu.a", "cpu.b", "cpu.c"}) {
        ViewEnvironment environment;
        // Without a store the environment keeps its default cardOrder, and the tests expect no
        // drag, menu or accessibility action to reorder anything.
        if (withStore) environment.cardOrder = CardOrderStore::preferences(preferences);
        for (const std::string& id : ids)
            cards.push_back(card(id.empty() ? "untagged" : id, id));
        column = std::make_unique<ReorderableCards>(ModuleKind::cpu, cards, environment);
        // Sized to its own height for the width before showing, so the card positions are settled
        // when the tests read them.
        column->resize(316, column->heightForWidth(316));
    }
    void show() { column->show(); }
    // Reads the preferences directly rather than the column's saved(), so it shows what actually
    // reached the store.
    IDs stored() const { return preferences->settings(ModuleKind::cpu).cardOrder; }
    std::vector<QWidget*> shown() const { return column->shownChildren(); }
};

TEST(ReorderableCards, DraggingTheThirdCardAboveTheFirstStoresThatOrder) {
    Column c;
    c.show();
    ASSERT_EQ(c.cards[2]->y(), 2 * (72 + 8));
    // -(2 · 80) - 10 = -170 takes the third card's top from 160 to -10, above the first card's
    // midpoint at 36.
    dragBy(*c.cards[2], {20, 20}, -(2 * 80) - 10);
    EXPECT_EQ(c.stored(), (IDs{"cpu.c", "cpu.a", "cpu.b"}));
    // The serialized settings keep the list's order, so the JSON array must match it element for
    // element.
    EXPECT_EQ(toJSON(c.preferences->settings(ModuleKind::cpu))["cardOrder"],
              nlohmann::ordered_json::array({"cpu.c", "cpu.a", "cpu.b"}));
    // The same widgets, moved.
    EXPECT_EQ(c.shown(), (std::vector<QWidget*>{c.cards[2], c.cards[0], c.cards[1]}));
    // After the release the column lays the cards out again in the new order, with the usual
    // 80-point stride.
    EXPECT_EQ(c.cards[2]->y(), 0);
    EXPECT_EQ(c.cards[0]->y(), 80);
    EXPECT_FALSE(c.column->drag());
    // Whatever effect marked the card while it was dragged is removed when the drag ends.
    EXPECT_EQ(c.cards[2]->graphicsEffect(), nullptr);
}

TEST(ReorderableCards, DroppingInPlaceCallsNoObserver) {
    Column c;
    c.show();
    testing::ChangeCounter changes([&] { c.preferences->settings(ModuleKind::cpu); });
    dragBy(*c.cards[1], {20, 20}, 12);  // past the threshold, but not past the next card's midpoint
    EXPECT_EQ(changes.count(), 0);
    // Once shown, saved() holds the stored list, which here is still the empty default.
    EXPECT_EQ(c.column->saved(), IDs{});
    EXPECT_EQ(c.cards[1]->y(), 80);
}

TEST(ReorderableCards, DefaultOrderIsStoredAsTheEmptyList) {
    Column c;
    c.show();
    // From y = 0 down 200 puts the card's top at 200, past the last card's midpoint at 196.
    dragBy(*c.cards[0], {20, 20}, 200);  // first card to the end
    EXPECT_EQ(c.stored(), (IDs{"cpu.b", "cpu.c", "cpu.a"}));
    // cards[0] now sits at 160; rising 200 puts its top at -40, back above everything, and that
    // default order is stored as nothing.
    dragBy(*c.cards[0], {20, 20}, -200);  // and back to the top
    EXPECT_EQ(c.stored(), IDs{});
    dragBy(*c.cards[2], {20, 20}, -200);
    std::unique_ptr<QMenu> menu(c.column->makeMenu("cpu.b"));
    // The last action is the restore item, so the shown order goes back to the construction order
    // as well.
    menu->actions().back()->trigger();  // "Restore Default Order"
    EXPECT_EQ(c.stored(), IDs{});
    EXPECT_EQ(c.shown(), c.cards);
}

TEST(ReorderableCards, ACardThatChangesHeightMovesTheOnesBelow) {
    Column c;
    c.show();
    // A fixed-height change only posts a layout request; the cards move once the posted events are
    // delivered.
    c.cards[0]->setFixedHeight(100);
    QCoreApplication::sendPostedEvents();
    // The new height 100 plus the 8-point gap; the card below follows one 80-point stride later.
    EXPECT_EQ(c.cards[1]->y(), 108);
    EXPECT_EQ(c.cards[2]->y(), 108 + 80);
}

TEST(ReorderableCards, MenuItemsAreEnabledByPosition) {
    Column c;
    c.show();
    struct Case {
        const char* id;
        bool up, down, restore;
    };
    auto check = [&c](const Case& expected) {
        std::unique_ptr<QMenu> menu(c.column->makeMenu(expected.id));
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), 4);
        EXPECT_EQ(actions[0]->text().toStdString(), "Move Up");
        EXPECT_EQ(actions[1]->text().toStdString(), "Move Down");
        EXPECT_TRUE(actions[2]->isSeparator());
        EXPECT_EQ(actions[3]->text().toStdString(), "Restore Default Order");
        EXPECT_EQ(actions[0]->isEnabled(), expected.up) << expected.id;
        EXPECT_EQ(actions[1]->isEnabled(), expected.down) << expected.id;
        EXPECT_EQ(actions[3]->isEnabled(), expected.restore) << expected.id;
    };
    // While the stored list is empty, restore stays disabled for every card; only the ends lose a
    // direction.
    check({"cpu.a", false, true, false});
    check({"cpu.b", true, true, false});
    check({"cpu.c", true, false, false});
    std::unique_ptr<QMenu> menu(c.column->makeMenu("cpu.c"));
    menu->actions()[0]->trigger();  // Move Up
    EXPECT_EQ(c.stored(), (IDs{"cpu.a", "cpu.c", "cpu.b"}));
    // A stored non-default order enables restore for any card, and cpu.c now in the middle can go
    // both ways.
    check({"cpu.c", true, true, true});
    check({"cpu.b", true, false, true});
    // The accessibility action on the first card changes nothing.
    c.column->accessibilityMove("cpu.a", -1);
    EXPECT_EQ(c.stored(), (IDs{"cpu.a", "cpu.c", "cpu.b"}));
    // A step of +1 moves cpu.a one place down, past cpu.c.
    c.column->accessibilityMove("cpu.a", 1);
    EXPECT_EQ(c.stored(), (IDs{"cpu.c", "cpu.a", "cpu.b"}));
}

TEST(ReorderableCards, AccessibilityActionsMoveCardsOnlyWithAStore) {
    Column c;
    c.show();
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(c.cards[0]);
    ASSERT_NE(first, nullptr);
    QAccessibleActionInterface* actions = first->actionInterface();
    ASSERT_NE(actions, nullptr);
    // Each tagged card offers exactly these two accessibility actions while the column has a
    // store.
    EXPECT_EQ(actions->actionNames(), (QStringList{"Move Up", "Move Down"}));
    actions->doAction("Move Up");  // the first card: nothing changes
    EXPECT_EQ(c.column->saved(), IDs{});
    actions->doAction("Move Down");
    EXPECT_EQ(c.stored(), (IDs{"cpu.b", "cpu.a", "cpu.c"}));

    Column fixed(false);
    QAccessibleInterface* unmovable = QAccessible::queryAccessibleInterface(fixed.cards[0]);
    ASSERT_NE(unmovable, nullptr);
    // Without a store either the card has no action interface at all or it lacks the move actions.
    EXPECT_TRUE(unmovable->actionInterface() == nullptr ||
                !unmovable->actionInterface()->actionNames().contains("Move Up"));
}

TEST(ReorderableCards, ASmallMoveStartsNoDragAndTheButtonGetsItsClick) {
    Column c;
    auto* button = new QPushButton("Hide");
    static_cast<Card*>(c.cards[1])->addContent(button);
    c.show();
    c.column->resize(316, c.column->heightForWidth(316));
    // Placed explicitly inside the second card, so its local point (10, 10) is a known spot on the
    // card.
    button->setGeometry(12, 30, 80, 20);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    send(*button, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    // A 5-point move stays under the drag threshold, so the press stays with the button and the
    // release clicks it.
    send(*button, QEvent::MouseMove, {10, 15}, Qt::LeftButton);
    EXPECT_FALSE(c.column->drag());
    send(*button, QEvent::MouseButtonRelease, {10, 15}, Qt::NoButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(c.column->saved(), IDs{});

    // A real drag that starts on the button moves the card and does not click it.
    dragBy(*button, {10, 10}, -100);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->isDown());
    EXPECT_EQ(c.stored(), (IDs{"cpu.b", "cpu.a", "cpu.c"}));
}

TEST(ReorderableCards, UntaggedChildrenKeepTheirPlacesAndWithoutAStoreNothingMoves) {
    Column c(true, {"cpu.a", "", "cpu.b"});
    c.show();
    dragBy(*c.cards[2], {20, 20}, -200);
    // Only tagged ids are stored; the untagged child keeps the middle slot and the two tagged
    // cards swap around it.
    EXPECT_EQ(c.stored(), (IDs{"cpu.b", "cpu.a"}));
    EXPECT_EQ(c.shown(), (std::vector<QWidget*>{c.cards[2], c.cards[1], c.cards[0]}));

    Column fixed(false);
    fixed.show();
    // Without a store the same drag never starts, so the shown order and saved() stay as built.
    dragBy(*fixed.cards[2], {20, 20}, -200);
    EXPECT_EQ(fixed.shown(), fixed.cards);
    EXPECT_FALSE(fixed.column->drag());
    EXPECT_EQ(fixed.column->saved(), IDs{});
}

TEST(ReorderableCards, StoredOrderIsLoadedWhenShownAndRepeatsShowACardOnce) {
    Column c;
    c.preferences->update(ModuleKind::cpu, [](ModuleSettings& settings) {
        // A stale id and a repeat of cpu.c, to see how loading treats each.
        settings.cardOrder = {"cpu.c", "gone", "cpu.a", "cpu.c"};
    });
    // Nothing is read from the store until the column is shown.
    EXPECT_FALSE(c.column->saved());
    c.show();
    EXPECT_EQ(c.column->saved(), (IDs{"cpu.c", "gone", "cpu.a", "cpu.c"}));
    // The order drops "gone" and the second "cpu.c", then appends cpu.b, which the stored list
    // never names.
    EXPECT_EQ(c.column->order(), (IDs{"cpu.c", "cpu.a", "cpu.b"}));
    EXPECT_EQ(c.shown(), (std::vector<QWidget*>{c.cards[2], c.cards[0], c.cards[1]}));
    c.column->accessibilityMove("cpu.b", -1);
    // A move rewrites the stored list from the current order, so the stale and repeated ids
    // disappear from the store.
    EXPECT_EQ(c.stored(), (IDs{"cpu.c", "cpu.b", "cpu.a"}));
}

TEST(ReorderableCards, CardsThatComeAndGoKeepTheirWidgetsAndTakeTheirSavedPlace) {
    Column c;
    c.show();
    dragBy(*c.cards[0], {20, 20}, 200);  // "cpu.a" to the end
    ASSERT_EQ(c.stored(), (IDs{"cpu.b", "cpu.c", "cpu.a"}));

    // "cpu.c" goes: it is deleted, the others stay the same widgets, and the order saved stays.
    QPointer<QWidget> gone = c.cards[2];
    // cpu.c is left out of the new set, so the column deletes its widget while keeping the saved
    // order b, c, a.
    c.column->setCards({c.cards[0], c.cards[1]});
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(c.shown(), (std::vector<QWidget*>{c.cards[1], c.cards[0]}));
    EXPECT_EQ(c.cards[0]->y(), 80);
    // Two 72-point cards with one 8-point gap between them and none after the last: 152.
    EXPECT_EQ(c.column->heightForWidth(316), 2 * 72 + 8);

    // A new "cpu.c" comes back with an untagged child above: it takes its saved place.
    QWidget* notice = card("notice", "");
    QWidget* back = card("cpu.c", "cpu.c");
    c.column->setCards({notice, c.cards[0], c.cards[1], back});
    // The untagged notice keeps its first slot, and the tagged cards follow the saved order b, c,
    // a.
    EXPECT_EQ(c.shown(), (std::vector<QWidget*>{notice, c.cards[1], back, c.cards[0]}));
    EXPECT_EQ(back->parentWidget(), c.column.get());
    // cpu.a is the fourth child, at 3 · 80 = 240.
    EXPECT_EQ(c.cards[0]->y(), 3 * 80);
    // The new card moves like the others.
    dragBy(*back, {20, 20}, -100);
    EXPECT_EQ(c.stored(), (IDs{"cpu.c", "cpu.b", "cpu.a"}));
    // The stored list and the column's order agree, since the untagged notice is in neither.
    EXPECT_EQ(c.stored(), c.column->order());
}

TEST(ReorderableCardsGolden, MidDragWithDropIndicator) {
    Column c(true, {"cpu.summary", "cpu.history", "cpu.processes"});
    setAppearance(c.column.get(), AppearanceVariant::light);
    c.show();
    QWidget& dragged = *c.cards[2];
    const QPointF start = dragged.mapToGlobal(QPointF(20, 20));
    sendAt(dragged, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // The first move crosses the threshold; the second carries the card to 160 - 110 = 50.
    sendAt(dragged, QEvent::MouseMove, start + QPointF(0, -20), Qt::LeftButton);
    sendAt(dragged, QEvent::MouseMove, start + QPointF(0, -110), Qt::LeftButton);
    ASSERT_TRUE(c.column->drag());
    // 80 - 4 is the middle of the 8-point gap after the first card, where the dragged card would
    // land.
    EXPECT_EQ(c.column->dropIndicatorY(), 80 - 4);
    EXPECT_EQ(dragged.y(), 160 - 110);
    // Rendered at two device pixels per point on the light background and compared with the stored
    // picture.
    golden::expectGolden(golden::onBackground(testing::render(*c.column, 2), AppearanceVariant::light),
                         "cards", "reorder-mid-drag-light");
    sendAt(dragged, QEvent::MouseButtonRelease, start + QPointF(0, -110), Qt::NoButton);
    EXPECT_EQ(c.stored(), (IDs{"cpu.summary", "cpu.processes", "cpu.history"}));
}

}  // namespace reorderable_cards_tests
}  // namespace varnel
