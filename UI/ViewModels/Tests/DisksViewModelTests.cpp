/*
 * Checks the disk view model with GoogleTest: which property writes announce a change, what a new
 * model holds, and how a volume is picked by id or as the boot volume. Write cases pass through
 * the shared `writeCase` and `expectAnnouncements` helpers, and lookups run on a fresh model per
 * case so no volume list carries over.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>
#include "UI/Values/SampleHistory.h"
#include "UI/ViewModels/DisksViewModel.h"
#include "UI/ViewModels/Tests/Support/WriteCases.h"

namespace varnel {
namespace disks_view_model_tests {

using testing::expectAnnouncements;
using testing::writeCase;

// NaN never compares equal to itself, so a NaN written over NaN counts as a change and is expected
// to announce.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Builds a volume whose id and name are the same string, with 1e12 bytes total and 4e11 available,
// so volumes differ only by id and boot mark.
VolumeInfo volumeNamed(std::string id, bool isBoot) {
    return VolumeInfo{.id = id,
                      .name = id,
                      .totalBytes = 1e12,
                      .availableBytes = 4e11,
                      .isBoot = isBoot,
                      .fileSystem = "ext4"};
}

TEST(DisksViewModel, AnnouncesOnlyWritesThatDiffer) {
    using Model = DisksViewModel;
    using Rate = std::optional<double>;
    using Volumes = std::vector<VolumeInfo>;
    const Volumes volumes{volumeNamed("A", false), volumeNamed("B", true)};
    Volumes lessFree = volumes;
    // Only the second volume's free space moves, by 4096 bytes, so a single field deep inside the
    // list is enough to make the lists unequal.
    lessFree[1].availableBytes -= 4096;
    Volumes purgeable = volumes;
    // The expected announcement for this list shows that a purgeable count of 0 is not treated as
    // equal to the default unset value.
    purgeable[0].purgeableBytes = 0;
    // A history holding only an empty live entry, written over itself below, where one
    // announcement is still expected despite identical content.
    const Model::History history{{HistoryRange::live, FlowHistory{}}};

    // Each case gives a label, the getter and setter pair, a first value, a second value and the
    // number of announcements expected for writing the second.
    const std::vector<testing::WriteCase<Model>> cases{
        writeCase<Model>("hasData set", VARNEL_PROPERTY(hasData, setHasData), false, true, 1),
        writeCase<Model>("volumes equal", VARNEL_PROPERTY(volumes, setVolumes), volumes, volumes, 0),
        writeCase<Model>("volumes: available bytes differ", VARNEL_PROPERTY(volumes, setVolumes), volumes,
                         lessFree, 1),
        writeCase<Model>("volumes: purgeable 0 over none", VARNEL_PROPERTY(volumes, setVolumes), volumes,
                         purgeable, 1),
        writeCase<Model>("readRate none over none", VARNEL_PROPERTY(readRate, setReadRate), Rate{}, Rate{},
                         0),
        writeCase<Model>("readRate value over none", VARNEL_PROPERTY(readRate, setReadRate), Rate{},
                         Rate{512.0}, 1),
        writeCase<Model>("writeRate equal", VARNEL_PROPERTY(writeRate, setWriteRate), Rate{512.0},
                         Rate{512.0}, 0),
        writeCase<Model>("writeRate NaN", VARNEL_PROPERTY(writeRate, setWriteRate), Rate{nan}, Rate{nan}, 1),
        writeCase<Model>("processes value over none", VARNEL_PROPERTY(processes, setProcesses), ProcessList{},
                         makeProcessList({}), 1),
        writeCase<Model>(
            "processes secondary value differs", VARNEL_PROPERTY(processes, setProcesses),
            makeProcessList({{.pid = 3, .name = "d", .value = 1, .secondaryValue = 2}}),
            makeProcessList({{.pid = 3, .name = "d", .value = 1, .secondaryValue = std::nullopt}}), 1),
        writeCase<Model>("history with identical content", VARNEL_PROPERTY(history, setHistory), history,
                         history, 1),
        writeCase<Model>("liveWindow NaN", VARNEL_PROPERTY(liveWindow, setLiveWindow), nan, nan, 1),
        writeCase<Model>("selectedRange equal", VARNEL_PROPERTY(selectedRange, setSelectedRange),
                         HistoryRange::day, HistoryRange::day, 0),
    };
    // Runs every case and reports each mismatch under its label.
    expectAnnouncements(cases);
}

TEST(DisksViewModel, StartsEmpty) {
    const DisksViewModel model;
    EXPECT_FALSE(model.hasData());
    EXPECT_EQ(model.bootVolume(), std::nullopt);
    // With no volumes, a lookup without an id finds nothing, just as the boot volume does.
    EXPECT_EQ(model.volume(std::nullopt), std::nullopt);
    EXPECT_EQ(model.volume("A"), std::nullopt);
    // The live window starts at 120.
    EXPECT_EQ(model.liveWindow(), 120);
    EXPECT_EQ(model.selectedRange(), HistoryRange::live);
    const FlowHistory live = model.live();
    for (const SharedSeries& series : {live.inbound, live.outbound}) {
        ASSERT_NE(series, nullptr);
        EXPECT_EQ(series->count(), 0u);
        // The reference `dynamic_cast` throws `std::bad_cast` unless the series really is a
        // `SampleHistory`; a new series holds no samples and has room for one.
        EXPECT_EQ(dynamic_cast<const SampleHistory&>(*series).capacity(), 1u);
    }
}

TEST(DisksViewModel, BootVolumeAndVolumeLookup) {
    const std::optional<std::string> none;
    // Each row gives the volumes to install, the id to look up (none meaning no id) and the id
    // expected back, or none.
    const struct {
        const char* label;
        std::vector<VolumeInfo> volumes;
        std::optional<std::string> id;
        std::optional<std::string> found;
    } cases[] = {
        {"boot marks: the first marked",
         {volumeNamed("A", false), volumeNamed("B", true), volumeNamed("C", true)},
         none,
         "B"},
        {"no boot mark: the first", {volumeNamed("A", false), volumeNamed("C", false)}, none, "A"},
        {"a known id", {volumeNamed("A", false), volumeNamed("B", true), volumeNamed("C", true)}, "C", "C"},
        {"an unknown id: no fallback to the boot volume",
         {volumeNamed("A", false), volumeNamed("B", true)},
         "Z",
         none},
        {"ids compare whole", {volumeNamed("disk1", false), volumeNamed("disk", true)}, "disk", "disk"},
        {"ids compare exactly", {volumeNamed("Data", true)}, "data", none},
        {"no volumes", {}, none, none},
    };
    // A new model per row keeps earlier volume lists from leaking into later lookups.
    for (const auto& c : cases) {
        DisksViewModel model;
        model.setVolumes(c.volumes);
        const std::optional<VolumeInfo> volume = model.volume(c.id);
        EXPECT_EQ(volume ? std::optional<std::string>(volume->id) : none, c.found) << c.label;
        // Without an id the lookup must agree with `bootVolume`: the first volume marked boot,
        // else the first volume, else none.
        if (!c.id) {
            const std::optional<VolumeInfo> boot = model.bootVolume();
            EXPECT_EQ(boot ? std::optional<std::string>(boot->id) : none, c.found) << c.label;
        }
    }
}

}  // namespace disks_view_model_tests
}  // namespace varnel
