// The dropdown's frame: the container's column and footer, footer buttons, the module badge and the
// selection mark, offscreen.
#include "UI/Qt/Dropdown/PopoverContainer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <cmath>
#include <optional>
#include "UI/Drawing/SymbolTable.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/FooterButton.h"
#include "UI/Qt/Dropdown/MetricRow.h"
#include "UI/Qt/Dropdown/ModuleBadge.h"
#include "UI/Qt/Dropdown/PopoverFooter.h"
#include "UI/Qt/Dropdown/ReorderableCards.h"
#include "UI/Qt/Dropdown/SelectionBackground.h"
#include "UI/Qt/Dropdown/Tests/Support/WidgetPictures.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/Values/VNColor.h"
#include "UI/ViewModels/PreferencesViewModel.h"
#include "UI/ViewModels/UpdatesViewModel.h"

namespace varnel {
namespace popover_container_tests {

// The id is used both as the card's visible title and as the string handed to popoverCard, and
// each card holds one fixed "42 %" row so the cards differ only by id.
QWidget* sampleCard(const std::string& id) {
    auto* card = new Card(LabelText::verbatim(id));
    card->addContent(new MetricRow(LabelText::verbatim("Value"), "42 %"));
    return popoverCard(card, id);
}

// Records what the environment's actions were asked to do: a running count for the monitor, and
// every preferences argument in call order, so a wrong kind or an extra call shows up.
struct Calls {
    int activityMonitor = 0;
    std::vector<std::optional<ModuleKind>> preferences;
};

// The lambdas hold calls by reference, so the Calls must outlive every container built from this
// environment; each test declares it first so it is destroyed last.
ViewEnvironment environmentCounting(Calls& calls) {
    ViewEnvironment environment;
    environment.actions.openActivityMonitor = [&calls] { ++calls.activityMonitor; };
    environment.actions.openPreferences = [&calls](std::optional<ModuleKind> kind) {
        calls.preferences.push_back(kind);
    };
    return environment;
}

TEST(PopoverContainer, EndsWithItsKindsFooterWhoseButtonsCallTheActions) {
    Calls calls;
    PopoverContainer container(ModuleKind::battery,
                               {sampleCard("battery.summary"), sampleCard("battery.health")},
                               environmentCounting(calls));
    // The column holds the widgets stacked top to bottom, so front() is the first and back() the
    // last.
    const std::vector<QWidget*> children = container.columnChildren();
    ASSERT_EQ(children.size(), 2u);  // no updates: only the cards and the footer
    EXPECT_EQ(children.front(), container.cards());
    // dynamic_cast rather than static_cast, so a last child of another type fails the ASSERT
    // instead of being used as a footer.
    auto* footer = dynamic_cast<PopoverFooter*>(children.back());
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->kind(), ModuleKind::battery);
    EXPECT_EQ(footer->activityMonitorButton()->title(), "System Monitor");
    EXPECT_EQ(footer->settingsButton()->title(), "Settings");
    // Settings is clicked before the monitor; each action should fire once, and settings passes
    // the container's own kind, here battery.
    footer->settingsButton()->click();
    footer->activityMonitorButton()->click();
    EXPECT_EQ(calls.preferences, (std::vector<std::optional<ModuleKind>>{ModuleKind::battery}));
    EXPECT_EQ(calls.activityMonitor, 1);
}

// A desktop without a system monitor: no button for it, the settings button still there.
TEST(PopoverContainer, FooterHasNoMonitorButtonWithoutAMonitor) {
    Calls calls;
    ViewEnvironment environment = environmentCounting(calls);
    // Only this query is overridden; the other actions still count calls.
    environment.actions.hasActivityMonitor = [] { return false; };
    PopoverContainer container(ModuleKind::cpu, {sampleCard("cpu.summary")}, std::move(environment));
    auto* footer = dynamic_cast<PopoverFooter*>(container.columnChildren().back());
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->activityMonitorButton(), nullptr);
    EXPECT_EQ(footer->settingsButton()->title(), "Settings");
}

TEST(PopoverContainer, LayoutPaddingFooterSpaceAndWidth) {
    Calls calls;
    PopoverContainer container(ModuleKind::cpu, {sampleCard("cpu.summary")}, environmentCounting(calls));
    // 340 is both the preferred and the largest width, so the popover cannot grow wider than its
    // hint.
    EXPECT_EQ(container.sizeHint().width(), 340);
    EXPECT_EQ(container.maximumWidth(), 340);
    // Resized again after testing::layOut so the geometry checks below read the container at 340
    // by 400.
    container.resize(340, 400);
    container.show();
    testing::layOut(container, 340);
    container.resize(340, 400);
    QWidget* cards = container.cards();
    QWidget* footer = container.footer();
    // 12 points of padding on the top and left; with 12 on the right as well, the cards get 340 -
    // 24 = 316.
    EXPECT_EQ(cards->geometry().topLeft(), QPoint(12, 12));
    EXPECT_EQ(cards->width(), 340 - 24);
    // QRect::bottom() is the last row inside, so +1 is the first row below the cards and +8 the
    // gap; cards at y 12 with height 200 end at 211, putting the footer at 220.
    EXPECT_EQ(footer->y(), cards->geometry().bottom() + 1 + 8);
    EXPECT_EQ(footer->contentsMargins().top(), 2);
    EXPECT_EQ(footer->width(), 340 - 24);
    // The settings button sits at the trailing end.
    auto* settings = static_cast<PopoverFooter*>(footer)->settingsButton();
    // The button's right edge, mapped into the container, lands on 328, the inner edge of the
    // 12-point right padding.
    EXPECT_EQ(settings->mapTo(&container, QPoint(settings->width(), 0)).x(), 340 - 12);
}

TEST(PopoverContainer, UpdateCardsShowOnlyWithAnUpdatesModel) {
    Calls calls;
    ViewEnvironment environment = environmentCounting(calls);
    environment.updates = std::make_shared<UpdatesViewModel>();
    // Each factory ignores its argument and returns a bare widget tagged with a name, so the order
    // checks can tell the three update cards apart.
    auto named = [](const char* name) {
        return [name](const auto&) {
            auto* widget = new QWidget;
            widget->setObjectName(QString::fromLatin1(name));
            return widget;
        };
    };
    // The factories are given as consent, notice, failure, but the column places them consent,
    // failure, cards, notice, footer.
    PopoverContainer::UpdateCards updateCards{named("consent"), named("notice"), named("failure")};
    PopoverContainer container(ModuleKind::memory, {sampleCard("memory.summary")}, environment, updateCards);
    // A failure is told above the module's cards, where the eye lands; a notice waits below them.
    const std::vector<QWidget*> children = container.columnChildren();
    ASSERT_EQ(children.size(), 5u);
    EXPECT_EQ(children[0]->objectName(), "consent");
    EXPECT_EQ(children[1]->objectName(), "failure");
    EXPECT_EQ(children[2], container.cards());
    EXPECT_EQ(children[3]->objectName(), "notice");
    EXPECT_EQ(children[4], container.footer());

    environment.updates = nullptr;
    // With no updates model the factories are ignored, and even an empty card list still yields
    // the cards widget and the footer.
    EXPECT_EQ(PopoverContainer(ModuleKind::memory, {}, environment, updateCards).columnChildren().size(), 2u);
}

TEST(FooterButton, CapsuleOnlyWhileThePointerIsOver) {
    int clicks = 0;
    FooterButton button(LabelText::verbatim("Settings"), "slider.horizontal.3", [&clicks] { ++clicks; });
    button.resize(button.sizeHint());
    auto capsuleAlpha = [&button] {
        // Rendered at scale 2, x = width is the horizontal centre of the doubled image, and row 2
        // sits near its top.
        return testing::render(button, 2).pixelColor(button.width(), 2).alpha();
    };
    EXPECT_EQ(capsuleAlpha(), 0);
    // Local, scene and global positions are all (5, 5), inside the button.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovering());
    EXPECT_GT(capsuleAlpha(), 0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.isHovering());
    EXPECT_EQ(capsuleAlpha(), 0);
    // The click still reaches the callback after hovering has ended.
    button.click();
    EXPECT_EQ(clicks, 1);
}

TEST(ModuleBadge, SizeTwentyIsATwentyPointSquareWithRadiusSixAndATenPointSymbol) {
    ModuleBadge badge(ModuleKind::cpu, 20);
    EXPECT_EQ(badge.size(), QSize(20, 20));
    EXPECT_DOUBLE_EQ(ModuleBadge::cornerRadius(20), 6);
    EXPECT_DOUBLE_EQ(ModuleBadge::symbolPointSize(20), 10);
    const QImage image = testing::render(badge, 2);
    // Scale 2 doubles the 20-point badge to 40 by 40 pixels.
    EXPECT_EQ(image.size(), QSize(40, 40));
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);               // outside the rounded corner
    // Pixel (20, 1) is the middle of the top edge, inside the square, where only the faint tint is
    // drawn.
    EXPECT_NEAR(image.pixelColor(20, 1).alphaF(), 0.16, 0.02);  // the tinted square's edge
    // The symbol at 10 points (its drawing's box, centred): solid ink inside that box only.
    const Size symbol = SymbolTable::size("cpu", 10);
    // Centring margin in points, doubled to pixels; a symbol 12 points wide would give (20 - 12) /
    // 2 = 4 points, so left = 8 and ink is allowed up to x < 32.
    const int left = static_cast<int>(std::floor((20 - symbol.width) / 2 * 2));
    const int top = static_cast<int>(std::floor((20 - symbol.height) / 2 * 2));
    int inked = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Pixels under alpha 200, such as anti-aliased edges and the 0.16 tint, are not
            // counted as ink.
            if (image.pixelColor(x, y).alpha() < 200) continue;
            EXPECT_TRUE(x >= left && x < 40 - left && y >= top && y < 40 - top) << x << "," << y;
            ++inked;
        }
    }
    // Requiring more than 30 solid pixels stops an undrawn symbol from passing the box check
    // vacuously.
    EXPECT_GT(inked, 30);
}

TEST(SelectionBackground, DrawsTheMarkOnlyWhenSelected) {
    auto* row = new MetricRow(LabelText::verbatim("Sensor"), "40 °C");
    // The unique_ptr owns the background, which becomes row's parent, so destroying it also
    // deletes row through Qt's parent ownership.
    std::unique_ptr<SelectionBackground> marked(vnSelected(row, false));
    marked->resize(200, 24);
    // At scale 2, x = 200 is the centre of the 200-wide widget; nothing is drawn there while
    // unselected.
    EXPECT_EQ(testing::render(*marked, 2).pixelColor(200, 2).alpha(), 0);
    marked->setSelected(true);
    const QImage image = testing::render(*marked, 2);
    EXPECT_GT(image.pixelColor(200, 2).alpha(), 0);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);  // radius 8: the corner stays clear
    EXPECT_EQ(row->parentWidget(), marked.get());
}

TEST(PopoverContainerGolden, BadgesFooterButtonsAndSelection) {
    QWidget sheet;
    sheet.resize(300, 110);
    int x = 8;
    for (ModuleKind kind : allModuleKinds) {
        // Each column is 40 points wide: a 20-point badge on the top row and a 32-point badge
        // below it.
        auto* badge = new ModuleBadge(kind, 20, &sheet);
        badge->move(x, 8);
        auto* large = new ModuleBadge(kind, 32, &sheet);
        // Shifting the 32-point badge left by 6 centres it under the small one: x - 6 + 16 = x +
        // 10, the small badge's centre.
        large->move(x - 6, 34);
        x += 40;
    }
    auto* idle = new FooterButton(
        LabelText::verbatim("Activity Monitor"), "arrow.up.forward.app", [] {}, &sheet);
    idle->setGeometry(QRect(QPoint(8, 76), idle->sizeHint()));
    auto* hovered = new FooterButton(
        LabelText::verbatim("Settings"), "slider.horizontal.3", [] {}, &sheet);
    hovered->setGeometry(QRect(QPoint(150, 76), hovered->sizeHint()));
    // Sets the hover state directly, without enter events, so the capsule appears in the picture.
    hovered->setHovering(true);
    auto* selected = new SelectionBackground(true, &sheet);
    selected->setGeometry(244, 74, 48, 28);
    setAppearance(&sheet, AppearanceVariant::light);
    // The scale-2 render, laid over the light background, is compared with the stored picture
    // named "frame-parts-light".
    golden::expectGolden(golden::onBackground(testing::render(sheet, 2), AppearanceVariant::light), "cards",
                         "frame-parts-light");
}

TEST(PopoverContainerGolden, ContainerInMidDrag) {
    Calls calls;
    ViewEnvironment environment = environmentCounting(calls);
    auto preferences = std::make_shared<PreferencesViewModel>();
    // The card order is kept in a fresh preferences model, so the three disk cards start in the
    // order given.
    environment.cardOrder = CardOrderStore::preferences(preferences);
    std::vector<QWidget*> cards{sampleCard("disks.summary"), sampleCard("disks.volumes"),
                                sampleCard("disks.history")};
    PopoverContainer container(ModuleKind::disks, cards, environment);
    setAppearance(&container, AppearanceVariant::dark);
    container.show();
    testing::layOut(container, 340);
    // Static, so one device is created on the first run and reused by later events and runs.
    static QPointingDevice* const mouse =
        new QPointingDevice("test mouse", 3, QInputDevice::DeviceType::Mouse,
                            QPointingDevice::PointerType::Generic, QInputDevice::Capability::Position, 1, 3);
    QWidget& dragged = *cards[0];
    // The grab point (40, 20) inside the first card is kept in global coordinates, and each event
    // is mapped back into the card.
    const QPointF start = dragged.mapToGlobal(QPointF(40, 20));
    // A press, then moves 20 and 80 points below it; the press names LeftButton as its button,
    // while the moves name none but report LeftButton as held.
    for (const auto& [type, dy] : {std::pair{QEvent::MouseButtonPress, 0.0},
                                   std::pair{QEvent::MouseMove, 20.0}, std::pair{QEvent::MouseMove, 80.0}}) {
        const QPointF global = start + QPointF(0, dy);
        QMouseEvent event(type, dragged.mapFromGlobal(global), global, global,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier, mouse);
        QApplication::sendEvent(&dragged, &event);
    }
    // ASSERT, so the golden comparison is skipped when no drag or drop marker took hold rather
    // than recording a still frame.
    ASSERT_TRUE(container.cards()->drag());
    ASSERT_TRUE(container.cards()->dropIndicatorY());
    golden::expectGolden(golden::onBackground(testing::render(container, 2), AppearanceVariant::dark),
                         "cards", "container-mid-drag-dark");
}

}  // namespace popover_container_tests
}  // namespace varnel
