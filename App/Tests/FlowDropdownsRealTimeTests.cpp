// The network and disks dropdowns on this machine's real figures: the Linux readers feed the view
// models through the dashboard adapter; the interfaces card must list what `ip` shows and the volumes
// card what `df` shows. Pictures of both dropdowns are written next to the test program for review
// ("network-real-bytes.png", "network-real-bits.png", "disks-real.png").
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "App/LinuxMachine.h"
#include "App/Sampling/DashboardAdapter.h"
#include "App/Sampling/MachineSampling.h"
#include "App/TestSupport/QtTestApplication.h"
#include "Core/Samples/MetricsStore.h"
#include "Core/Samples/SampleBatch.h"
#include "Foundation/RunLoop.h"
#include "UI/Dropdown/DisksVolumesContent.h"
#include "UI/Dropdown/NetworkInterfacesContent.h"
#include "UI/Qt/Dropdown/FlowPopovers.h"
#include "UI/Qt/Dropdown/PopoverContainer.h"
#include "UI/Values/Clipboard.h"

namespace varnel {
namespace flow_dropdowns_real_time_tests {

using namespace std::chrono_literals;

std::string run(const char* command) {
    std::string out;
    if (FILE* pipe = popen(command, "r")) {
        char buffer[4096];
        while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

class NullClipboard final : public Clipboard {
public:
    void setText(std::string_view text) override { text_ = text; }
    std::optional<std::string> text() const override { return text_; }

private:
    std::string text_;
};

class FlowDropdownsReal : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing::ensureApplication();
        model = new DashboardModel;
        RunLoop main;
        MetricsStore store;
        DashboardAdapter adapter(*model, processDesktopIDs());
        MachineSampling sampling(
            store, main,
            SamplingConfiguration(std::chrono::seconds(2), std::chrono::seconds(1), 2.5, 5, 8,
                                  std::chrono::seconds(2), std::chrono::seconds(10)),
            &machineSamplingReaders);
        const Demand demand = Demand::visible | Demand::processes | Demand::diskSpace | Demand::live;
        store.setDemand(demand, ModuleID::network);
        store.setDemand(demand, ModuleID::disks);
        sampling.onSample = [&](const sampling::SampleBatch& batch) {
            adapter.apply(store, batch);
            adapter.publishHistories(store, 1);
        };
        // Six seconds of samples, and longer where a busy machine has not brought both modules'
        // first ones by then (two minutes at most).
        const ContinuousInstant latest = main.now() + 120s;
        std::function<void(bool)> stopOnceSampled = [&](bool cancelled) {
            if (cancelled) return;
            if ((model->network.hasData() && model->disks.hasData()) || main.now() >= latest) {
                main.stop();
            } else {
                main.scheduleAt(main.now() + 250ms, 0s, stopOnceSampled);
            }
        };
        main.scheduleAt(main.now() + 6s, 0s, stopOnceSampled);
        sampling.start();
        main.run();
        sampling.stopForExit();
    }
    static void TearDownTestSuite() {
        delete model;
        model = nullptr;
    }
    static DashboardModel* model;
};
DashboardModel* FlowDropdownsReal::model = nullptr;

TEST_F(FlowDropdownsReal, InterfacesCardListsWhatIpShows) {
    ASSERT_TRUE(model->network.hasData());
    // "4: eth0    inet 192.0.2.2/24 brd …": the up interfaces' IPv4 addresses, loopback left out.
    std::map<std::string, std::set<std::string>> expected;
    std::istringstream lines(run("ip -o -4 addr show up"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string index, name, family, address;
        fields >> index >> name >> family >> address;
        if (name == "lo" || family != "inet") continue;
        expected[name].insert(address.substr(0, address.find('/')));
    }
    const auto content = networkInterfacesContent(model->network, true, NetworkUnit::bytes);
    std::map<std::string, std::optional<std::string>> shown;
    for (const auto& row : content.rows)
        shown[row.id] = row.address;
    for (const auto& [name, addresses] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(shown.contains(name));
        ASSERT_TRUE(shown[name].has_value());
        EXPECT_TRUE(addresses.contains(*shown[name])) << *shown[name];
    }
    EXPECT_FALSE(shown.contains("lo"));
}

TEST_F(FlowDropdownsReal, VolumesCardListsWhatDfShows) {
    ASSERT_TRUE(model->disks.hasData());
    struct Row {
        double size = 0;
        double avail = 0;
        std::string type;
    };
    std::map<std::string, Row> df;
    std::istringstream lines(run("df -B1 --output=target,size,avail,fstype"));
    std::string header;
    std::getline(lines, header);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string target;
        Row row;
        fields >> target >> row.size >> row.avail >> row.type;
        df[target] = row;
    }
    const auto content = disksVolumesContent(model->disks);
    ASSERT_FALSE(content.volumes.empty());
    constexpr double block = 4096;
    for (const VolumeInfo& volume : model->disks.volumes()) {
        SCOPED_TRACE(volume.id);
        ASSERT_TRUE(df.contains(volume.id));
        EXPECT_NEAR(volume.totalBytes, df[volume.id].size, block);
        // Free space moves while the machine runs (builds write hundreds of megabytes a minute), so
        // the two reads seconds apart agree only roughly.
        EXPECT_NEAR(volume.availableBytes, df[volume.id].avail, 1e9);
        EXPECT_EQ(volume.fileSystem, df[volume.id].type);
    }
    EXPECT_TRUE(std::any_of(model->disks.volumes().begin(), model->disks.volumes().end(),
                            [](const VolumeInfo& v) { return v.id == "/"; }));
}

void save(QWidget& widget, const std::string& name) {
    widget.resize(widget.sizeHint());
    widget.adjustSize();
    testing::processEvents();
    const QSize size = widget.sizeHint();
    widget.resize(size);
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    widget.render(&image);
    EXPECT_TRUE(image.save(QString::fromStdString(name)));
}

TEST_F(FlowDropdownsReal, PicturesOfBothDropdowns) {
    RunLoop main;
    NullClipboard clipboard;
    for (NetworkUnit unit : {NetworkUnit::bytes, NetworkUnit::bits}) {
        ViewEnvironment environment;
        environment.networkUnit = unit;
        std::unique_ptr<PopoverContainer> network(makeNetworkPopover(
            model->network, true, 5, SettingBinding::constant(true), environment, clipboard, main));
        save(*network, unit == NetworkUnit::bytes ? "network-real-bytes.png" : "network-real-bits.png");
    }
    std::unique_ptr<PopoverContainer> disks(
        makeDisksPopover(model->disks, 5, SettingBinding::constant(true), ViewEnvironment{}));
    save(*disks, "disks-real.png");
    // The copyable values' confirmation tasks were posted to the loop and cancelled with their
    // widgets: let them start and end, so nothing of them is left when the loop goes.
    main.scheduleAt(main.now(), 0s, [&](bool) { main.stop(); });
    main.run();
}

}  // namespace flow_dropdowns_real_time_tests
}  // namespace varnel
