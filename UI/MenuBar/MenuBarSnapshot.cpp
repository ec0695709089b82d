/*
 * Builds the drawing-free snapshot of one module's menu bar picture and gives it hashing, spoken
 * text, a square-box figure and a template test. `make` picks the source of the parts:
 * `BarPartBuilder` for the five sampled modules, the sensors or weather builders for the other
 * two. It then runs a second, text-only build when the picture shows no figure of its own, to fill
 * `squareFigure`. It also sets the drive or "GPU" mark and a note that explains a missing GPU. The
 * `hashInto` overloads walk every payload field, so `hashValue` of a part or snapshot agrees with
 * the defaulted equalities in the header.
 */
#include "UI/MenuBar/MenuBarSnapshot.h"

#include <chrono>
#include <type_traits>
#include "Foundation/Hash.h"
#include "Foundation/LocaleSource.h"
#include "UI/MenuBar/BarPartBuilder.h"
#include "UI/MenuBar/SensorsGrid.h"
#include "UI/MenuBar/TrayPicture.h"
#include "UI/Sensors/SensorsMenuBar.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

// A false that depends on the type, so the `static_assert` below fires only when an unhandled
// `BarPart` case is instantiated: adding a case to `Value` without hashing it stops the build.
template <typename>
inline constexpr bool alwaysFalse = false;

// Folds a hash that is already computed, such as a tone's or a part's, into the running seed.
void mixInto(std::size_t& seed, std::size_t value) noexcept { hashCombine(seed, value); }

void hashInto(std::size_t& seed, BarTone tone) noexcept { mixInto(seed, hashValue(tone)); }
void hashInto(std::size_t& seed, std::uint8_t value) noexcept { hashCombine(seed, value); }
void hashInto(std::size_t& seed, int value) noexcept { hashCombine(seed, value); }
void hashInto(std::size_t& seed, bool value) noexcept { hashCombine(seed, value); }
void hashInto(std::size_t& seed, const std::string& value) noexcept { hashCombine(seed, value); }
// Hashed by its underlying int.
void hashInto(std::size_t& seed, BatteryState value) noexcept { hashCombine(seed, static_cast<int>(value)); }

// The presence flag goes in before the value, so none still adds something to the seed and is kept
// apart from a present value.
template <typename T>
void hashInto(std::size_t& seed, const std::optional<T>& value) noexcept {
    hashCombine(seed, value.has_value());
    if (value) hashInto(seed, *value);
}

// Declared before the vector overload so that the call inside its body can see these struct
// overloads at the template's definition.
void hashInto(std::size_t& seed, const BarSeries& s) noexcept;
void hashInto(std::size_t& seed, const BarSegment& s) noexcept;
void hashInto(std::size_t& seed, const BarLabeledLevel& s) noexcept;
void hashInto(std::size_t& seed, const BarLabeled& s) noexcept;
void hashInto(std::size_t& seed, const BarLine& s) noexcept;

// The element count goes in first, so values split differently across neighbouring lists hash
// apart. For example, heights {1,2} with levels {3} differs from heights {1} with levels {2,3}.
template <typename T>
void hashInto(std::size_t& seed, const std::vector<T>& values) noexcept {
    hashCombine(seed, values.size());
    for (const auto& value : values)
        hashInto(seed, value);
}

// Each struct overload mixes exactly the fields its defaulted `operator==` compares, so equal
// values always hash equal.
void hashInto(std::size_t& seed, const BarSeries& s) noexcept {
    hashInto(seed, s.heights);
    hashInto(seed, s.tone);
    hashInto(seed, s.slots);
}
void hashInto(std::size_t& seed, const BarSegment& s) noexcept {
    hashInto(seed, s.width);
    hashInto(seed, s.tone);
}
void hashInto(std::size_t& seed, const BarLabeledLevel& s) noexcept {
    hashInto(seed, s.label);
    hashInto(seed, s.labelTone);
    hashInto(seed, s.fill);
    hashInto(seed, s.fillTone);
}
void hashInto(std::size_t& seed, const BarLabeled& s) noexcept {
    hashInto(seed, s.label);
    hashInto(seed, s.labelTone);
    hashInto(seed, s.value);
}
void hashInto(std::size_t& seed, const BarLine& s) noexcept {
    hashInto(seed, s.label);
    hashInto(seed, s.labelTone);
    hashInto(seed, s.value);
}

// The parts of one of the five sampled modules' pictures.
void addModule(BarPartBuilder& builder, ModuleKind kind, const DashboardModel& model,
               const MenuBarConfiguration& config) {
    // The sensors and weather cases add nothing here, because `make` fills their parts from their
    // own builders. The network also takes its unit from the preferences.
    switch (kind) {
        case ModuleKind::cpu:
            builder.addCPU(model.cpu, model.gpu, config);
            break;
        case ModuleKind::memory:
            builder.addMemory(model.memory, config);
            break;
        case ModuleKind::network:
            builder.addNetwork(model.network, config, model.preferences.networkUnit());
            break;
        case ModuleKind::disks:
            builder.addDisks(model.disks, config);
            break;
        case ModuleKind::battery:
            builder.addBattery(model.battery, config);
            break;
        case ModuleKind::sensors:
        case ModuleKind::weather:
            break;
    }
}

// The text whose figure a square box shows of a sampled module's picture without one; none for the
// pictures other subsystems build. The CPU & GPU item's labeled bar of the GPU alone gives the GPU's.
std::optional<MenuBarText> squareText(ModuleKind kind, const MenuBarConfiguration& config) {
    // For the CPU, a labeled bar of the GPU alone asks for the labeled text, whose first item is
    // then the GPU's. `showsGPUFigure` looks for that item later to set the "GPU" mark.
    switch (kind) {
        case ModuleKind::cpu:
            if (config.graph == MenuBarGraph::labeledBar && config.labeled == LabeledSources::gpu)
                return MenuBarText::labeled;
            return MenuBarText::percent;
        case ModuleKind::memory:
        case ModuleKind::disks:  // the space used, as its ring shows it
        case ModuleKind::battery:
            return MenuBarText::percent;
        case ModuleKind::network:
            return MenuBarText::rates;
        case ModuleKind::sensors:
        case ModuleKind::weather:
            break;
    }
    return std::nullopt;
}

// The part whose figure `MenuBarSnapshot::figure` gives: the first with text (a labeled text with at
// least one item), or a ring with its percent; none for a picture without one.
const BarPart* figurePart(const std::vector<BarPart>& parts) {
    // The first qualifying part in list order wins. A labeled part without items and a ring
    // without a percent are passed over, because `figure()` reads `items.front()` and dereferences
    // `percent`.
    for (const auto& part : parts) {
        if (std::holds_alternative<BarPart::Text>(part.value) ||
            std::holds_alternative<BarPart::Stacked>(part.value) ||
            std::holds_alternative<BarPart::Single>(part.value))
            return &part;
        if (const auto* labeled = std::get_if<BarPart::Labeled>(&part.value);
            labeled && !labeled->items.empty())
            return &part;
        if (const auto* ring = std::get_if<BarPart::Ring>(&part.value); ring && ring->percent) return &part;
    }
    return nullptr;
}

// Whether the figure of the CPU & GPU picture `parts` is the GPU's: the first item of a labeled text
// that begins with the GPU.
bool showsGPUFigure(const std::vector<BarPart>& parts) {
    const BarPart* part = figurePart(parts);
    // `figurePart` returns a labeled part only when it has items, so `front()` below has an
    // element to read.
    const auto* labeled = part != nullptr ? std::get_if<BarPart::Labeled>(&part->value) : nullptr;
    return labeled != nullptr && labeled->items.front().label == "GPU";
}

}  // namespace

// A non-palette tone mixes -1 for its colour, which matches equality: those tones always carry
// iris and differ only by kind.
std::size_t hashValue(BarTone tone) noexcept {
    const auto palette = tone.paletteColor();
    return hashValues(static_cast<int>(tone.kind()), palette ? static_cast<int>(*palette) : -1);
}

std::size_t hashValue(const BarPart& part) noexcept {
    // The seed starts from the variant index, so cases with the same payload still hash apart. For
    // example, Columns and Area both hash only `series`.
    std::size_t seed = part.value.index();
    std::visit(
        [&seed](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, BarPart::Symbol>) {
                hashInto(seed, p.name);
                hashInto(seed, p.tone);
            } else if constexpr (std::is_same_v<P, BarPart::Columns> || std::is_same_v<P, BarPart::Area>) {
                hashInto(seed, p.series);
            } else if constexpr (std::is_same_v<P, BarPart::Line>) {
                hashInto(seed, p.series);
            } else if constexpr (std::is_same_v<P, BarPart::Mirror>) {
                hashInto(seed, p.up);
                hashInto(seed, p.down);
            } else if constexpr (std::is_same_v<P, BarPart::Ring>) {
                hashInto(seed, p.percent);
                hashInto(seed, p.tone);
            } else if constexpr (std::is_same_v<P, BarPart::Cores> ||
                                 std::is_same_v<P, BarPart::CoreGroups>) {
                hashInto(seed, p.heights);
                hashInto(seed, p.levels);
                hashInto(seed, p.tones);
            } else if constexpr (std::is_same_v<P, BarPart::Level>) {
                hashInto(seed, p.fill);
                hashInto(seed, p.tone);
            } else if constexpr (std::is_same_v<P, BarPart::Composition>) {
                hashInto(seed, p.segments);
            } else if constexpr (std::is_same_v<P, BarPart::Battery>) {
                hashInto(seed, p.fill);
                hashInto(seed, p.state);
                hashInto(seed, p.tone);
            } else if constexpr (std::is_same_v<P, BarPart::Text>) {
                hashInto(seed, p.value);
                hashInto(seed, p.templateText);
            } else if constexpr (std::is_same_v<P, BarPart::Stacked>) {
                hashInto(seed, p.top);
                hashInto(seed, p.bottom);
                hashInto(seed, p.templateText);
            } else if constexpr (std::is_same_v<P, BarPart::Single>) {
                hashInto(seed, p.line);
                hashInto(seed, p.templateText);
            } else if constexpr (std::is_same_v<P, BarPart::Labeled>) {
                hashInto(seed, p.items);
                hashInto(seed, p.templateText);
            } else if constexpr (std::is_same_v<P, BarPart::LabeledBars>) {
                hashInto(seed, p.items);
            } else if constexpr (std::is_same_v<P, BarPart::StatusDot>) {
                hashInto(seed, p.on);
                hashInto(seed, p.tone);
            } else {
                static_assert(alwaysFalse<P>, "every case is hashed");
            }
        },
        part.value);
    return seed;
}

std::size_t hashValue(const MenuBarSnapshot& snapshot) noexcept {
    // `label`, `flowLead` and `mark` are left out, as `operator==` ignores them. An empty square
    // figure or note is skipped, and equal snapshots take the same branch, so hashing stays
    // consistent with equality.
    std::size_t seed = hashValues(static_cast<int>(snapshot.kind), snapshot.parts.size());
    for (const auto& part : snapshot.parts)
        mixInto(seed, hashValue(part));
    hashCombine(seed, snapshot.scale);
    hashCombine(seed, snapshot.showsUpdateDot);
    if (!snapshot.squareFigure.empty()) hashCombine(seed, snapshot.squareFigure);
    if (!snapshot.note.empty()) hashCombine(seed, snapshot.note);
    return seed;
}

// Each line reads label, space, value. A stacked part with lines ("A", "1") and ("B", "2") gives
// "A 1, B 2".
std::optional<std::string> BarPart::spokenText() const {
    if (const auto* text = std::get_if<Text>(&value)) return text->value;
    if (const auto* stacked = std::get_if<Stacked>(&value)) {
        return stacked->top.label + " " + stacked->top.value + ", " + stacked->bottom.label + " " +
               stacked->bottom.value;
    }
    if (const auto* single = std::get_if<Single>(&value))
        return single->line.label + " " + single->line.value;
    if (const auto* labeled = std::get_if<Labeled>(&value)) {
        std::string spoken;
        for (const auto& item : labeled->items) {
            if (!spoken.empty()) spoken += ", ";
            spoken += item.label + " " + item.value;
        }
        // A labeled part with no items has nothing to say.
        if (labeled->items.empty()) return std::nullopt;
        return spoken;
    }
    return std::nullopt;
}

bool BarPart::usesOnlyTemplateTones() const noexcept {
    auto plain = [](BarTone tone) { return !tone.isPalette(); };
    auto allSeries = [&](const std::vector<BarSeries>& series) {
        for (const auto& s : series)
            if (!plain(s.tone)) return false;
        return true;
    };
    auto allTones = [&](const std::vector<BarTone>& tones) {
        for (BarTone tone : tones)
            if (!plain(tone)) return false;
        return true;
    };
    return std::visit(
        [&](const auto& p) -> bool {
            using P = std::decay_t<decltype(p)>;
            // Text has no tone of its own. Stacked, single and labeled parts have tones only on
            // their labels, so those are the only tones checked for them.
            if constexpr (std::is_same_v<P, Symbol> || std::is_same_v<P, Ring> || std::is_same_v<P, Level> ||
                          std::is_same_v<P, Battery> || std::is_same_v<P, StatusDot>) {
                return plain(p.tone);
            } else if constexpr (std::is_same_v<P, Columns> || std::is_same_v<P, Area>) {
                return allSeries(p.series);
            } else if constexpr (std::is_same_v<P, Line>) {
                return plain(p.series.tone);
            } else if constexpr (std::is_same_v<P, Mirror>) {
                return plain(p.up.tone) && plain(p.down.tone);
            } else if constexpr (std::is_same_v<P, Cores> || std::is_same_v<P, CoreGroups>) {
                return allTones(p.tones);  // every listed tone, used by a column or not
            } else if constexpr (std::is_same_v<P, Composition>) {
                for (const auto& segment : p.segments)
                    if (!plain(segment.tone)) return false;
                return true;
            } else if constexpr (std::is_same_v<P, Text>) {
                // A plain text part never blocks drawing the picture as a template.
                return true;
            } else if constexpr (std::is_same_v<P, Stacked>) {
                return plain(p.top.labelTone) && plain(p.bottom.labelTone);
            } else if constexpr (std::is_same_v<P, Single>) {
                return plain(p.line.labelTone);
            } else if constexpr (std::is_same_v<P, Labeled>) {
                for (const auto& item : p.items)
                    if (!plain(item.labelTone)) return false;
                return true;
            } else if constexpr (std::is_same_v<P, LabeledBars>) {
                for (const auto& item : p.items)
                    if (!plain(item.labelTone) || !plain(item.fillTone)) return false;
                return true;
            } else {
                static_assert(alwaysFalse<P>, "every case is examined");
            }
        },
        value);
}

std::string MenuBarSnapshot::accessibilityLabel() const {
    // A given label is used word for word, with nothing appended. The sensors builders supply such
    // a label, and it already carries the note.
    if (label) return *label;
    std::string spoken = title(kind);
    for (const auto& part : parts) {
        // Parts without spoken text, such as charts and symbols, add nothing. Parts Text "64%" and
        // Columns give the title followed by ", 64%".
        if (auto text = part.spokenText()) spoken += ", " + *text;
    }
    if (!note.empty()) spoken += ". " + note;
    return spoken;
}

std::string MenuBarSnapshot::figure() const {
    // Two flows: the larger's line first, each with its arrow.
    const auto flows = [&](const std::string& firstLabel, const std::string& first,
                           const std::string& secondLabel, const std::string& second) {
        std::string lines[2] = {firstLabel + " " + first, secondLabel + " " + second};
        // When `flowLead` is 1, the second flow is the larger, so the lines swap. When it is 0,
        // the order stays.
        if (flowLead == 1u) std::swap(lines[0], lines[1]);
        return lines[0] + "\n" + lines[1];
    };
    const BarPart* part = figurePart(parts);
    // Without a figure part, the result is `squareFigure`, which stays empty unless `make` filled
    // it.
    if (part == nullptr) return squareFigure;
    if (const auto* text = std::get_if<BarPart::Text>(&part->value)) return text->value;
    if (const auto* stacked = std::get_if<BarPart::Stacked>(&part->value)) {
        // Without `flowLead`, a stacked part gives only its top value.
        if (flowLead)
            return flows(stacked->top.label, stacked->top.value, stacked->bottom.label,
                         stacked->bottom.value);
        return stacked->top.value;
    }
    if (const auto* single = std::get_if<BarPart::Single>(&part->value)) return single->line.value;
    if (const auto* labeled = std::get_if<BarPart::Labeled>(&part->value)) {
        const auto& items = labeled->items;
        // When a labeled part has `flowLead` but not exactly two items, the result falls back to
        // its first item's value.
        if (flowLead && items.size() == 2)
            return flows(items[0].label, items[0].value, items[1].label, items[1].value);
        return items.front().value;
    }
    // The only case `figurePart` leaves here is a ring with a percent. The `uint8_t` is promoted
    // to int, so 64 prints "64%" rather than a character.
    return std::to_string(*std::get<BarPart::Ring>(part->value).percent) + "%";
}

std::string_view MenuBarSnapshot::squareMark() const {
    return mark.empty() ? TrayPicture::markOf(kind) : std::string_view(mark);
}

bool MenuBarSnapshot::isTemplate() const noexcept {
    // A single palette tone in any part makes the whole picture non-template. An empty part list
    // counts as template.
    for (const auto& part : parts)
        if (!part.usesOnlyTemplateTones()) return false;
    return true;
}

MenuBarSnapshot MenuBarSnapshot::make(ModuleKind kind, const DashboardModel& model,
                                      const MenuBarConfiguration& config, int scale,
                                      MenuBarStabilizer& stabilizer, BarBuildScratch& scratch) {
    // Linux posts no locale-change notification: the locale source's generation is the counter.
    stabilizer.followLocale(LocaleSource::current().generation());
    // The main picture follows `config.colored`, while the figure-only build further down always
    // uses false.
    BarPartBuilder builder(scale, config.colored, stabilizer, scratch);
    std::optional<std::string> label;
    std::string note;
    switch (kind) {
        case ModuleKind::cpu:
        case ModuleKind::memory:
        case ModuleKind::network:
        case ModuleKind::disks:
        case ModuleKind::battery:
            addModule(builder, kind, model, config);
            break;
        case ModuleKind::sensors: {
            const SensorsPreferences& sensors = model.preferences.sensors();
            // The grid layout supplies both the parts and the spoken label. The other layout also
            // takes a note for readings it cannot show.
            if (sensors.layout == SensorsBarLayout::grid) {
                const SensorsGrid grid{sensors.grid, model.sensorsBarValues(), model.sensorsFanFraction(),
                                       sensors.bar.unit};
                SensorsGrid::Picture picture = grid.parts(stabilizer);
                builder.parts = std::move(picture.parts);
                label = std::move(picture.label);
            } else {
                builder.parts = SensorsMenuBar::parts(sensors.bar, model.sensorsBarValues(), stabilizer);
                label = SensorsMenuBar::accessibilityLabel(sensors.bar, model.sensorsBarValues());
                note = SensorsMenuBar::unavailableNote(sensors.bar, model.sensorsBarValues());
            }
            break;
        }
        case ModuleKind::weather: {
            const WeatherBarContent& content =
                model.weather.barContent(model.preferences.weather(), std::chrono::system_clock::now());
            // `content` is a const reference, so its parts are copied rather than moved.
            builder.parts = content.parts;
            label = content.accessibilityLabel;
            break;
        }
    }
    MenuBarSnapshot snapshot(kind, std::move(builder.parts), scale, std::move(label));
    snapshot.flowLead = builder.flowLead;
    snapshot.mark = builder.driveLabel;
    snapshot.note = std::move(note);
    // This first guess comes from the picture's own parts. It is replaced when the figure-only
    // build runs.
    bool gpuFigure = kind == ModuleKind::cpu && showsGPUFigure(snapshot.parts);
    // The second build runs only for the five sampled modules, and only when the picture shows no
    // figure of its own.
    if (const std::optional<MenuBarText> text = squareText(kind, config); text && snapshot.figure().empty()) {
        // The figure of the module's usual text, built beside the picture with the same stabilizer:
        // its keys are the text's own, which the picture without a text doesn't use.
        MenuBarConfiguration figureOnly = config;
        // With icon and graph turned off and the text chosen, the built parts are meant to give
        // `figure()` the module's usual text.
        figureOnly.showsIcon = false;
        figureOnly.graph = MenuBarGraph::none;
        figureOnly.text = *text;
        BarPartBuilder figureBuilder(scale, false, stabilizer, scratch);
        addModule(figureBuilder, kind, model, figureOnly);
        MenuBarSnapshot figure(kind, std::move(figureBuilder.parts), scale);
        figure.flowLead = figureBuilder.flowLead;
        snapshot.squareFigure = figure.figure();
        // When the picture had no text, `showsGPUFigure` found nothing in it, so the GPU test is
        // redone on the figure build's parts.
        gpuFigure = kind == ModuleKind::cpu && showsGPUFigure(figure.parts);
    }
    // "GPU" overrides any mark the builder set, such as a drive label.
    if (gpuFigure) snapshot.mark = "GPU";
    // The GPU chosen where the system reports no graphics processor: its dash, or its absence beside
    // the CPU's figure, is explained in the tooltip.
    const bool keepsGPU = (config.text == MenuBarText::labeled || config.graph == MenuBarGraph::labeledBar) &&
                          config.labeled != LabeledSources::cpu;
    if (kind == ModuleKind::cpu && keepsGPU && !offersGPU(&model.gpu))
        snapshot.note = gpuUsageUnavailableText();
    return snapshot;
}

MenuBarSnapshot MenuBarSnapshot::make(ModuleKind kind, const DashboardModel& model,
                                      const MenuBarConfiguration& config, int scale,
                                      MenuBarStabilizer& stabilizer) {
    // The group buffers of the main thread's builds, kept so that charts allocate no groups.
    thread_local BarBuildScratch scratch;
    return make(kind, model, config, scale, stabilizer, scratch);
}

MenuBarSnapshot MenuBarSnapshot::make(ModuleKind kind, const DashboardModel& model,
                                      const MenuBarConfiguration& config, int scale) {
    // A fresh exact stabilizer is made on every call, so no smoothing, holds or cached texts carry
    // over between calls.
    MenuBarStabilizer exact(BarPrecision::exact);
    return make(kind, model, config, scale, exact);
}

}  // namespace varnel
