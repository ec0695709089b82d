/*
 * Builds the settings page of one dashboard module from its stored settings and live readings, and
 * writes two page-wide preferences back. `modulePaneRows` decides, from the module kind and the
 * menu-bar configuration, which optional rows exist. `content` then fills those rows with
 * localized labels, picker entries and details, reading volumes, core levels, GPU presence and
 * panel figures from the dashboard model. `diskEntries` and `diskSelection` together map the
 * startup volume to the empty value and keep an unmounted stored choice visible. Each `content`
 * call rebuilds the page from scratch.
 */
#include "UI/Settings/ModulePaneModel.h"

#include <algorithm>
#include <map>

#include "Foundation/TextCatalog.h"
#include "UI/Values/LabeledSources.h"
#include "UI/Values/MemoryBarValue.h"
#include "UI/Values/RateScale.h"
#include "UI/Values/UnicodeText.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

// A linear search, which is enough for the handful of values each caller passes.
template <class Value, std::size_t Count>
bool isOneOf(Value value, const std::array<Value, Count>& values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// A whole number in the current locale's digits.
std::string localNumber(std::int64_t number) {
    // Formats with zero decimals, and falls back to the plain digits if the formatter yields
    // nothing.
    return VNFormat::numberStyle(0, false)
        .format(static_cast<double>(number))
        .value_or(std::to_string(number));
}

template <class Value, class Titled>
PickerRow<Value> pickerOf(std::string label, std::span<const Value> values, Value selection, Titled titled) {
    PickerRow<Value> picker{std::move(label), {}, selection};
    for (const Value value : values)
        picker.entries.push_back({value, titled(value)});
    return picker;
}

SwitchRow switchRow(std::string label, bool isOn) { return {std::move(label), isOn}; }

// Returns the first volume with an equal id. The pointer points into `volumes` and is valid only
// while that vector is unchanged.
const VolumeInfo* volumeWithID(const std::vector<VolumeInfo>& volumes, const std::string& id) {
    const auto found =
        std::find_if(volumes.begin(), volumes.end(), [&](const VolumeInfo& v) { return v.id == id; });
    return found != volumes.end() ? &*found : nullptr;
}

}  // namespace

ModulePaneRows modulePaneRows(ModuleKind kind, const MenuBarConfiguration& config) {
    using G = MenuBarGraph;
    using T = MenuBarText;
    const G graph = config.graph;
    const T text = config.text;
    ModulePaneRows rows;
    // Each flag here also requires its module kind, so other modules never get these rows.
    rows.show = kind == ModuleKind::cpu && (text == T::labeled || graph == G::labeledBar);
    rows.cores = kind == ModuleKind::cpu && graph == G::cores;
    rows.memoryValue =
        kind == ModuleKind::memory && (isOneOf(text, std::array{T::percent, T::labeled}) ||
                                       isOneOf(graph, std::array{G::bars, G::area, G::ring, G::labeledBar}));
    rows.disk = kind == ModuleKind::disks && (isOneOf(text, std::array{T::percent, T::labeled, T::amount}) ||
                                              isOneOf(graph, std::array{G::ring, G::meter, G::labeledBar}));
    rows.scale = kind == ModuleKind::network && isOneOf(text, std::array{T::rates, T::labeledRates});
    rows.statusDot = kind == ModuleKind::network;
    // The only flag that depends on the graph alone, whatever the module kind.
    rows.graphNote = isOneOf(graph, std::array{G::bars, G::line, G::area, G::cores, G::mirror});
    return rows;
}

std::vector<PickerEntry<std::optional<std::string>>> diskEntries(const std::vector<VolumeInfo>& volumes,
                                                                 const std::optional<std::string>& stored) {
    // Linux has no "startup disk"; the entry names the volume that holds the root file system.
    std::vector<PickerEntry<std::optional<std::string>>> entries{
        {std::nullopt, tr("Startup disk", "Startup disk", "Settings, Disks: the volume that holds /")}};
    // Boot volumes are skipped because the empty entry already stands for them.
    for (const VolumeInfo& volume : volumes)
        if (!volume.isBoot) entries.push_back({volume.id, volume.name});
    // A stored id that matches no mounted volume gets an entry of its own so the picker can still
    // show the saved choice. Stored X with volumes A and B gives Startup, A, B and then "Disk not
    // connected" for X.
    if (stored && volumeWithID(volumes, *stored) == nullptr)
        entries.push_back({stored, tr("Disk not connected", "Disk not connected",
                                      "Settings, Disks: the chosen volume is not mounted")});
    return entries;
}

std::optional<std::string> diskSelection(const std::vector<VolumeInfo>& volumes,
                                         const std::optional<std::string>& stored) {
    if (!stored) return std::nullopt;
    const VolumeInfo* volume = volumeWithID(volumes, *stored);
    // A stored id that names the boot volume selects the empty entry, since the boot volume has no
    // entry of its own.
    return volume != nullptr && volume->isBoot ? std::nullopt : stored;
}

ModulePaneModel::ModulePaneModel(ModuleKind kind, DashboardModel& model)
    : kind_(kind), model_(model), binding_(moduleSettingsBinding(model.preferences, kind)) {}

void ModulePaneModel::setLookUpPublicAddress(bool on) const { model_.preferences.setLookUpPublicAddress(on); }

void ModulePaneModel::setCPUSplitClusters(bool on) const { model_.preferences.setCPUSplitClusters(on); }

ModulePaneContent ModulePaneModel::content() const {
    // The settings are read once, so all rows built in one call agree.
    const ModuleSettings settings = binding_.get();
    const MenuBarConfiguration& bar = settings.menuBar;
    const ModulePaneRows rows = modulePaneRows(kind_, bar);
    const auto comment = "Settings, module page";

    ModulePaneContent page;
    page.kind = kind_;
    page.navigationTitle = title(kind_);
    page.showInMenuBar = switchRow(tr("Show in menu bar", "Show in menu bar", comment), settings.isEnabled);

    page.menuBarHeader = tr("In the menu bar", "In the menu bar", comment);
    page.previewConfiguration = bar;
    // A square box shows the item's figure under its label; an item without a figure keeps its
    // own picture there, scaled down, which every switch changes. The figures, which change every
    // round, are read only where the box is square, so that no other page is rebuilt with them.
    const auto squareFigure = [&] {
        // The square flag is checked first, so `panelFigures` is read only for square panels.
        if (!model_.panelSquare()) return false;
        const std::map<ModuleKind, std::string>& drawn = model_.panelFigures();
        const auto found = drawn.find(kind_);
        // An empty figure string counts as no figure.
        return found != drawn.end() && !found->second.empty();
    };
    page.icon = kind_ == ModuleKind::network
                    ? switchRow(tr("Interface icon", "Interface icon", comment), bar.showsIcon)
                    : switchRow(tr("Icon", "Icon", comment), bar.showsIcon);
    page.graph = pickerOf(tr("Graph", "Graph", comment), availableGraphs(kind_), bar.graph,
                          [](MenuBarGraph graph) { return title(graph); });
    page.text = pickerOf(tr("Text", "Text", comment), availableTexts(kind_), bar.text,
                         [](MenuBarText text) { return title(text); });
    if (rows.show) {
        page.show = pickerOf(tr("Show", "Show", comment), std::span<const LabeledSources>(allLabeledSources),
                             bar.labeled, [](LabeledSources sources) { return title(sources); });
        if (!offersGPU(&model_.gpu)) {
            // Where the system reports no graphics processor the GPU is offered no more; a choice
            // with the GPU kept from before stays shown, as it is stored, and the row says why.
            std::erase_if(page.show->entries, [&](const PickerEntry<LabeledSources>& entry) {
                // Keeps the CPU entry and whatever is stored, so a stored GPU choice remains
                // selectable as it is.
                return entry.value != LabeledSources::cpu && entry.value != bar.labeled;
            });
            page.show->detail = gpuUsageUnavailableText();
        }
    }
    if (rows.cores) {
        // The empty value stands for all cores; each core level then follows with its id as the
        // value.
        PickerRow<std::optional<std::int64_t>> cores{
            tr("Cores", "Cores", comment),
            {{std::nullopt, tr("All", "All", "Settings, CPU: every core")}},
            bar.coreLevel};
        for (const CoreLevel& level : model_.cpu.levels())
            cores.entries.push_back(
                {level.id,
                 substituted(tr("%@ only", "%@ only", "Settings, CPU: one core type"), "%@", level.title())});
        page.cores = std::move(cores);
        page.coresGrouped =
            switchRow(tr("One column per core type", "One column per core type", comment), bar.coresGrouped);
    }
    if (rows.memoryValue) {
        page.memoryValue =
            pickerOf(tr("Value", "Value", comment), std::span<const MemoryBarValue>(allMemoryBarValues),
                     bar.memoryValue, [](MemoryBarValue value) { return title(value); });
    }
    if (rows.disk) {
        const std::vector<VolumeInfo>& volumes = model_.disks.volumes();
        page.disk = PickerRow<std::optional<std::string>>{tr("Disk", "Disk", comment),
                                                          diskEntries(volumes, bar.diskVolume),
                                                          diskSelection(volumes, bar.diskVolume)};
    }
    if (rows.scale) {
        // The unit is read once and captured, so every scale title uses the same network unit.
        const NetworkUnit unit = model_.preferences.networkUnit();
        page.scale = pickerOf(tr("Scale", "Scale", comment), std::span<const RateScale>(allRateScales),
                              bar.rateScale, [unit](RateScale scale) { return title(scale, unit); });
        // An empty value means automatic, and the fixed place counts follow it.
        PickerRow<std::optional<std::int64_t>> decimals{
            tr("Decimal places", "Decimal places", comment),
            {{std::nullopt,
              tr("decimals.automatic", "Automatic", "Settings, Network: decimal places chosen by size")}},
            bar.rateDecimals};
        for (const std::int64_t places : decimalPlaces)
            decimals.entries.push_back({places, localNumber(places)});
        page.decimals = std::move(decimals);
    }
    if (rows.statusDot)
        page.statusDot =
            switchRow(tr("Connection status dot", "Connection status dot", comment), bar.showsStatus);
    page.colors = switchRow(tr("Use colors", "Use colors", comment), bar.colored);
    // The lambda runs only here, after the rows are built, so it can mark them.
    if (squareFigure()) {
        // The box shows the mark and the figure alone, the figure of the module's usual text where
        // the text chosen shows none: every row that changes something else is marked as such.
        const bool flows = kind_ == ModuleKind::network ||
                           (kind_ == ModuleKind::disks &&
                            (bar.text == MenuBarText::rates || bar.text == MenuBarText::labeledRates));
        page.squareNote =
            flows
                ? tr("The panel shows this item in a square box, as pictured: the larger flow\u2019s figure "
                     "under its direction and scale, or both flows where the box has room for two lines. "
                     "The options marked below don\u2019t change it there.",
                     "The panel shows this item in a square box, as pictured: the larger flow\u2019s figure "
                     "under its direction and scale, or both flows where the box has room for two lines. "
                     "The options marked below don\u2019t change it there.",
                     comment)
                : tr("The panel shows this item in a square box, as pictured: its figure under its label. "
                     "The options marked below don\u2019t change it there.",
                     "The panel shows this item in a square box, as pictured: its figure under its label. "
                     "The options marked below don\u2019t change it there.",
                     comment);
        const std::string inert =
            tr("No effect in the panel\u2019s square box", "No effect in the panel\u2019s square box",
               "Settings, module page: under an option that doesn't change the item in a panel of square "
               "boxes");
        // These three rows exist for every module and are always marked.
        for (std::optional<std::string>* detail :
             {&page.icon.detail, &page.graph.detail, &page.colors.detail})
            *detail = inert;
        // Optional rows are marked only when this page has them.
        if (page.statusDot) page.statusDot->detail = inert;
        if (page.cores) page.cores->detail = inert;
        if (page.coresGrouped) page.coresGrouped->detail = inert;
        // The network's two texts show the same two rates there.
        if (kind_ == ModuleKind::network && bar.text != MenuBarText::none) page.text.detail = inert;
        // With Text set to None, a different explanation replaces the inert mark, since the square
        // box shows its figure anyway.
        if (bar.text == MenuBarText::none)
            page.text.detail =
                kind_ == ModuleKind::network
                    ? tr("The panel\u2019s square box shows the rates all the same",
                         "The panel\u2019s square box shows the rates all the same",
                         "Settings, module page: under Text \u201CNone\u201D in a panel of square boxes")
                    : tr("The panel\u2019s square box shows the percentage all the same",
                         "The panel\u2019s square box shows the percentage all the same",
                         "Settings, module page: under Text \u201CNone\u201D in a panel of square boxes");
    }
    // Added for the graphs listed in `modulePaneRows`, whatever the module kind.
    if (rows.graphNote)
        page.graphNote =
            tr("This graph changes on almost every update and uses a little more CPU than text or a label.",
               "This graph changes on almost every update and uses a little more CPU than text or a label.",
               comment);

    page.dropdownHeader = tr("Dropdown", "Dropdown", comment);
    if (hasProcessList(kind_)) {
        page.showProcesses =
            switchRow(tr("Show process list", "Show process list", comment), settings.showsProcesses);
        // The count picker is enabled only while the process list is shown, but it keeps the
        // stored count either way.
        PickerRow<std::int64_t> counts{tr("Processes in list", "Processes in list", comment),
                                       {},
                                       settings.processCount,
                                       settings.showsProcesses};
        for (const std::int64_t count : processCounts)
            counts.entries.push_back({count, localNumber(count)});
        page.processCount = std::move(counts);
    }
    // The public-address switch and its note appear only on the network page.
    if (kind_ == ModuleKind::network) {
        page.publicAddress = switchRow(tr("Show public IP", "Show public IP", comment),
                                       model_.preferences.lookUpPublicAddress());
        // The machine is no Mac here: the key keeps the original text, the English says what is true.
        page.publicAddressNote = tr(
            "Your public IP is your address as the internet sees it; your Mac doesn\u2019t know it on its "
            "own. To "
            "show it, Varnel makes a small request to Cloudflare (or to OpenDNS, if Cloudflare doesn\u2019t "
            "answer) when you open the Network dropdown and when you change networks while it\u2019s open. "
            "Nothing "
            "else is sent.",
            "Your public IP is your address as the internet sees it; your Mac doesn\u2019t know it on its "
            "own. To "
            "show it, Varnel makes a small request to Cloudflare (or to OpenDNS, if Cloudflare doesn\u2019t "
            "answer) when you open the Network dropdown and when you change networks while it\u2019s open. "
            "Nothing "
            "else is sent.",
            comment);
    } else if (kind_ == ModuleKind::cpu) {
        // The CPU page gets the per-core-type average switch instead, read from the page-wide
        // preferences.
        page.splitClusters =
            switchRow(tr("Show the average of each core type", "Show the average of each core type", comment),
                      model_.preferences.cpuSplitClusters());
    }
    page.cardOrder = settings.cardOrder;
    // The network footer takes precedence over the general process footer.
    if (kind_ == ModuleKind::network)
        page.footer =
            tr("Reading each process\u2019s traffic uses a few tenths of a percent of CPU during heavy "
               "network activity.",
               "Reading each process\u2019s traffic uses a few tenths of a percent of CPU during heavy "
               "network activity.",
               comment);
    else if (hasProcessList(kind_))
        page.footer = tr("Reading processes uses some CPU while the dropdown is open.",
                         "Reading processes uses some CPU while the dropdown is open.", comment);
    return page;
}

}  // namespace varnel
