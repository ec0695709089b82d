// varnel-render: draws menu bar snapshots into PNG files through the Qt canvas, offscreen: the
// snapshots of a JSON file, or the pictures of this machine's own figures, sampled by the real
// readers. For looking at pictures and making the picture tests' reference images.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Samples/SampleBatch.h"
#include "Tools/varnel-render/MachineSampling.h"
#include "UI/MenuBar/BarPartBuilder.h"
#include "UI/MenuBar/BarSnapshotJSON.h"
#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/MenuBar/MenuBarStabilizer.h"
#include "UI/Qt/OffscreenRendering.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/QtTextMeasurer.h"
#include "UI/Values/ModuleSettings.h"
#include "UI/Values/SampleHistory.h"
#include "UI/ViewModels/DashboardModel.h"

namespace {

// The help text printed for --help and on bad arguments; the option ranges it names are the ones
// `main` checks through `wholeNumber`.
constexpr const char* usage =
    R"(usage: varnel-render --snapshot <file.json> --out <dir> [--dark] [--template] [--scale n]
       varnel-render --out <dir> [--batches n] [--all-styles]

Draws each snapshot of the file into <dir>/<name>.png through the Qt canvas, offscreen.

Without --snapshot, samples this machine with its real readers every 2 s for n batches (default 4,
at most 100), builds each module's picture from the figures (Steady precision, one stabilizer per
picture kept across the batches) and writes <dir>/<module>-<graph>-<text>-light.png and -dark.png
at scale 2 for the module's default configuration, or with --all-styles also for every graph and
every text style the module offers. Prints each picture's file, pixel size and spoken label. The
battery is drawn only where the machine has one.
  --dark       draw for the dark appearance
  --template   draw as a template image (black ink, shading in alpha only)
  --scale n    device pixels per point for every snapshot (1 to 8), in place of each one's own

The file holds {"snapshots": [...]}; each snapshot is
  {"name": "cpu-ring", "kind": "cpu", "scale": 2, "updateDot": false, "parts": [part, ...]}
where kind (default "cpu"), scale (default 2) and updateDot (default false) may be left out, and a
name holds only letters, digits, '-', '_' and '.'. Each part names its case in "type":
  {"type": "symbol", "name": "cpu", "tone": "primary"}
  {"type": "columns" | "area", "series": [series, ...]}
  {"type": "line", "series": series}
  {"type": "mirror", "up": series, "down": series}
  {"type": "ring", "percent": 0..100 | null, "tone": t}
  {"type": "cores" | "coreGroups", "heights": [px, ...], "levels": [i, ...], "tones": [t, ...]}
  {"type": "level", "fill": px | null, "tone": t}
  {"type": "composition", "segments": [{"width": px, "tone": t}, ...]}
  {"type": "battery", "fill": px | null, "state": "discharging" | "charging" | "charged"
                                                  | "pluggedNotCharging" | null, "tone": t}
  {"type": "text", "value": "7", "template": "888"}
  {"type": "stacked", "top": line, "bottom": line, "template": "888"}
  {"type": "single", "line": line, "template": "888"}
  {"type": "labeled", "items": [{"label": "CPU", "labelTone": t, "value": "5%"}, ...], "template": "88%"}
  {"type": "labeledBars", "items": [{"label": "SSD", "labelTone": t, "fill": px | null, "fillTone": t}, ...]}
  {"type": "statusDot", "on": true | false | null, "tone": t}
  series: {"heights": [px, ...], "tone": t, "slots": 60}   (255 is a missing sample)
  line:   {"label": "CPU", "labelTone": t, "value": "5%"}
Tones t: "primary", "secondary", "track", or a palette colour: iris, cobalt, lagoon, amber, sprout,
coral, slate, warning, critical, sky. Pixel values (px) are device pixels of the scale, 0 to 255.
)";

// The parsed command line; an empty snapshotFile selects the machine mode, an empty outDirectory
// is refused.
struct Options {
    int batches = 4;
    bool allStyles = false;
    std::string snapshotFile;
    std::string outDirectory;
    bool dark = false;
    bool templateMode = false;
    int scale = 0;  // 0: each snapshot's own
};

// Every option error ends the program with status 2, after one line on standard error.
int fail(const std::string& message) {
    std::cerr << "varnel-render: " << message << "\n";
    return 2;
}

/// The argument as a whole number from `low` to `high`; none when it is missing, not wholly a
/// number, or out of range.
std::optional<int> wholeNumber(const char* value, int low, int high) {
    // A missing value (null) becomes an empty text, which from_chars rejects, so it falls out as
    // none like any bad text.
    const std::string_view text = value ? value : "";
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Text such as "12x" parses 12 but leaves `end` short of the text's end and is refused; "0"
    // against a low of 1 is refused by range.
    if (error != std::errc() || end != text.data() + text.size() || number < low || number > high)
        return std::nullopt;
    return number;
}

using namespace varnel;

/// The values of one live series, oldest first, at most `capacity` of them.
struct LiveValues {
    // At most 60 values are kept, the same count as a series' default slots.
    static constexpr std::size_t capacity = 60;
    std::vector<double> values;

    void append(double value) {
        values.push_back(value);
        // On the 61st append the oldest value is dropped, keeping the newest 60 in order, oldest
        // first.
        if (values.size() > capacity) values.erase(values.begin());
    }
    SharedSeries series(Date end) const {
        // A fresh history is made from the values at each call, spaced by the 2-second sampling
        // step and ending at `end`.
        return std::make_shared<SampleHistory>(capacity, values, std::chrono::seconds(2), end);
    }
};

/// Grows a pair of live series by one figure each and stores them as the view model's live history,
/// as the `Pair` of histories the view model keeps.
template <typename Pair, typename ViewModel>
void appendLive(ViewModel& viewModel, LiveValues& first, double a, LiveValues& second, double b, Date end) {
    first.append(a);
    second.append(b);
    // Replaces only the live range of the history with both series built for the same `end`, so
    // the two stay aligned.
    viewModel.modifyHistory([&](auto& history) {
        history[HistoryRange::live] = Pair{first.series(end), second.series(end)};
    });
}

namespace {

// Maps the sampling records' pressure to the view model's; the return after the switch covers
// values outside the listed cases.
PressureLevel pressureLevel(sampling::MemoryPressure pressure) {
    switch (pressure) {
        case sampling::MemoryPressure::normal:
            return PressureLevel::normal;
        case sampling::MemoryPressure::warning:
            return PressureLevel::warning;
        case sampling::MemoryPressure::critical:
            return PressureLevel::critical;
    }
    return PressureLevel::normal;
}

// A tunnel interface is shown as a VPN; every kind not listed here becomes other.
InterfaceKind interfaceKind(sampling::NetworkInterfaceKind kind) {
    switch (kind) {
        case sampling::NetworkInterfaceKind::wifi:
            return InterfaceKind::wifi;
        case sampling::NetworkInterfaceKind::ethernet:
            return InterfaceKind::ethernet;
        case sampling::NetworkInterfaceKind::tunnel:
            return InterfaceKind::vpn;
        default:
            return InterfaceKind::other;
    }
}

// Maps the battery state one to one; the return after the switch covers values outside the listed
// cases.
BatteryState batteryState(sampling::BatteryState state) {
    switch (state) {
        case sampling::BatteryState::discharging:
            return BatteryState::discharging;
        case sampling::BatteryState::charging:
            return BatteryState::charging;
        case sampling::BatteryState::charged:
            return BatteryState::charged;
        case sampling::BatteryState::pluggedNotCharging:
            return BatteryState::pluggedNotCharging;
    }
    return BatteryState::discharging;
}

}  // namespace

/// Copies each batch's figures into the view models the pictures read, growing the live series.
/// The application core's dashboard adapter does this in the application.
class FigureCopy {
public:
    // Only the modules present in the batch are touched; a module missing from a batch keeps the
    // figures the model already had.
    void copy(const sampling::SampleBatch& batch, DashboardModel& model) {
        const Date end = batch.timestamp;
        if (const auto& cpu = batch.cpu) {
            model.cpu.setHasData(true);
            model.cpu.setUser(cpu->total.user);
            model.cpu.setSystem(cpu->total.system);
            std::vector<CoreLoad> cores;
            for (const sampling::CoreUsage& core : cpu->cores)
                cores.push_back(CoreLoad{core.id, core.performanceLevel, core.usage.total()});
            model.cpu.setCores(std::move(cores));
            // Grows the user and system live series by this batch's totals, both stamped with the
            // batch time.
            appendLive<CPUHistory>(model.cpu, cpuUser_, cpu->total.user, cpuSystem_, cpu->total.system, end);
        }
        if (const auto& gpu = batch.gpu) {
            model.gpu.setHasData(true);
            model.gpu.setName(gpu->model);
            model.gpu.setDeviceUtilization(gpu->deviceUtilization);
        }
        if (const auto& m = batch.memory) {
            model.memory.setHasData(true);
            model.memory.setTotalBytes(static_cast<double>(m->physical));
            model.memory.setAppBytes(static_cast<double>(m->app));
            model.memory.setWiredBytes(static_cast<double>(m->wired));
            model.memory.setCompressedBytes(static_cast<double>(m->compressed));
            model.memory.setCachedBytes(static_cast<double>(m->cachedFiles));
            model.memory.setFreeBytes(static_cast<double>(m->free));
            model.memory.setPressure(m->pressureFraction);
            model.memory.setPressureLevel(
                pressureLevel(m->pressure.value_or(sampling::MemoryPressure::normal)));
            // The live series take a missing pressure fraction as 0, while setPressure above keeps
            // it missing.
            appendLive<MemoryHistory>(model.memory, memoryUsed_, m->usedFraction(), memoryPressure_,
                                      m->pressureFraction.value_or(0), end);
        }
        if (const auto& network = batch.network) {
            const double in = network->total.inBytesPerSecond, out = network->total.outBytesPerSecond;
            model.network.setHasData(true);
            model.network.setInRate(in);
            model.network.setOutRate(out);
            model.network.setIsConnected(network->isConnected);
            std::vector<NetworkInterfaceInfo> interfaces;
            for (const sampling::NetworkInterfaceSample& interface : network->interfaces) {
                NetworkInterfaceInfo info;
                info.id = interface.id;
                // An interface without a display name is shown under its id.
                info.displayName = interface.displayName.value_or(interface.id);
                info.kind = interfaceKind(interface.kind);
                info.isPrimary = interface.isPrimary;
                interfaces.push_back(std::move(info));
            }
            model.network.setInterfaces(std::move(interfaces));
            appendLive<FlowHistory>(model.network, networkIn_, in, networkOut_, out, end);
        }
        if (const auto& disks = batch.disks) {
            const double read = disks->total.readBytesPerSecond, write = disks->total.writeBytesPerSecond;
            model.disks.setHasData(true);
            std::vector<VolumeInfo> volumes;
            for (const sampling::VolumeSample& volume : disks->volumes) {
                VolumeInfo info;
                info.id = volume.id;
                info.name = volume.name;
                info.totalBytes = static_cast<double>(volume.totalBytes);
                info.availableBytes = static_cast<double>(volume.availableBytes);
                info.isInternal = volume.isInternal;
                // The sampling record's root flag becomes the view model's boot flag.
                info.isBoot = volume.isRoot;
                volumes.push_back(std::move(info));
            }
            model.disks.setVolumes(std::move(volumes));
            model.disks.setReadRate(read);
            model.disks.setWriteRate(write);
            appendLive<FlowHistory>(model.disks, diskRead_, read, diskWrite_, write, end);
        }
        if (const auto& battery = batch.battery) {
            model.battery.setIsPresent(true);
            model.battery.setLevel(battery->charge);
            model.battery.setState(batteryState(battery->state));
            // The time until empty is preferred; only when it is missing is the time until full
            // used, which may be missing as well.
            model.battery.setTimeRemaining(battery->timeToEmpty ? battery->timeToEmpty : battery->timeToFull);
        } else if (batch.unavailable.contains(ModuleID::battery)) {
            model.battery.setIsPresent(false);
        }
    }

private:
    // The live series live as long as this object, so one FigureCopy per run lets them grow across
    // batches.
    LiveValues cpuUser_, cpuSystem_, memoryUsed_, memoryPressure_, networkIn_, networkOut_, diskRead_,
        diskWrite_;
};

/// One picture the machine mode draws: a module in one configuration, with its own stabilizer.
struct Picture {
    ModuleKind kind;
    MenuBarConfiguration config;
    // Each picture keeps its own stabilizer across the batches, so one picture's history does not
    // move another's figures.
    MenuBarStabilizer stabilizer{BarPrecision::stable};
    MenuBarSnapshot snapshot;
};

// Lists every picture to draw: each module's default configuration, and with allStyles also each
// offered graph alone and each offered text alone.
std::vector<Picture> pictures(bool allStyles) {
    std::vector<Picture> list;
    for (ModuleKind kind :
         {ModuleKind::cpu, ModuleKind::memory, ModuleKind::network, ModuleKind::disks, ModuleKind::battery}) {
        const MenuBarConfiguration base = ModuleSettings::defaults(kind).menuBar;
        list.push_back(Picture{kind, base, MenuBarStabilizer(BarPrecision::stable), {}});
        if (!allStyles) continue;
        for (MenuBarGraph graph : availableGraphs(kind)) {
            // Skips the empty graph and a graph-only picture equal to the default one: if the
            // default is graph G with no text, G alone would repeat it.
            if (graph == MenuBarGraph::none || (graph == base.graph && base.text == MenuBarText::none))
                continue;
            MenuBarConfiguration config = base;
            config.graph = graph;
            config.text = MenuBarText::none;
            list.push_back(Picture{kind, config, MenuBarStabilizer(BarPrecision::stable), {}});
        }
        for (MenuBarText text : availableTexts(kind)) {
            // Likewise skips the empty text and a text-only picture equal to a default that has no
            // graph.
            if (text == MenuBarText::none || (text == base.text && base.graph == MenuBarGraph::none))
                continue;
            MenuBarConfiguration config = base;
            config.graph = MenuBarGraph::none;
            config.text = text;
            list.push_back(Picture{kind, config, MenuBarStabilizer(BarPrecision::stable), {}});
        }
    }
    return list;
}

// Samples the machine, builds every picture at each batch, then writes each one as a light and a
// dark PNG; status 1 when sampling failed or any picture could not be written.
int renderMachine(const Options& options, MenuBarRenderer& renderer) {
    DashboardModel model;
    FigureCopy copy;
    std::vector<Picture> list = pictures(options.allStyles);
    BarBuildScratch scratch;
    // The 2-second interval here matches the step the live histories are built with.
    const bool sampled = render::sampleMachine(
        std::chrono::seconds(2), options.batches, [&](const sampling::SampleBatch& batch) {
            copy.copy(batch, model);
            for (Picture& picture : list) {
                // Every batch rebuilds every snapshot at scale 2 so each stabilizer sees all
                // batches; only the snapshot from the last batch is drawn.
                picture.snapshot = MenuBarSnapshot::make(picture.kind, model, picture.config, 2,
                                                         picture.stabilizer, scratch);
            }
        });
    // A failed run writes no pictures at all.
    if (!sampled) return 1;

    int failures = 0;
    for (const Picture& picture : list) {
        // The battery pictures are skipped unless the model was told the battery is present.
        if (picture.kind == ModuleKind::battery && model.battery.isPresent() != true) continue;
        // The file stem joins the module kind, the graph and the text names with hyphens, so each
        // configuration gets its own file.
        const std::string stem = std::string(toString(picture.kind)) + "-" +
                                 std::string(toString(picture.config.graph)) + "-" +
                                 std::string(toString(picture.config.text));
        // The snapshot's size in points, printed beside the bitmap's pixel size for comparison.
        const Size points = renderer.size(picture.snapshot);
        for (const bool dark : {false, true}) {
            const std::string path =
                (std::filesystem::path(options.outDirectory) / (stem + (dark ? "-dark.png" : "-light.png")))
                    .string();
            // Machine pictures are never drawn as template images.
            const auto image = renderer.bitmap(picture.snapshot, dark, false);
            // Here an empty picture counts as a failure.
            if (!image) {
                std::cerr << "varnel-render: " << stem << ": an empty picture, nothing written\n";
                ++failures;
                continue;
            }
            if (!writePNG(*image, path)) {
                std::cerr << "varnel-render: cannot write " << path << "\n";
                ++failures;
                continue;
            }
            // The printed snapshot size is points times 2, rounded up: 17.5 points wide gives 35.
            std::cout << path << " " << image->width() << "x" << image->height() << " snapshot "
                      << static_cast<int>(std::ceil(points.width * 2)) << "x"
                      << static_cast<int>(std::ceil(points.height * 2)) << " \""
                      << picture.snapshot.accessibilityLabel() << "\"\n";
        }
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Consumes the following argument by advancing `i`, or gives null when none is left, which
        // each option then reports.
        const auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            return 0;
        } else if (arg == "--snapshot") {
            const char* value = next();
            if (!value) return fail("--snapshot needs a file");
            options.snapshotFile = value;
        } else if (arg == "--out") {
            const char* value = next();
            if (!value) return fail("--out needs a folder");
            options.outDirectory = value;
        } else if (arg == "--batches") {
            // A missing value reaches wholeNumber as null and is refused like a bad number.
            const auto batches = wholeNumber(next(), 1, 100);
            if (!batches) return fail("--batches needs a whole number from 1 to 100");
            options.batches = *batches;
        } else if (arg == "--all-styles") {
            options.allStyles = true;
        } else if (arg == "--dark") {
            options.dark = true;
        } else if (arg == "--template") {
            options.templateMode = true;
        } else if (arg == "--scale") {
            const auto scale = wholeNumber(next(), 1, 8);
            if (!scale) return fail("--scale needs a whole number from 1 to 8");
            options.scale = *scale;
        } else {
            std::cerr << usage;
            return fail("unknown argument " + std::string(arg));
        }
    }
    // An output folder is required in both modes.
    if (options.outDirectory.empty()) {
        std::cerr << usage;
        return 2;
    }
    // The snapshot file is read before anything is made, so a bad file leaves no folder behind.
    std::vector<varnel::NamedBarSnapshot> snapshots;
    if (!options.snapshotFile.empty()) {
        std::ifstream file(options.snapshotFile, std::ios::binary);
        if (!file) return fail("cannot read " + options.snapshotFile + ": " + std::strerror(errno));
        std::ostringstream contents;
        contents << file.rdbuf();
        // The whole file is parsed before any drawing, so a malformed snapshot stops the run with
        // status 2.
        auto read = varnel::readBarSnapshots(contents.str());
        if (!read) return fail(options.snapshotFile + ": " + read.error());
        snapshots = std::move(*read);
    }

    std::error_code error;
    // An already existing folder is not an error; only a failure to make it is.
    std::filesystem::create_directories(options.outDirectory, error);
    if (error) return fail("cannot make " + options.outDirectory + ": " + error.message());

    // The offscreen application is made before the measurer, symbol images and canvases, which are
    // declared after it and so destroyed before it.
    varnel::OffscreenApplication application;
    varnel::QtTextMeasurer measurer;
    varnel::QtSymbolImages symbols;
    const auto canvases = varnel::makeQtCanvasFactory();
    varnel::MenuBarRenderer renderer(measurer, symbols, *canvases);
    // Without a snapshot file the machine mode draws instead, and its status is the program's.
    if (options.snapshotFile.empty()) return renderMachine(options, renderer);

    int failures = 0;
    for (auto& [name, snapshot] : snapshots) {
        // A --scale given on the command line replaces each snapshot's own scale.
        if (options.scale != 0) snapshot.scale = options.scale;
        const std::string path = (std::filesystem::path(options.outDirectory) / (name + ".png")).string();
        const auto image = renderer.bitmap(snapshot, options.dark, options.templateMode);
        // An empty picture is reported but, unlike in the machine mode, not counted as a failure.
        if (!image) {
            std::cerr << "varnel-render: " << name << ": an empty picture, nothing written\n";
            continue;
        }
        if (!varnel::writePNG(*image, path)) {
            std::cerr << "varnel-render: cannot write " << path << "\n";
            ++failures;
            continue;
        }
        std::cout << path << " " << image->width() << "x" << image->height() << "\n";
    }
    // Status 1 when any PNG could not be written, otherwise 0.
    return failures == 0 ? 0 : 1;
}
