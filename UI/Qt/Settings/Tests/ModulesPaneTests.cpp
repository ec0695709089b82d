// The Menu Bar page as a user meets it offscreen: its sections follow the mode and the modules, the
// strip measures its cells, the notch checkboxes keep one, the accessibility actions move and add,
// the turn-on alert asks first; and pictures of the page, light and dark, left for review.
#include "UI/Qt/Settings/ModulesPane.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include "UI/MenuBar/BarRoundAdapter.h"
#include "UI/Qt/Settings/ArrangeDrag.h"
#include "UI/Qt/Settings/BarArrangeStrip.h"
#include "UI/Qt/Settings/DisclosureGroup.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/MenuBarStrip.h"
#include "UI/Qt/Settings/OffBarTray.h"
#include "UI/Qt/Settings/PreferencesView.h"
#include "UI/Qt/Settings/PreviewRenderer.h"
#include "UI/Qt/Settings/SegmentedPicker.h"
#include "UI/Qt/Settings/SettingsPageContext.h"
#include "UI/Qt/Settings/Tests/Support/PreviewSamples.h"
#include "UI/Settings/PreferencesWindowModel.h"
#include "UI/Settings/Tests/Support/ArrangedModules.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace modules_pane_tests {

using K = ModuleKind;
using testing::arrange;
using testing::visibleKinds;

// Six rounds of event processing, so that posted layout, model and executor work has reached the
// page before a check.
void settle() {
    for (int turn = 0; turn < 6; ++turn)
        QApplication::processEvents();
}

// Members are built in declaration order, so the renderer, window and bar exist before the context
// that refers to them.
struct Page {
    explicit Page(DashboardModel& model)
        : window(model, PreferencesPane::modules()),
          bar(window.previewData()),
          context{window, renderer.renderer(), bar, {}, false} {}
    PreviewRenderer renderer;
    PreferencesWindowModel window;
    BarRoundAdapter bar;
    SettingsPageContext context;
};

// Null when the widget has no accessible interface, or when that interface has no actions.
QAccessibleActionInterface* actions(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face != nullptr ? face->actionInterface() : nullptr;
}

TEST(ModulesPane, PerModuleShowsFourSectionsAndTheStripMeasuresItsCells) {
    DashboardModel model;
    samples::fillRunningMachine(model);
    // These modules are shown in this order, and the others are off.
    arrange(model, {K::cpu, K::memory, K::network, K::battery});
    Page page(model);
    ModulesPane pane(page.context);
    pane.resize(640, 1200);
    pane.show();
    settle();
    EXPECT_TRUE(pane.notchSection()->isHidden());
    EXPECT_TRUE(pane.notchRow()->isHidden());
    EXPECT_EQ(pane.modePicker()->titles(), (std::vector<std::string>{"One per module", "Combined"}));
    // An rfind from position 0 returning 0 is a starts-with check.
    EXPECT_EQ(pane.previewSection()->footerNotes().front()->text().rfind("Drag the items to reorder them", 0),
              0u);
    // One item per module, so no combined box.
    EXPECT_EQ(pane.strip()->box(), nullptr);
    const BarArrangeDrag& drag = pane.strip()->model().drag();
    ASSERT_EQ(drag.frames.size(), 4u);
    double previous = -1;
    // The cells' frames run left to right in the arranged order, each 22 px tall.
    for (K kind : {K::cpu, K::memory, K::network, K::battery}) {
        const Rect frame = drag.frames.at(kind);
        EXPECT_GT(frame.x, previous) << toString(kind);
        EXPECT_EQ(frame.height, 22);
        previous = frame.x;
    }
    // Neighbouring cells stand at least 15.5 px apart.
    EXPECT_GE(drag.frames.at(K::memory).x - drag.frames.at(K::cpu).maxX(), 15.5);
    // The tray: disks, sensors and weather are off.
    for (K kind : {K::disks, K::sensors, K::weather})
        EXPECT_NE(pane.tray()->chip(kind), nullptr);
    EXPECT_TRUE(pane.tray()->emptyText()->isHidden());
    // The single list holds every module, in stored order.
    pane.lists()->setExpanded(true);
    settle();
    ASSERT_EQ(pane.listRows().size(), 1u);
    EXPECT_EQ(pane.listRows()[0].size(), allModuleKinds.size());
}

TEST(ModulesPane, CombinedShowsTheBoxTheNotchChoiceAndTheNotchRow) {
    DashboardModel model;
    samples::fillRunningMachine(model);
    // The second list names the modules kept out of the combined box, here network.
    arrange(model, {K::cpu, K::memory, K::network}, {K::network}, BarMode::combined);
    Page page(model);
    ModulesPane pane(page.context);
    pane.resize(640, 1400);
    pane.show();
    settle();
    ASSERT_NE(pane.strip()->box(), nullptr);
    ASSERT_TRUE(pane.strip()->model().drag().box.has_value());
    const Rect box = *pane.strip()->model().drag().box;
    // The cells of the combined modules lie inside the box's frame.
    for (K kind : {K::cpu, K::memory}) {
        const Rect cell = pane.strip()->model().drag().frames.at(kind);
        EXPECT_GE(cell.x, box.x) << toString(kind);
        EXPECT_LE(cell.maxX(), box.maxX()) << toString(kind);
    }
    // Network, kept out, lies past the box's right edge.
    EXPECT_GT(pane.strip()->model().drag().frames.at(K::network).x, box.maxX());
    EXPECT_FALSE(pane.notchSection()->isHidden());
    EXPECT_TRUE(pane.notchRow()->isHidden());
    auto boxes = pane.notchBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    auto* first = static_cast<QCheckBox*>(boxes[0]);
    EXPECT_TRUE(first->isChecked());
    // Unchecking the first box leaves the second as the only checked one. It is disabled so it
    // can't be unchecked too, the notch row appears, and memory alone is stored.
    QTest::mouseClick(first, Qt::LeftButton);
    settle();
    // The boxes are fetched again after the click rather than reused.
    boxes = pane.notchBoxes();
    EXPECT_FALSE(static_cast<QCheckBox*>(boxes[0])->isChecked());
    EXPECT_TRUE(static_cast<QCheckBox*>(boxes[1])->isChecked());
    EXPECT_FALSE(boxes[1]->isEnabled());
    EXPECT_FALSE(pane.notchRow()->isHidden());
    EXPECT_EQ(model.preferences.notchModules(), (std::vector<K>{K::memory}));
    // The notch strip draws the combined item as the memory module alone, then network.
    EXPECT_EQ(pane.notchStrip()->items().size(), 2u);
    // Lists: two groups with menus.
    pane.lists()->setExpanded(true);
    settle();
    ASSERT_EQ(pane.listRows().size(), 2u);
    EXPECT_EQ(pane.listRows()[1].size(), 1u);
}

TEST(ModulesPane, EachShowingReadsThePanelsSettingsAgainAndTheNoteFollowsThem) {
    // Items kept from a panel of an 18 px row: the row's size brings them back. The panel's icon
    // size is set to 12 px and its row to 26 px while no page is shown; the box stays 12 px, and what
    // brings the items back is now the icon size.
    using Setting = TrayPicture::TrayRemedy::Setting;
    DashboardModel model;
    samples::fillRunningMachine(model);
    arrange(model, {K::cpu, K::memory});
    model.setItemsKeptFromPanel(true);
    // The remedy set before the page shows asks about the row size. Every read below replaces it
    // with panelSays.
    model.setPanelRemedy(TrayPicture::TrayRemedy{Setting::rowSize, 20});
    std::optional<TrayPicture::TrayRemedy> panelSays = TrayPicture::TrayRemedy{Setting::panelIconSize, 16};
    int reads = 0;
    Page page(model);
    // Counts the reads, and sets whatever panelSays holds at that moment as the panel's remedy.
    page.context.actions.readPanelSettings = [&] {
        ++reads;
        model.setPanelRemedy(panelSays);
    };
    ModulesPane pane(page.context);
    // The footer note about the desktop's panel, or an empty string when there is none.
    const auto note = [&] {
        for (const FormText* text : pane.previewSection()->footerNotes())
            if (text->text().starts_with("The desktop\u2019s panel")) return text->text();
        return std::string();
    };
    pane.resize(640, 1200);
    pane.show();
    settle();
    // Showing reads the panel once. The note follows what was read, the panel's icon size, and not
    // the earlier row size.
    EXPECT_EQ(reads, 1);
    EXPECT_NE(note().find("make its Icon size at least 16 px"), std::string::npos) << note();
    EXPECT_EQ(note().find("Row size"), std::string::npos) << note();
    // Closed and opened again after the tray got a fixed icon size of 12 px: read again.
    pane.hide();
    panelSays = TrayPicture::TrayRemedy{Setting::trayIconSize, 16};
    pane.show();
    settle();
    EXPECT_EQ(reads, 2);
    EXPECT_NE(note().find("fixed icon size of at least 16 px"), std::string::npos) << note();
    EXPECT_EQ(note().find("Row size"), std::string::npos) << note();
    // The row made 14 px: the tray's icon size alone no longer brings them back, the row has to grow too.
    pane.hide();
    // The third value adds a row size the panel also needs, so the note names both.
    panelSays = TrayPicture::TrayRemedy{Setting::trayIconSize, 16, 16};
    pane.show();
    settle();
    EXPECT_NE(note().find("fixed icon size of at least 16 px"), std::string::npos) << note();
    EXPECT_NE(note().find("Its Row size needs to be at least 16 px as well"), std::string::npos) << note();
}

TEST(ModulesPane, AccessibilityActionsMoveAddAndTheAlertAsksFirst) {
    DashboardModel model;
    samples::fillRunningMachine(model);
    arrange(model, {K::cpu, K::memory, K::network});
    Page page(model);
    ModulesPane pane(page.context);
    pane.resize(640, 1200);
    pane.show();
    settle();
    QAccessibleActionInterface* cpu = actions(pane.strip()->cell(K::cpu));
    ASSERT_NE(cpu, nullptr);
    // CPU is first, yet Move Left is still listed.
    EXPECT_EQ(cpu->actionNames(), (QStringList{"Move Left", "Move Right", "Remove from Panel"}));
    // Move Right swaps CPU with Memory, its right neighbour.
    cpu->doAction("Move Right");
    EXPECT_EQ(visibleKinds(model), (std::vector<K>{K::memory, K::cpu, K::network}));
    settle();

    QAccessibleActionInterface* disks = actions(pane.tray()->chip(K::disks));
    ASSERT_NE(disks, nullptr);
    EXPECT_EQ(disks->actionNames(), QStringList{"Add to Panel"});
    // Adding from the tray puts the module at the end.
    disks->doAction("Add to Panel");
    EXPECT_EQ(visibleKinds(model), (std::vector<K>{K::memory, K::cpu, K::network, K::disks}));
    settle();

    // Sensors is turned off in its settings, so adding it raises an alert instead of adding.
    actions(pane.tray()->chip(K::sensors))->doAction("Add to Panel");
    settle();
    ASSERT_NE(pane.alert(), nullptr);
    EXPECT_EQ(pane.alert()->text(), "Turn on Sensors?");
    EXPECT_EQ(pane.alert()->informativeText().toStdString(), PendingTurnOn::note(K::sensors));
    const auto button = [&](const QString& title) -> QAbstractButton* {
        for (QAbstractButton* candidate : pane.alert()->buttons())
            if (candidate->text() == title) return candidate;
        return nullptr;
    };
    ASSERT_NE(button("Cancel"), nullptr);
    // Cancel clears the pending request, leaves Sensors off and removes the alert.
    button("Cancel")->click();
    settle();
    EXPECT_EQ(pane.model().pending(), std::nullopt);
    EXPECT_FALSE(model.preferences.settings(K::sensors).isEnabled);
    EXPECT_EQ(pane.alert(), nullptr);

    actions(pane.tray()->chip(K::sensors))->doAction("Add to Panel");
    settle();
    ASSERT_NE(pane.alert(), nullptr);
    // Turn On enables Sensors and adds it at the end.
    button("Turn On")->click();
    settle();
    EXPECT_TRUE(model.preferences.settings(K::sensors).isEnabled);
    EXPECT_EQ(visibleKinds(model).back(), K::sensors);
    EXPECT_EQ(pane.model().pending(), std::nullopt);
}

TEST(ModulesPane, DropTargetsTakeTheIdentifierOnlyWhileAModuleIsDragged) {
    DashboardModel model;
    samples::fillRunningMachine(model);
    arrange(model, {K::cpu, K::memory, K::network});
    Page page(model);
    ModulesPane pane(page.context);
    pane.resize(640, 1200);
    pane.show();
    settle();
    ArrangeDragSession& session = pane.model().session();
    // The drag's data: the identifier in both forms; plain text alone; another text.
    std::unique_ptr<QMimeData> both(makeArrangeMimeData());
    EXPECT_EQ(both->text().toStdString(), std::string(arrangeDragType));
    EXPECT_EQ(both->data(QString::fromUtf8(arrangeDragFormat.data())).toStdString(),
              std::string(arrangeDragType));
    QMimeData plain;
    plain.setText(QString::fromUtf8(arrangeDragType.data()));
    QMimeData other;
    other.setText(QStringLiteral("com.ostrand.VarnelZuvuz.arrange "));
    // Sends a drag-enter at (5, 5) and returns whether the target accepted it.
    const auto enters = [&](QWidget* target, const QMimeData* data) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        return enter.isAccepted();
    };
    EXPECT_FALSE(enters(pane.strip(), both.get()));  // nothing is dragged
    EXPECT_FALSE(enters(pane.tray(), both.get()));
    EXPECT_FALSE(pane.tray()->isTargeted());
    // A module drag is now under way, so both targets accept the identifier. The tray shows itself
    // as targeted until the drag leaves.
    session.startModule(K::network);
    EXPECT_TRUE(enters(pane.strip(), both.get()));
    EXPECT_TRUE(enters(pane.tray(), both.get()));
    EXPECT_TRUE(pane.tray()->isTargeted());
    QDragLeaveEvent leave;
    QApplication::sendEvent(pane.tray(), &leave);
    EXPECT_FALSE(pane.tray()->isTargeted());

    // A plain-text drop of another text does nothing and keeps the session.
    const auto drop = [&](QWidget* target, const QMimeData* data) {
        enters(target, data);
        QDropEvent event(QPointF(5, 5), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
        settle();
    };
    // Data carrying another text leaves the session and Network as they were.
    drop(pane.tray(), &other);
    EXPECT_EQ(session.module(), K::network);
    EXPECT_TRUE(model.preferences.settings(K::network).isEnabled);
    // The identifier as plain text: the tray takes network off (through the main executor).
    drop(pane.tray(), &plain);
    EXPECT_FALSE(model.preferences.settings(K::network).isEnabled);
    EXPECT_EQ(session.module(), std::nullopt);
}

TEST(ModulesPane, PicturesLightAndDark) {
    const QString folder = QStringLiteral(VARNEL_SETTINGS_PICTURES);
    ASSERT_TRUE(QDir().mkpath(folder));
    PreviewRenderer renderer;
    struct Shot {
        const char* name;
        std::function<void(DashboardModel&)> arrange;
        std::function<void(ModulesPane&)> act;
    };
    // Each shot gives its picture's name, the arrangement to set, and what to do on the page once
    // it is shown.
    const std::vector<Shot> shots{
        {"menubar-per-module",
         [](DashboardModel& m) {
             arrange(m, {K::cpu, K::memory, K::network, K::battery});
         },
         [](ModulesPane& pane) { pane.lists()->setExpanded(true); }},
        {"menubar-combined",
         [](DashboardModel& m) {
             arrange(m, {K::cpu, K::memory, K::network, K::battery}, {K::battery}, BarMode::combined);
             m.showBarOnScreen(
                 BarOnScreen({BarOnScreen::Item::combined(), BarOnScreen::Item::module(K::battery)}, {0}));
         },
         [](ModulesPane& pane) { pane.lists()->setExpanded(true); }},
        {"menubar-notch",
         [](DashboardModel& m) {
             arrange(m, {K::cpu, K::memory, K::network}, {}, BarMode::combined);
         },
         [](ModulesPane&) {}},
        {"menubar-dragging",
         [](DashboardModel& m) {
             arrange(m, {K::cpu, K::memory, K::network, K::battery}, {K::battery}, BarMode::combined);
         },
         [](ModulesPane& pane) {
             // Starts a drag of Battery and puts the drop mark 30 px into the combined box, so the
             // picture shows the strip mid-drag.
             BarArrangeModel& strip = pane.strip()->model();
             pane.model().session().startModule(K::battery);
             const Rect box = *strip.drag().box;
             strip.updateMark(box.x + 30, false);
         }},
    };
    for (const Shot& shot : shots) {
        for (const bool dark : {false, true}) {
            DashboardModel model;
            samples::fillRunningMachine(model);
            shot.arrange(model);
            // The whole preferences view is drawn, and its page is the ModulesPane.
            PreferencesView view(model, PreferencesPane::modules(), renderer.renderer(), {});
            view.setAppearancePreference(dark ? AppearancePreference::dark : AppearancePreference::light);
            view.resize(720, 1400);
            view.show();
            settle();
            auto* pane = dynamic_cast<ModulesPane*>(view.page());
            ASSERT_NE(pane, nullptr);
            shot.act(*pane);
            settle();
            const QImage image = view.grab().toImage();
            const QString file =
                folder + QStringLiteral("/%1-%2.png").arg(shot.name, dark ? "dark" : "light");
            EXPECT_TRUE(image.save(file)) << file.toStdString();
        }
    }
    // The alert over the page.
    for (const bool dark : {false, true}) {
        DashboardModel model;
        samples::fillRunningMachine(model);
        arrange(model, {K::cpu, K::memory});
        PreferencesView view(model, PreferencesPane::modules(), renderer.renderer(), {});
        view.setAppearancePreference(dark ? AppearancePreference::dark : AppearancePreference::light);
        view.resize(720, 900);
        view.show();
        settle();
        auto* pane = dynamic_cast<ModulesPane*>(view.page());
        ASSERT_NE(pane, nullptr);
        // Adding Weather, which is off, through the arrangement raises the same turn-on alert as
        // the tray's action.
        pane->model().arrangement().add(K::weather);
        settle();
        ASSERT_NE(pane->alert(), nullptr);
        // The alert is a window of its own, yet it takes the page's light or dark.
        EXPECT_EQ(pane->alert()->palette().color(QPalette::Window).lightness() < 128, dark);
        const QString file = folder + QStringLiteral("/menubar-alert-%1.png").arg(dark ? "dark" : "light");
        EXPECT_TRUE(pane->alert()->grab().toImage().save(file)) << file.toStdString();
    }
}

}  // namespace modules_pane_tests
}  // namespace varnel
