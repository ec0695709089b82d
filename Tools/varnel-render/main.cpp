// varnel-render: draws menu bar snapshots written as JSON into PNG files, through the Qt canvas
// offscreen, for looking at pictures and making the picture tests' reference images.

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include "UI/MenuBar/BarSnapshotJSON.h"
#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/Qt/OffscreenRendering.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/QtTextMeasurer.h"

namespace {

constexpr const char* usage =
    R"(usage: varnel-render --snapshot <file.json> --out <dir> [--dark] [--template] [--scale n]

Draws each snapshot of the file into <dir>/<name>.png through the Qt canvas, offscreen.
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

struct Options {
    std::string snapshotFile;
    std::string outDirectory;
    bool dark = false;
    bool templateMode = false;
    int scale = 0;  // 0: each snapshot's own
};

int fail(const std::string& message) {
    std::cerr << "varnel-render: " << message << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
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
        } else if (arg == "--dark") {
            options.dark = true;
        } else if (arg == "--template") {
            options.templateMode = true;
        } else if (arg == "--scale") {
            const char* value = next();
            const std::string_view text = value ? value : "";
            int scale = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
            if (error != std::errc() || end != text.data() + text.size() || scale < 1 || scale > 8)
                return fail("--scale needs a whole number from 1 to 8");
            options.scale = scale;
        } else {
            std::cerr << usage;
            return fail("unknown argument " + std::string(arg));
        }
    }
    if (options.snapshotFile.empty() || options.outDirectory.empty()) {
        std::cerr << usage;
        return 2;
    }

    std::ifstream file(options.snapshotFile, std::ios::binary);
    if (!file) return fail("cannot read " + options.snapshotFile + ": " + std::strerror(errno));
    std::ostringstream contents;
    contents << file.rdbuf();
    auto snapshots = varnel::readBarSnapshots(contents.str());
    if (!snapshots) return fail(options.snapshotFile + ": " + snapshots.error());

    std::error_code error;
    std::filesystem::create_directories(options.outDirectory, error);
    if (error) return fail("cannot make " + options.outDirectory + ": " + error.message());

    varnel::OffscreenApplication application;
    varnel::QtTextMeasurer measurer;
    varnel::QtSymbolImages symbols;
    const auto canvases = varnel::makeQtCanvasFactory();
    varnel::MenuBarRenderer renderer(measurer, symbols, *canvases);
    int failures = 0;
    for (auto& [name, snapshot] : *snapshots) {
        if (options.scale != 0) snapshot.scale = options.scale;
        const std::string path = (std::filesystem::path(options.outDirectory) / (name + ".png")).string();
        const auto image = renderer.cgImage(snapshot, options.dark, options.templateMode);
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
    return failures == 0 ? 0 : 1;
}
