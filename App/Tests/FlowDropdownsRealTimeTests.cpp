// The network and disks dropdowns on this machine's real figures: the Linux readers feed the view
// models through the dashboard adapter; the interfaces card must list what `ip` shows and the volumes
// card what `df` shows. Pictures of both dropdowns are written next to the test program for review
// ("network-real-bytes.png", "network-real-bits.png", "disks-real.png").
//
// Free space moves while the test runs (other processes write and delete files), so the reader's
// every read is bracketed by `df` just before and just after it, and a volume's figure is checked
// against the bracket of a read rather than against a `df` taken seconds later.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "App/LinuxMachine.h"
#include "App/Sampling/DashboardAdapter.h"
#include "App/Sampling/MachineSampling.h"
#include "App/TestSupport/QtTestApplication.h"
#include "Core/Readers/DiskReader.h"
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

/// The up interfaces' IPv4 addresses as `ip` lists them, loopback left out.
std::map<std::string, std::set<std::string>> ipv4Addresses() {
    // "4: eth0    inet 192.0.2.2/24 brd …"
    std::map<std::string, std::set<std::string>> addresses;
    std::istringstream lines(run("ip -o -4 addr show up"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string index, name, family, address;
        fields >> index >> name >> family >> address;
        if (name == "lo" || family != "inet") continue;
        addresses[name].insert(address.substr(0, address.find('/')));
    }
    return addresses;
}

/// What df says of one mounted file system.
struct DfRow {
    double size = 0;
    double avail = 0;
    std::string type;
};

/// df's rows by mount point.
std::map<std::string, DfRow> dfRows() {
    std::map<std::string, DfRow> rows;
    std::istringstream lines(run("df -B1 --output=target,size,avail,fstype"));
    std::string header;
    std::getline(lines, header);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string target;
        DfRow row;
        fields >> target >> row.size >> row.avail >> row.type;
        rows[target] = row;
    }
    return rows;
}

/// df's view just before and just after one read of the disk reader.
struct DfBracket {
    std::map<std::string, DfRow> before;
    std::map<std::string, DfRow> after;
};

/// The machine's disk reader, with every read that lists volumes bracketed by df.
class DfBracketedDiskReader final : public DiskReader {
public:
    DfBracketedDiskReader(std::unique_ptr<DiskReader> reader, std::mutex& mutex,
                          std::vector<DfBracket>& brackets)
        : reader_(std::move(reader)), mutex_(mutex), brackets_(brackets) {}

    bool needsBaseline(const SampleContext& context) override { return reader_->needsBaseline(context); }
    void takeBaseline(const SampleContext& context) override { reader_->takeBaseline(context); }
    std::optional<sampling::DisksSample> sample(const SampleContext& context) override {
        DfBracket bracket{.before = dfRows(), .after = {}};
        std::optional<sampling::DisksSample> sample = reader_->sample(context);
        bracket.after = dfRows();
        if (sample && !sample->volumes.empty()) {
            const std::lock_guard lock(mutex_);
            brackets_.push_back(std::move(bracket));
        }
        return sample;
    }
    const std::optional<std::string>& spaceVolume() const override { return reader_->spaceVolume(); }
    void setSpaceVolume(const std::optional<std::string>& mountPoint) override {
        reader_->setSpaceVolume(mountPoint);
    }

private:
    std::unique_ptr<DiskReader> reader_;
    std::mutex& mutex_;
    std::vector<DfBracket>& brackets_;
};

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
            [] {
                MachineSampling::Readers machine = machineSamplingReaders();
                machine.readers.disks = std::make_unique<DfBracketedDiskReader>(
                    std::move(machine.readers.disks), bracketsMutex, brackets);
                return machine;
            });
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
        addressesBefore = ipv4Addresses();
        sampling.start();
        main.run();
        sampling.stopForExit();
    }
    static void TearDownTestSuite() {
        delete model;
        model = nullptr;
    }
    static DashboardModel* model;
    /// What `ip` listed just before the sampling began.
    static std::map<std::string, std::set<std::string>> addressesBefore;
    static std::mutex bracketsMutex;
    /// df's view around each of the disk reader's reads, in order.
    static std::vector<DfBracket> brackets;
};
DashboardModel* FlowDropdownsReal::model = nullptr;
std::map<std::string, std::set<std::string>> FlowDropdownsReal::addressesBefore;
std::mutex FlowDropdownsReal::bracketsMutex;
std::vector<DfBracket> FlowDropdownsReal::brackets;

TEST_F(FlowDropdownsReal, InterfacesCardListsWhatIpShows) {
    ASSERT_TRUE(model->network.hasData());
    // Interfaces come and go while the machine runs: the card must list those `ip` showed both
    // before the sampling began and now, each with an address it had then or has now.
    const std::map<std::string, std::set<std::string>> now = ipv4Addresses();
    const auto content = networkInterfacesContent(model->network, true, NetworkUnit::bytes);
    std::map<std::string, std::optional<std::string>> shown;
    for (const auto& row : content.rows)
        shown[row.id] = row.address;
    for (const auto& [name, before] : addressesBefore) {
        const auto after = now.find(name);
        if (after == now.end()) continue;
        SCOPED_TRACE(name);
        ASSERT_TRUE(shown.contains(name));
        ASSERT_TRUE(shown[name].has_value());
        EXPECT_TRUE(before.contains(*shown[name]) || after->second.contains(*shown[name])) << *shown[name];
    }
    EXPECT_FALSE(shown.contains("lo"));
}

TEST_F(FlowDropdownsReal, VolumesCardListsWhatDfShows) {
    ASSERT_TRUE(model->disks.hasData());
    const std::lock_guard lock(bracketsMutex);
    ASSERT_FALSE(brackets.empty());
    const auto content = disksVolumesContent(model->disks);
    ASSERT_FALSE(content.volumes.empty());
    constexpr double block = 4096;
    // Besides what df saw before and after a read, free space may have stood anywhere the other
    // processes moved it across that read, plus what a file briefly written and deleted inside it
    // took; either is far below the space a file system holds back for root (a figure that took the
    // free blocks for the available ones) or a figure off by a block size's factor.
    constexpr double slack = 64.0 * (1 << 20);
    for (const VolumeInfo& volume : model->disks.volumes()) {
        SCOPED_TRACE(volume.id);
        std::ostringstream seen;
        bool listed = false;
        bool withinABracket = false;
        for (const DfBracket& bracket : brackets) {
            const auto before = bracket.before.find(volume.id);
            const auto after = bracket.after.find(volume.id);
            if (before == bracket.before.end() || after == bracket.after.end()) continue;
            listed = true;
            EXPECT_NEAR(volume.totalBytes, before->second.size, block);
            EXPECT_EQ(volume.fileSystem, before->second.type);
            const double low = std::min(before->second.avail, after->second.avail);
            const double high = std::max(before->second.avail, after->second.avail);
            const double reach = slack + (high - low);
            withinABracket = withinABracket ||
                             (volume.availableBytes >= low - reach && volume.availableBytes <= high + reach);
            seen << " [" << before->second.avail << ", " << after->second.avail << "]";
        }
        ASSERT_TRUE(listed) << "df lists no such mount point";
        EXPECT_TRUE(withinABracket) << volume.availableBytes
                                    << " B available; df before and after each read:" << seen.str();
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
