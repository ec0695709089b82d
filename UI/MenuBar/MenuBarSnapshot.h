#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>
#include "UI/Values/BatteryState.h"
#include "UI/Values/ModuleKind.h"
#include "UI/Values/PaletteColor.h"

namespace varnel {

class DashboardModel;
class MenuBarStabilizer;
struct BarBuildScratch;
struct MenuBarConfiguration;

/// The colour role of something drawn in a menu bar picture: three roles that follow the bar's
/// appearance (and template drawing), or a fixed palette colour chosen by the builder.
class BarTone {
public:
    enum class Kind : std::uint8_t { primary, secondary, track, palette };

    static constexpr BarTone primary() noexcept { return BarTone(Kind::primary, PaletteColor::iris); }
    static constexpr BarTone secondary() noexcept { return BarTone(Kind::secondary, PaletteColor::iris); }
    static constexpr BarTone track() noexcept { return BarTone(Kind::track, PaletteColor::iris); }
    static constexpr BarTone palette(PaletteColor color) noexcept { return BarTone(Kind::palette, color); }

    constexpr Kind kind() const noexcept { return kind_; }
    /// The palette colour of a `palette` tone; none for the others.
    constexpr std::optional<PaletteColor> paletteColor() const noexcept {
        return kind_ == Kind::palette ? std::optional(color_) : std::nullopt;
    }
    constexpr bool isPalette() const noexcept { return kind_ == Kind::palette; }

    // Same case, and for `palette` the same colour (the colour of other cases is always iris).
    friend constexpr bool operator==(const BarTone&, const BarTone&) = default;

private:
    constexpr BarTone(Kind kind, PaletteColor color) noexcept : kind_(kind), color_(color) {}

    Kind kind_;
    PaletteColor color_;
};

/// One chart series: a height per slot, oldest first, in device pixels; `gap` marks a missing sample.
struct BarSeries {
    static constexpr std::uint8_t gap = 255;

    std::vector<std::uint8_t> heights;
    BarTone tone = BarTone::primary();
    int slots = 60;

    friend bool operator==(const BarSeries&, const BarSeries&) = default;
};

struct BarSegment {
    std::uint8_t width = 0;  // device pixels
    BarTone tone = BarTone::primary();
    friend bool operator==(const BarSegment&, const BarSegment&) = default;
};

struct BarLabeledLevel {
    std::string label;
    BarTone labelTone = BarTone::primary();
    std::optional<std::uint8_t> fill;  // device pixels; none: no value
    BarTone fillTone = BarTone::primary();
    friend bool operator==(const BarLabeledLevel&, const BarLabeledLevel&) = default;
};

/// A column of a `labeled` part: a small label over a value.
struct BarLabeled {
    std::string label;
    BarTone labelTone = BarTone::primary();
    std::string value;
    friend bool operator==(const BarLabeled&, const BarLabeled&) = default;
};

/// A line of a `stacked` or `single` part: a label then a value, left to right.
struct BarLine {
    std::string label;
    BarTone labelTone = BarTone::primary();
    std::string value;
    friend bool operator==(const BarLine&, const BarLine&) = default;
};

/// One drawable element of a menu bar picture. The case is the alternative of `value`; payloads are
/// already quantised (heights, fills and widths in device pixels, a ring in whole percent) and texts
/// finished. Size-deciding fields: a symbol's name, templates, labels, the level lists of cores; the
/// rest may change without changing the picture's size.
struct BarPart {
    struct Symbol {
        std::string name;
        BarTone tone;
        friend bool operator==(const Symbol&, const Symbol&) = default;
    };
    struct Columns {
        std::vector<BarSeries> series;
        friend bool operator==(const Columns&, const Columns&) = default;
    };
    struct Line {
        BarSeries series;
        friend bool operator==(const Line&, const Line&) = default;
    };
    struct Area {
        std::vector<BarSeries> series;
        friend bool operator==(const Area&, const Area&) = default;
    };
    struct Mirror {
        BarSeries up;
        BarSeries down;
        friend bool operator==(const Mirror&, const Mirror&) = default;
    };
    struct Ring {
        std::optional<std::uint8_t> percent;
        BarTone tone;
        friend bool operator==(const Ring&, const Ring&) = default;
    };
    /// One column per core: heights, each column's performance-level index, the tone of each index.
    struct Cores {
        std::vector<std::uint8_t> heights;
        std::vector<int> levels;
        std::vector<BarTone> tones;
        friend bool operator==(const Cores&, const Cores&) = default;
    };
    struct Level {
        std::optional<std::uint8_t> fill;
        BarTone tone;
        friend bool operator==(const Level&, const Level&) = default;
    };
    struct Composition {
        std::vector<BarSegment> segments;
        friend bool operator==(const Composition&, const Composition&) = default;
    };
    struct Battery {
        std::optional<std::uint8_t> fill;
        std::optional<BatteryState> state;
        BarTone tone;
        friend bool operator==(const Battery&, const Battery&) = default;
    };
    struct Text {
        std::string value;
        std::string templateText;  // the widest text the value can take: fixes the width
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Stacked {
        BarLine top;
        BarLine bottom;
        std::string templateText;
        friend bool operator==(const Stacked&, const Stacked&) = default;
    };
    struct Single {
        BarLine line;
        std::string templateText;
        friend bool operator==(const Single&, const Single&) = default;
    };
    struct Labeled {
        std::vector<BarLabeled> items;
        std::string templateText;
        friend bool operator==(const Labeled&, const Labeled&) = default;
    };
    struct LabeledBars {
        std::vector<BarLabeledLevel> items;
        friend bool operator==(const LabeledBars&, const LabeledBars&) = default;
    };
    /// Like `Cores`, one column per performance level.
    struct CoreGroups {
        std::vector<std::uint8_t> heights;
        std::vector<int> levels;
        std::vector<BarTone> tones;
        friend bool operator==(const CoreGroups&, const CoreGroups&) = default;
    };
    struct StatusDot {
        std::optional<bool> on;
        BarTone tone;
        friend bool operator==(const StatusDot&, const StatusDot&) = default;
    };

    // In the declaration order of the cases.
    using Value = std::variant<Symbol, Columns, Line, Area, Mirror, Ring, Cores, Level, Composition, Battery,
                               Text, Stacked, Single, Labeled, LabeledBars, CoreGroups, StatusDot>;
    Value value;

    /// The spoken text of this part, or none for parts that say nothing.
    std::optional<std::string> spokenText() const;
    /// True when every tone of this part is primary, secondary or track.
    bool usesOnlyTemplateTones() const noexcept;

    friend bool operator==(const BarPart&, const BarPart&) = default;
};

/// The drawing-free description of one module's picture in a status item.
struct MenuBarSnapshot {
    MenuBarSnapshot() = default;
    /// A snapshot of the given parts; the update dot starts off.
    MenuBarSnapshot(ModuleKind kind_, std::vector<BarPart> parts_, int scale_,
                    std::optional<std::string> label_ = std::nullopt)
        : kind(kind_), parts(std::move(parts_)), scale(scale_), label(std::move(label_)) {}

    ModuleKind kind = ModuleKind::cpu;
    std::vector<BarPart> parts;
    int scale = 2;
    std::optional<std::string> label;  // the spoken label; none: derived from the parts
    bool showsUpdateDot = false;
    /// Of a picture whose text shows two flows (the network's ↑ and ↓, the disks' reads and writes), which of
    /// the two is the larger as shown (0: the first); none for other pictures. Derived from the
    /// figures, as the parts' texts are: not compared.
    std::optional<std::size_t> flowLead;
    /// The figure a square box shows of a picture whose parts show none (a chart or a symbol alone,
    /// the text "None"): the module's figure as its usual text shows it, since a chart drawn into a
    /// box of a few pixels is a line of two rows that says nothing. Empty for a picture with a figure
    /// of its own, and for the sensors and weather pictures.
    std::string squareFigure;
    /// The label over the figure in a square box where it isn't the module's own mark: the disks'
    /// kind of drive as their picture names it ("HDD", "SSD", "EXT"), and "GPU" for a CPU & GPU
    /// picture whose figure is the GPU's. Empty otherwise, and for pictures not built from a model.
    std::string mark;
    /// Why a figure the settings keep in the picture is never shown (the CPU & GPU item's GPU, the
    /// sensors item's GPU temperature or power, where the system reports no graphics processor):
    /// the spoken label's last sentence, added to the label made from the parts (a given label
    /// carries it already). Compared, unlike the label, so that a reason that comes after the
    /// first drawing of the same dash is shown.
    std::string note;

    /// The label when present; otherwise the module's title followed by each part's spoken text,
    /// joined by ", ", and the note, if any, after a full stop.
    std::string accessibilityLabel() const;
    /// The first figure the picture shows, as shown ("64%", "1.2 MB/s"): the value of its first
    /// part with text, or a ring's percent; empty when it shows none (charts, symbols alone). A
    /// picture of two flows gives both, each with its arrow, the larger first, on lines of their own
    /// ("↓ 121 KB/s\n↑ 0 B/s"): a host that has room for one line shows the first. A picture without
    /// a figure of its own gives `squareFigure`.
    std::string figure() const;
    /// The label over the figure in a square box, naming what the figure measures as the strip's
    /// labels do: `mark` where there is one, else the module's (`TrayPicture::markOf`).
    std::string_view squareMark() const;
    /// True when no part uses a palette tone, so the picture may be drawn as a template image.
    bool isTemplate() const noexcept;

    /// The picture of module `kind` from `model`'s figures, its `config` (the sensors and weather
    /// pictures follow their own preferences instead) and `scale`, steadied in `stabilizer`, whose
    /// text cache is emptied first when the locale changed since it was filled. The sensors and
    /// weather snapshots carry their builders' spoken label; the other modules' have none. The
    /// update dot is off. Never fails; main thread.
    static MenuBarSnapshot make(ModuleKind kind, const DashboardModel& model,
                                const MenuBarConfiguration& config, int scale, MenuBarStabilizer& stabilizer);
    /// The same, reusing the caller's group buffers.
    static MenuBarSnapshot make(ModuleKind kind, const DashboardModel& model,
                                const MenuBarConfiguration& config, int scale, MenuBarStabilizer& stabilizer,
                                BarBuildScratch& scratch);
    /// The same with a throw-away stabilizer of precision Exact: no smoothing, no holds, no text
    /// cache across calls.
    static MenuBarSnapshot make(ModuleKind kind, const DashboardModel& model,
                                const MenuBarConfiguration& config, int scale);

    /// Equal in kind, parts, scale, update dot, square figure and note; the spoken label is not
    /// compared.
    friend bool operator==(const MenuBarSnapshot& a, const MenuBarSnapshot& b) noexcept {
        return a.kind == b.kind && a.parts == b.parts && a.scale == b.scale &&
               a.showsUpdateDot == b.showsUpdateDot && a.squareFigure == b.squareFigure && a.note == b.note;
    }
};

std::size_t hashValue(BarTone tone) noexcept;
std::size_t hashValue(const BarPart& part) noexcept;
/// Consistent with equality: the label is left out.
std::size_t hashValue(const MenuBarSnapshot& snapshot) noexcept;

}  // namespace varnel

template <>
struct std::hash<varnel::BarTone> {
    std::size_t operator()(varnel::BarTone tone) const noexcept { return varnel::hashValue(tone); }
};
template <>
struct std::hash<varnel::BarPart> {
    std::size_t operator()(const varnel::BarPart& part) const noexcept { return varnel::hashValue(part); }
};
template <>
struct std::hash<varnel::MenuBarSnapshot> {
    std::size_t operator()(const varnel::MenuBarSnapshot& s) const noexcept { return varnel::hashValue(s); }
};
