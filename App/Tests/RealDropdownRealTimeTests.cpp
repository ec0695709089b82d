// The dropdown's root over figures of this machine: the real readers feed a dashboard model through the
// engine and the dashboard adapter for a few passes, each module's root is built and rendered offscreen,
// and the figures its cards read are checked against the system's own tools.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "App/LinuxMachine.h"
#include "App/Sampling/DashboardAdapter.h"
#include "App/Sampling/MachineSampling.h"
#include "App/TestSupport/QtTestApplication.h"
#include "Core/Samples/MetricsStore.h"
#include "Core/Samples/SampleBatch.h"
#include "Foundation/RunLoop.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/ModuleDropdowns.h"
#include "UI/Qt/Dropdown/PopoverRoot.h"
#include "UI/Qt/Dropdown/SidePanelContainer.h"
#include "UI/Qt/QtClipboard.h"
#include "UI/Qt/QtMainExecutor.h"
#include "UI/Values/VNColor.h"

namespace varnel {
namespace real_dropdown_real_time_tests {

using namespace std::chrono_literals;

/// Where the pictures go: $VARNEL_PICTURES when set, else "dropdown-pictures" in the working folder.
std::filesystem::path picturesFolder() {
    // An empty VARNEL_PICTURES counts as unset; create_directories makes the folder and its
    // parents and does nothing if they exist.
    const char* chosen = std::getenv("VARNEL_PICTURES");
    std::filesystem::path folder = chosen != nullptr && *chosen != '\0'
                                       ? std::filesystem::path(chosen)
                                       : std::filesystem::current_path() / "dropdown-pictures";
    std::filesystem::create_directories(folder);
    return folder;
}

// Runs the command through the shell and returns all it printed on stdout, in 4096-byte chunks
// until fread gives 0; stderr is not captured, and a failed popen gives an empty string.
std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

// /proc/meminfo gives MemTotal in kibibytes: "MemTotal: 16384 kB" returns 16384 × 1024 = 16777216
// bytes. Every other line is skipped to its newline; 0 if no MemTotal line is found.
double memTotalBytes() {
    std::ifstream in("/proc/meminfo");
    std::string label;
    double kibibytes = 0;
    while (in >> label) {
        if (label == "MemTotal:") {
            in >> kibibytes;
            return kibibytes * 1024;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

/// The sizes in bytes of the file systems df lists.
std::multiset<double> dfSizes() {
    // -B1 gives sizes in bytes and --output=size only that column; a multiset keeps duplicates, as
    // several file systems can share a size.
    std::istringstream in(commandOutput("df -B1 --output=size 2>/dev/null"));
    std::multiset<double> sizes;
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        if (!line.empty()) sizes.insert(std::stod(line));
    }
    return sizes;
}

// Paints at twice the widget's size: with a pixel ratio of 2 the widget draws in its own
// coordinates, so a 340 × 600 widget gives a 680 × 1200 image. The ratio is set back to 1 so
// saving and drawImage treat it as plain pixels; the fill is the appearance's popover background
// with its alpha dropped.
QImage renderWhole(QWidget& widget, AppearanceVariant appearance) {
    constexpr double scale = 2;
    QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    const Color background = VNColor::popoverBackground.resolve(appearance);
    image.fill(QColor::fromRgbF(static_cast<float>(background.red), static_cast<float>(background.green),
                                static_cast<float>(background.blue)));
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.setDevicePixelRatio(1);
    return image;
}

class RealDropdown : public ::testing::Test {
protected:
    // The offscreen application must exist before any widget is made.
    void SetUp() override { testing::ensureApplication(); }
};

TEST_F(RealDropdown, EveryModulesRootRendersFromThisMachinesFigures) {
    RunLoop main;
    MetricsStore store;
    DashboardModel model;
    DashboardAdapter adapter(model, processDesktopIDs());
    MachineSampling sampling(store, main,
                             SamplingConfiguration(std::chrono::seconds(2), std::chrono::seconds(1), 2.5, 5,
                                                   8, std::chrono::seconds(2), std::chrono::seconds(10)),
                             &machineSamplingReaders);
    // Every module the cards read gets all four demands, so the readers gather per-core and
    // disk-space figures too.
    for (ModuleID id :
         {ModuleID::cpu, ModuleID::memory, ModuleID::network, ModuleID::disks, ModuleID::battery})
        store.setDemand(Demand{Demand::menuBar, Demand::detail, Demand::perCore, Demand::diskSpace}, id);
    int batches = 0;
    // Each batch goes into the model; the second stops the loop.
    sampling.onSample = [&](const sampling::SampleBatch& batch) {
        adapter.apply(store, batch);
        if (++batches == 2) main.stop();
    };
    // A guard for one minute stops the loop if two batches never come, and the assertion below
    // then fails.
    main.scheduleAt(main.now() + 60s, 0s, [&](bool) { main.stop(); });
    sampling.start();
    main.run();
    // Sampling is stopped before the model is read, so no batch changes it during the checks.
    sampling.stopForExit();
    ASSERT_GE(batches, 2) << "too few passes in 60 s";

    // The figures the cards show, against the system's own view.
    const long online = std::stol(commandOutput("nproc --all"));
    // nproc --all counts every installed processor, not only those this process may use; stol
    // takes the leading number and ignores the newline.
    EXPECT_EQ(static_cast<long>(model.cpu.cores().size()), online);
    EXPECT_DOUBLE_EQ(model.memory.totalBytes(), memTotalBytes());
    const auto sizes = dfSizes();
    ASSERT_FALSE(model.disks.volumes().empty());
    // Each volume's total must equal exactly one of the sizes df lists.
    for (const VolumeInfo& volume : model.disks.volumes())
        EXPECT_GT(sizes.count(volume.totalBytes), 0u)
            << volume.name << " " << volume.totalBytes << " B is not a size df lists";

    // Every module dropdown that exists, as the application installs them.
    QtClipboard clipboard;
    QtMainExecutor executor;
    ModuleViewBuilders builders;
    installModuleDropdowns(builders, clipboard, executor);

    const std::filesystem::path folder = picturesFolder();
    // The CPU, memory and network roots get this switcher and the combined flag; every other kind
    // gets neither.
    const std::vector<ModuleKind> switcher{ModuleKind::cpu, ModuleKind::memory, ModuleKind::network};
    for (ModuleKind kind : allModuleKinds) {
        for (AppearanceVariant appearance : {AppearanceVariant::light, AppearanceVariant::dark}) {
            const bool combined = std::find(switcher.begin(), switcher.end(), kind) != switcher.end();
            PopoverRoot root(kind, model, VNActions{}, 700, combined ? std::optional(switcher) : std::nullopt,
                             combined, {}, builders);
            setAppearance(&root, appearance);
            // Laid out at the width the pictures use, with the height that width needs.
            root.resize(340, root.heightForWidth(340));
            root.show();
            // Lets posted layout and show events run before the widget is painted.
            QCoreApplication::processEvents();
            const QImage image = renderWhole(root, appearance);
            // Names the file after the kind and appearance, ending in -light.png or -dark.png.
            const std::string name = std::string(toString(kind)) +
                                     (appearance == AppearanceVariant::dark ? "-dark" : "-light") + ".png";
            EXPECT_TRUE(image.save(QString::fromStdString((folder / name).string())));
            EXPECT_GT(root.height(), 0) << toString(kind);
        }
    }

    // A side panel beside the network dropdown.
    PopoverRoot root(ModuleKind::network, model, VNActions{}, 700, switcher, true, {}, builders);
    root.resize(340, root.heightForWidth(340));
    auto* body = new QWidget;
    body->setMinimumHeight(140);
    SidePanelContainer panel(
        LabelText::verbatim("Network"), LabelText::verbatim("Last hour"), textTint(ModuleKind::network),
        400.0, [] {}, body);
    panel.resize(340, panel.heightForWidth(340));
    root.show();
    panel.show();
    QCoreApplication::processEvents();
    const QImage left = renderWhole(root, AppearanceVariant::light);
    // Unlike renderWhole, the panel is painted on transparent ground at twice its size, so its own
    // painting shows against the grey.
    QImage right(panel.size() * 2, QImage::Format_ARGB32_Premultiplied);
    right.fill(Qt::transparent);
    right.setDevicePixelRatio(2);
    panel.render(&right, QPoint(), QRegion(), QWidget::DrawChildren);
    right.setDevicePixelRatio(1);
    // Root on the left, a 16-pixel gap, panel on the right, as tall as the taller one: two
    // 680-pixel-wide images make 1376. The grey shows in the gap and below the shorter.
    QImage both(left.width() + 16 + right.width(), std::max(left.height(), right.height()),
                QImage::Format_ARGB32_Premultiplied);
    both.fill(QColor(120, 120, 128));
    QPainter painter(&both);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width() + 16, 0, right);
    // Painting ends before the image is saved.
    painter.end();
    EXPECT_TRUE(both.save(QString::fromStdString((folder / "network-with-side-panel.png").string())));
    std::cout << "dropdown pictures in " << folder.string() << "\n";
    // Puts the folder into gtest's recorded test properties.
    RecordProperty("pictures", folder.string());
}

}  // namespace real_dropdown_real_time_tests
}  // namespace varnel
