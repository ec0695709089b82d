// A module page and an order-list row as a user drives them: the choices write the settings, the
// rows follow, the preview draws the new style, the row's picture loses its leading part.
#include "UI/Qt/Settings/ModulePane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "UI/MenuBar/BarRoundAdapter.h"
#include "UI/Qt/Dropdown/RestoreCardOrderRow.h"
#include "UI/Qt/Settings/FormRow.h"
#include "UI/Qt/Settings/FormSwitch.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/MenuBarItemView.h"
#include "UI/Qt/Settings/MenuPicker.h"
#include "UI/Qt/Settings/ModuleRow.h"
#include "UI/Qt/Settings/PreviewRenderer.h"
#include "UI/Qt/Settings/SegmentedPicker.h"
#include "UI/Qt/Settings/SettingsPageContext.h"
#include "UI/Qt/Settings/Tests/Support/PreviewSamples.h"
#include "UI/Settings/PreferencesWindowModel.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace module_pane_tests {

// A window's model, its preview adapter and the context of its pages.
struct Page {
    // Members are built in declaration order: renderer, window, bar, then context. The bar reads
    // the window's preview data, and the context uses all three, so that order is needed.
    explicit Page(DashboardModel& model, ModuleKind kind = ModuleKind::cpu)
        : window(model, PreferencesPane::module(kind)),
          bar(window.previewData()),
          context{window, renderer.renderer(), bar, {}, false} {}
    PreviewRenderer renderer;
    PreferencesWindowModel window;
    BarRoundAdapter bar;
    SettingsPageContext context;
};

// Finds the title's index among the picker's titles and emits activated with it, as a user's
// choice would, then processes events so the settings write and the rows follow.
void pick(FormRow* row, const std::string& title) {
    // An assertion failing here returns from pick only, not from the calling test.
    ASSERT_NE(row, nullptr);
    // This cast takes it as given that the row's control is a MenuPicker.
    auto* menu = static_cast<MenuPicker*>(row->control());
    const std::vector<std::string> titles = menu->titles();
    const auto found = std::find(titles.begin(), titles.end(), title);
    ASSERT_NE(found, titles.end()) << title;
    Q_EMIT menu->activated(static_cast<int>(found - titles.begin()));
    QApplication::processEvents();
}

// A missing row counts as not shown.
bool shown(const ModulePane& pane, const std::string& label) {
    const FormRow* row = pane.row(label);
    return row != nullptr && !row->isHidden();
}

TEST(ModulePane, ChoosingCoresShowsItsRowsAndTheSwitchesWriteAtOnce) {
    DashboardModel model;
    samples::fillRunningMachine(model);
    Page page(model);
    ModulePane pane(ModuleKind::cpu, page.context);
    pane.resize(520, 900);
    pane.show();
    QApplication::processEvents();
    // The Cores row stays hidden until the Graph choice is Cores.
    EXPECT_FALSE(shown(pane, "Cores"));
    // The preview's width while it draws text only, kept to compare with after the graph changes.
    const int textWidth = pane.preview()->sizeHint().width();

    pick(pane.row("Graph"), "Cores");
    EXPECT_EQ(model.preferences.settings(ModuleKind::cpu).menuBar.graph, MenuBarGraph::cores);
    EXPECT_TRUE(shown(pane, "Cores"));
    EXPECT_TRUE(shown(pane, "One column per core type"));
    EXPECT_EQ(static_cast<MenuPicker*>(pane.row("Cores")->control())->titles(),
              (std::vector<std::string>{"All", "Efficiency only", "Performance only"}));
    EXPECT_GT(pane.preview()->sizeHint().width(), textWidth);  // the preview draws the columns too

    pick(pane.row("Cores"), "Performance only");
    // The third title, "Performance only", is stored as coreLevel 1.
    EXPECT_EQ(model.preferences.settings(ModuleKind::cpu).menuBar.coreLevel, 1);
    pick(pane.row("Graph"), "Line");
    EXPECT_FALSE(shown(pane, "Cores"));
    // Going back to Line hides the Cores row, but the stored level stays.
    EXPECT_EQ(model.preferences.settings(ModuleKind::cpu).menuBar.coreLevel, 1);

    FormRow* processes = pane.row("Processes in list");
    ASSERT_NE(processes, nullptr);
    // The process count is disabled until the process list is switched on.
    EXPECT_FALSE(processes->control()->isEnabled());
    QTest::mouseClick(pane.row("Show process list")->control(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(model.preferences.settings(ModuleKind::cpu).showsProcesses);
    EXPECT_TRUE(processes->control()->isEnabled());

    QTest::mouseClick(pane.row("Show the average of each core type")->control(), Qt::LeftButton);
    // This is checked without processing events, so the switch writes the preference at once.
    EXPECT_FALSE(model.preferences.cpuSplitClusters());
    // The CPU page has no public IP row.
    EXPECT_EQ(pane.row("Show public IP"), nullptr);
}

TEST(ModulePane, ThePreviewMovesWithTheLiveFiguresAndShowsThePanelsSquarePicture) {
    DashboardModel model;
    samples::fillRunningMachine(model);
    // User 0.2 plus system 0.1 makes the 30 looked for in the preview's label.
    model.cpu.setUser(0.2);
    model.cpu.setSystem(0.1);
    Page page(model);
    BarRoundAdapter live(model);
    // A live adapter over the dashboard model itself, so the previews follow the model's new
    // samples.
    page.context.liveBar = &live;
    ModulePane pane(ModuleKind::cpu, page.context);
    pane.show();
    QApplication::processEvents();
    const std::string before = pane.preview()->picture().accessibilityLabel;
    EXPECT_NE(before.find("30"), std::string::npos) << before;
    auto* square = pane.findChild<QWidget*>(QStringLiteral("PanelSquare"));
    ASSERT_NE(square, nullptr);
    EXPECT_TRUE(square->isHidden());  // the items are not in a panel of square boxes
    // The items go to a dark panel of 16 px squares: the page shows the picture it is given.
    model.setPanelSquare(PanelSquare{16, 0xff353535u});
    QApplication::processEvents();
    EXPECT_FALSE(square->isHidden());
    EXPECT_EQ(square->accessibleName().toStdString(), "CPU 30\u202F%");
    const QImage shown = square->grab().toImage();
    // Counts the pixels whose gray level is above 200.
    int ink = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ink += qGray(shown.pixel(x, y)) > 200;
    EXPECT_GT(ink, 20);  // white figure and mark on the dark panel

    // A sample: the previews show the item's new figure, as the status item does.
    model.cpu.setUser(0.6);
    QApplication::processEvents();
    const std::string after = pane.preview()->picture().accessibilityLabel;
    EXPECT_NE(after.find("70"), std::string::npos) << after;
    EXPECT_EQ(square->accessibleName().toStdString(), "CPU 70\u202F%");

    // The item drew its steadied figure: the page says which switches don't change it, and its two
    // pictures still show one figure, the one of the same sample with the same rounding.
    const auto note = [&]() -> const FormText* {
        // FormText declares no meta-object of its own: the children are told by their C++ type.
        for (const QWidget* child : pane.findChildren<QWidget*>())
            if (const auto* text = dynamic_cast<const FormText*>(child);
                text != nullptr && text->isVisibleTo(&pane) &&
                text->text().find("square box") != std::string::npos)
                return text;
        return nullptr;
    };
    EXPECT_EQ(note(), nullptr);
    // The panel reports 66 % for CPU: the square keeps the model's 70 %, and the note about
    // switches that don't change it appears.
    model.setPanelFigures({{ModuleKind::cpu, "66\u202F%"}});
    QApplication::processEvents();
    EXPECT_EQ(square->accessibleName().toStdString(), "CPU 70\u202F%");
    EXPECT_NE(note(), nullptr);
    // Figures whose rounding a steadied figure would hold apart: 5.6 % and 99.6 %.
    for (const double user : {0.05, 0.995}) {
        model.cpu.setUser(user);
        model.cpu.setSystem(0.006);
        QApplication::processEvents();
        const std::string strip = pane.preview()->picture().accessibilityLabel;
        const std::string squared = square->accessibleName().toStdString();
        // Takes the text after the first space, the figure with its unit: "100 %" from "CPU 100
        // %".
        const std::string figure = squared.substr(squared.find(' ') + 1);
        // The strip's label must contain the very same figure that the square shows.
        EXPECT_NE(strip.find(figure), std::string::npos) << strip << " beside " << squared;
    }
    EXPECT_EQ(square->accessibleName().toStdString(), "CPU 100\u202F%");

    // Show: GPU: the square names the GPU, whose figure it shows.
    model.gpu.setHasData(true);
    model.gpu.setName("Integrated Graphics");
    model.gpu.setDeviceUtilization(0.42);
    auto* show = dynamic_cast<SegmentedPicker*>(pane.row("Show")->control());
    ASSERT_NE(show, nullptr);
    ASSERT_EQ(show->titles(), (std::vector<std::string>{"CPU", "GPU", "CPU & GPU"}));
    // Choosing the second segment, GPU, stores labeled as gpu. The square then names the GPU and
    // shows its 0.42 utilization as 42 %.
    show->choose(1);
    QApplication::processEvents();
    EXPECT_EQ(model.preferences.settings(ModuleKind::cpu).menuBar.labeled, LabeledSources::gpu);
    EXPECT_EQ(square->accessibleName().toStdString(), "GPU 42\u202F%");
}

TEST(ModulePane, NetworkScaleInBitsTheNoteAndTheFooter) {
    DashboardModel model;
    // The unit is set before the page is built, so Scale lists bit rates.
    model.preferences.setNetworkUnit(NetworkUnit::bits);
    Page page(model, ModuleKind::network);
    ModulePane pane(ModuleKind::network, page.context);
    pane.resize(520, 1000);
    pane.show();
    QApplication::processEvents();
    EXPECT_EQ(static_cast<MenuPicker*>(pane.row("Scale")->control())->titles(),
              (std::vector<std::string>{"Automatic", "kbit/s", "Mbit/s"}));
    EXPECT_TRUE(shown(pane, "Connection status dot"));
    EXPECT_NE(pane.row("Interface icon"), nullptr);
    // With Text set to None, the rows that shape the text hide, while the status dot row stays.
    pick(pane.row("Text"), "None");
    EXPECT_FALSE(shown(pane, "Scale"));
    EXPECT_FALSE(shown(pane, "Decimal places"));
    EXPECT_TRUE(shown(pane, "Connection status dot"));

    // The click writes the preference at once, with no event processing in between.
    QTest::mouseClick(pane.row("Show public IP")->control(), Qt::LeftButton);
    EXPECT_TRUE(model.preferences.lookUpPublicAddress());
    EXPECT_EQ(pane.shown().footer,
              "Reading each process\u2019s traffic uses a few tenths of a percent of CPU during "
              "heavy network activity.");
}

TEST(ModulePane, MemoryValueIsASegmentedPickerAndTheCardOrderRowRestores) {
    DashboardModel model;
    // A stored card order, so the restore row has something to reset.
    model.preferences.update(ModuleKind::memory, [](ModuleSettings& s) {
        s.cardOrder = {"processes", "pressure"};
    });
    Page page(model, ModuleKind::memory);
    ModulePane pane(ModuleKind::memory, page.context);
    pane.show();
    QApplication::processEvents();
    auto* value = dynamic_cast<SegmentedPicker*>(pane.row("Value")->control());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->titles(), (std::vector<std::string>{"Pressure", "Usage"}));
    value->choose(1);
    EXPECT_EQ(model.preferences.settings(ModuleKind::memory).menuBar.memoryValue, MemoryBarValue::usage);
    RestoreCardOrderRow* restore = nullptr;  // no meta-object of its own: findChild would take any widget
    // Each match overwrites the last, so the last RestoreCardOrderRow found is the one used.
    for (QWidget* child : pane.findChildren<QWidget*>())
        if (auto* row = dynamic_cast<RestoreCardOrderRow*>(child)) restore = row;
    ASSERT_NE(restore, nullptr);
    restore->button()->click();
    // Restoring empties the stored card order.
    EXPECT_TRUE(model.preferences.settings(ModuleKind::memory).cardOrder.empty());
}

TEST(ModuleRow, SensorsOffIsDimmedWithADisabledSwitchAndANarrowRowShowsThePicturesTrailingPart) {
    DashboardModel model;
    samples::fillRunningMachine(model);
    Page page(model);
    ModuleRow sensors(ModuleKind::sensors, moduleSettingsBinding(model.preferences, ModuleKind::sensors),
                      page.bar, page.renderer.renderer());
    // Sensors are off in the sample machine, so the row's switch is disabled, its tooltip says
    // where to turn it on, and its picture is drawn at 0.35 opacity.
    EXPECT_FALSE(sensors.toggle()->isEnabled());
    EXPECT_EQ(sensors.toggle()->toolTip().toStdString(), "Turn on in Settings \u2192 Sensors");
    EXPECT_DOUBLE_EQ(sensors.picture()->opacity(), 0.35);

    ModuleRow cpu(ModuleKind::cpu, moduleSettingsBinding(model.preferences, ModuleKind::cpu), page.bar,
                  page.renderer.renderer());
    EXPECT_TRUE(cpu.toggle()->isEnabled());
    EXPECT_TRUE(cpu.toggle()->toolTip().isEmpty());
    const int picture = cpu.picture()->sizeHint().width();
    // 190 px is narrower than the picture. The picture keeps its full width, and its right edge
    // sits at the box's last pixel, so the leading part is cut off.
    cpu.resize(190, 30);
    cpu.show();
    QApplication::processEvents();
    ASSERT_LT(cpu.pictureBox()->width(), picture);
    EXPECT_EQ(cpu.picture()->width(), picture);
    EXPECT_EQ(cpu.picture()->geometry().right(), cpu.pictureBox()->width() - 1);

    // Turning CPU off writes at once. The dimming shows only after events are processed.
    QTest::mouseClick(cpu.toggle(), Qt::LeftButton);
    EXPECT_FALSE(model.preferences.settings(ModuleKind::cpu).isEnabled);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(cpu.picture()->opacity(), 0.35);
}

}  // namespace module_pane_tests
}  // namespace varnel
