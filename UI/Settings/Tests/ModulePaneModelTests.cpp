// A module page's model: which rows a kind and its style show, the pickers' entries, the disk
// picker with its absent and startup volumes, and writes through the module's binding.
#include "UI/Settings/ModulePaneModel.h"

#include <gtest/gtest.h>

#include <vector>

#include "Foundation/LocaleSource.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace module_pane_model_tests {

using G = MenuBarGraph;
using T = MenuBarText;
using K = ModuleKind;

// Builds a kind's default menu-bar configuration with only the graph and text replaced, so each
// row case differs from the defaults in those two fields alone and every other field that could
// affect the rows stays at the kind's default.
MenuBarConfiguration style(K kind, G graph, T text) {
    MenuBarConfiguration config = ModuleSettings::defaults(kind).menuBar;
    config.graph = graph;
    config.text = text;
    return config;
}

// Which rows are shown, as a short word list, for readable failures.
std::vector<std::string> shown(const ModulePaneRows& rows) {
    std::vector<std::string> words;
    // Words are pushed in this fixed order, so each expected list in the table below must name its
    // rows in the same order: a network case expects {"scale", "dot"}, never {"dot", "scale"}.
    if (rows.show) words.push_back("show");
    if (rows.cores) words.push_back("cores");
    if (rows.memoryValue) words.push_back("value");
    if (rows.disk) words.push_back("disk");
    if (rows.scale) words.push_back("scale");
    if (rows.statusDot) words.push_back("dot");
    if (rows.graphNote) words.push_back("note");
    return words;
}

// Each case gives a kind, a graph and a text, and lists the rows modulePaneRows must show for
// them. For CPU, the cores row appears only with the cores graph. Network shows the dot in every
// case here, but the scale only with a rates text. Disks shows its volume picker with ring, none
// and meter but not with mirror. Battery shows none of these rows in either case.
TEST(ModulePaneModel, ConditionalRowsPerKindAndStyle) {
    struct Case {
        K kind;
        G graph;
        T text;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {K::cpu, G::cores, T::none, {"cores", "note"}},
        {K::cpu, G::line, T::none, {"note"}},
        {K::cpu, G::none, T::labeled, {"show"}},
        {K::cpu, G::labeledBar, T::none, {"show"}},
        {K::cpu, G::bars, T::percent, {"note"}},
        {K::cpu, G::ring, T::percent, {}},
        {K::memory, G::none, T::percent, {"value"}},
        {K::memory, G::meter, T::amount, {}},
        {K::memory, G::area, T::none, {"value", "note"}},
        {K::memory, G::labeledBar, T::amount, {"value"}},
        {K::disks, G::ring, T::none, {"disk"}},
        {K::disks, G::mirror, T::rates, {"note"}},
        {K::disks, G::none, T::amount, {"disk"}},
        {K::disks, G::meter, T::labeledRates, {"disk"}},
        {K::network, G::none, T::rates, {"scale", "dot"}},
        {K::network, G::none, T::labeledRates, {"scale", "dot"}},
        {K::network, G::mirror, T::none, {"dot", "note"}},
        {K::network, G::labeledBar, T::none, {"dot"}},
        {K::battery, G::meter, T::percent, {}},
        {K::battery, G::labeledBar, T::labeled, {}},
    };
    // The streamed kind, graph and text names make a failing case identify itself in the test
    // output.
    for (const Case& c : cases)
        EXPECT_EQ(shown(modulePaneRows(c.kind, style(c.kind, c.graph, c.text))), c.rows)
            << toString(c.kind) << " " << toString(c.graph) << " " << toString(c.text);
}

// For each kind, checks the graph and text pickers' titles in order, the icon label, the page
// title, the footer, and that the process switch is present. The public address switch and its
// note exist only for network, and the cluster split only for CPU.
TEST(ModulePaneModel, GraphAndTextEntriesPerKind) {
    struct Case {
        K kind;
        std::vector<std::string> graphs;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {K::cpu,
         {"None", "Label over bar", "Columns", "Line", "Area", "Ring", "Cores"},
         {"None", "Percentage", "Label over value"}},
        {K::memory,
         {"None", "Label over bar", "Columns", "Area", "Ring", "Level"},
         {"None", "Percentage", "Amount", "Label over value"}},
        {K::network, {"None", "Label over bar", "Mirror", "Columns"}, {"None", "Speeds", "Label over speed"}},
        {K::disks,
         {"None", "Label over bar", "Mirror", "Ring", "Level"},
         {"None", "Percentage", "Amount", "Speeds", "Label over value", "Label over speed"}},
        {K::battery,
         {"None", "Label over bar", "Level", "Ring"},
         {"None", "Percentage", "Time remaining", "Label over value", "By state", "Percentage and time"}},
    };
    for (const Case& c : cases) {
        // A fresh model for each case keeps one kind's case from seeing settings left by another.
        DashboardModel model;
        const ModulePaneContent page = ModulePaneModel(c.kind, model).content();
        EXPECT_EQ(page.graph.titles(), c.graphs) << toString(c.kind);
        EXPECT_EQ(page.text.titles(), c.texts) << toString(c.kind);
        EXPECT_EQ(page.icon.label, c.kind == K::network ? "Interface icon" : "Icon");
        EXPECT_EQ(page.navigationTitle, title(c.kind));
        // Asserted because the footer check below only makes sense on a page that offers the
        // process list.
        ASSERT_TRUE(page.showProcesses);
        EXPECT_EQ(page.footer, c.kind == K::network
                                   ? "Reading each process\u2019s traffic uses a few tenths of a "
                                     "percent of CPU during heavy network activity."
                                   : "Reading processes uses some CPU while the dropdown is open.");
        EXPECT_EQ(page.publicAddress.has_value(), c.kind == K::network);
        EXPECT_EQ(page.publicAddressNote.has_value(), c.kind == K::network);
        EXPECT_EQ(page.splitClusters.has_value(), c.kind == K::cpu);
    }
}

TEST(ModulePaneModel, AHiddenRowKeepsItsValueAndShowsItAgain) {
    DashboardModel model;
    // Three levels, the last with no name, so its entry is titled by number ("Level 2 only")
    // rather than by name.
    model.cpu.setLevels({{0, "Efficiency"}, {1, "Performance"}, {2, std::nullopt}});
    const ModulePaneModel cpu(K::cpu, model);
    cpu.edit([](ModuleSettings& s) {
        s.menuBar.graph = G::cores;
        s.menuBar.coreLevel = 1;
        s.menuBar.coresGrouped = true;
    });
    ModulePaneContent page = cpu.content();
    ASSERT_TRUE(page.cores && page.coresGrouped);
    // The first entry is "All", then one entry per level in level order.
    EXPECT_EQ(page.cores->titles(),
              (std::vector<std::string>{"All", "Efficiency only", "Performance only", "Level 2 only"}));
    // Index 0 is "All", so the stored level 1 lands at index 1 + 1 = 2.
    EXPECT_EQ(page.cores->selectedIndex(), 2u);
    EXPECT_TRUE(page.coresGrouped->isOn);

    // Switching to the line graph hides both cores rows. The lines below read the preferences
    // directly to show that hiding leaves coreLevel and coresGrouped as they were.
    cpu.edit([](ModuleSettings& s) { s.menuBar.graph = G::line; });
    page = cpu.content();
    EXPECT_FALSE(page.cores);
    EXPECT_FALSE(page.coresGrouped);
    EXPECT_EQ(model.preferences.settings(K::cpu).menuBar.coreLevel, 1);
    EXPECT_TRUE(model.preferences.settings(K::cpu).menuBar.coresGrouped);

    cpu.edit([](ModuleSettings& s) { s.menuBar.graph = G::cores; });
    // selection holds the stored level value (1), not the picker index (2).
    EXPECT_EQ(cpu.content().cores->selection, 1);
}

TEST(ModulePaneModel, ScaleEntriesAreTitledByTheNetworkUnit) {
    DashboardModel model;
    const ModulePaneModel network(K::network, model);
    // content() is called again after each change, and each call reflects the current preferences,
    // including the network unit set after construction.
    ASSERT_TRUE(network.content().scale);
    EXPECT_EQ(network.content().scale->titles(), (std::vector<std::string>{"Automatic", "KB/s", "MB/s"}));
    model.preferences.setNetworkUnit(NetworkUnit::bits);
    EXPECT_EQ(network.content().scale->titles(), (std::vector<std::string>{"Automatic", "kbit/s", "Mbit/s"}));
    EXPECT_EQ(network.content().decimals->titles(), (std::vector<std::string>{"Automatic", "0", "1", "2"}));
    // With no text there is no figure to scale or round, so both pickers go. The status dot stays,
    // as in the network case with the mirror graph and no text in the row table.
    network.edit([](ModuleSettings& s) { s.menuBar.text = T::none; });
    EXPECT_FALSE(network.content().scale);
    EXPECT_FALSE(network.content().decimals);
    EXPECT_TRUE(network.content().statusDot);
}

TEST(ModulePaneModel, DiskEntriesForAbsentAndStartupVolumes) {
    // Root is the boot volume; the other two are ordinary volumes in list order.
    const std::vector<VolumeInfo> volumes{{.id = "root-uuid", .name = "Root", .isBoot = true},
                                          {.id = "data-uuid", .name = "Data"},
                                          {.id = "usb-uuid", .name = "Stick"}};
    using Entries = std::vector<std::pair<std::optional<std::string>, std::string>>;
    // This entry always comes first and has no value: a null value means "the startup volume".
    const std::string startup = "System volume (/)";
    struct Case {
        std::optional<std::string> stored;
        Entries entries;
        std::optional<std::string> selection;
    };
    // Four cases. Nothing stored selects the startup entry. A mounted id selects its own entry. An
    // id missing from the list gets an appended "Disk not connected" entry and stays selected. The
    // boot volume's id maps to the startup entry. Root never gets an entry of its own in any case.
    const Case cases[] = {
        {std::nullopt, {{std::nullopt, startup}, {"data-uuid", "Data"}, {"usb-uuid", "Stick"}}, std::nullopt},
        {"usb-uuid", {{std::nullopt, startup}, {"data-uuid", "Data"}, {"usb-uuid", "Stick"}}, "usb-uuid"},
        {"gone-uuid",
         {{std::nullopt, startup},
          {"data-uuid", "Data"},
          {"usb-uuid", "Stick"},
          {"gone-uuid", "Disk not connected"}},
         "gone-uuid"},
        // The startup volume's own id has no entry of its own: it selects "Startup disk".
        {"root-uuid", {{std::nullopt, startup}, {"data-uuid", "Data"}, {"usb-uuid", "Stick"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        Entries entries;
        for (const auto& entry : diskEntries(volumes, c.stored))
            entries.push_back({entry.value, entry.title});
        // value_or("none") labels the case whose stored id is absent.
        EXPECT_EQ(entries, c.entries) << c.stored.value_or("none");
        EXPECT_EQ(diskSelection(volumes, c.stored), c.selection) << c.stored.value_or("none");
    }
}

// Storing the boot volume's id shows the startup entry (index 0) among two entries. The
// preferences and the preview configuration both keep "root-uuid", so the mapping changes only
// what is displayed, never what is stored.
TEST(ModulePaneModel, AStoredStartupVolumeSelectsStartupDiskAndStaysStored) {
    DashboardModel model;
    model.disks.setVolumes(
        {{.id = "root-uuid", .name = "Root", .isBoot = true}, {.id = "data-uuid", .name = "Data"}});
    const ModulePaneModel disks(K::disks, model);
    disks.edit([](ModuleSettings& s) {
        s.menuBar.graph = G::ring;
        s.menuBar.diskVolume = "root-uuid";
    });
    const ModulePaneContent page = disks.content();
    ASSERT_TRUE(page.disk);
    EXPECT_EQ(page.disk->selectedIndex(), 0u);
    EXPECT_EQ(page.disk->entries.size(), 2u);
    EXPECT_EQ(model.preferences.settings(K::disks).menuBar.diskVolume, "root-uuid");
    EXPECT_EQ(page.previewConfiguration.diskVolume, "root-uuid");

    // Unmounted: the stored choice stays shown and selected; another entry replaces it.
    model.disks.setVolumes({{.id = "data-uuid", .name = "Data"}});
    // After Root is unmounted, the list is startup, Data and the appended absent entry at index 2,
    // which stays selected.
    EXPECT_EQ(disks.content().disk->selectedIndex(), 2u);
    EXPECT_EQ(disks.content().disk->entries[2].title, "Disk not connected");
    // Once a mounted volume is stored, no absent id remains, so the "Disk not connected" entry
    // goes and only two titles are left.
    disks.edit([](ModuleSettings& s) { s.menuBar.diskVolume = "data-uuid"; });
    EXPECT_EQ(disks.content().disk->titles(), (std::vector<std::string>{"System volume (/)", "Data"}));
}

// An edit writes the module's whole entry back into the list. Every other module and every other
// field of the memory entry must come out unchanged.
TEST(ModulePaneModel, ASwitchWritesTheWholeEntryWithOnlyItsFieldChanged) {
    DashboardModel model;
    const std::vector<ModuleSettings> before = model.preferences.modules();
    const ModulePaneModel memory(K::memory, model);
    memory.edit([](ModuleSettings& s) { s.showsProcesses = true; });
    std::vector<ModuleSettings> expected = before;
    // Index 1 relies on the default module list holding memory second.
    expected[1].showsProcesses = true;
    EXPECT_EQ(model.preferences.modules(), expected);
    EXPECT_TRUE(memory.content().showProcesses->isOn);
}

// With the network entry removed, edits to the module's own settings are dropped and the list
// stays exactly as it was. The picker falls back to the kind's defaults. The public address switch
// writes a global preference rather than the module's entry, so it still takes effect.
TEST(ModulePaneModel, AKindWithoutAnEntryShowsItsDefaultsAndDropsEditsButPreferencesSwitchesWork) {
    DashboardModel model;
    std::vector<ModuleSettings> modules = model.preferences.modules();
    std::erase_if(modules, [](const ModuleSettings& s) { return s.kind == K::network; });
    model.preferences.setModules(modules);
    const ModulePaneModel network(K::network, model);
    network.edit([](ModuleSettings& s) { s.menuBar.graph = G::mirror; });
    EXPECT_EQ(model.preferences.modules(), modules);
    EXPECT_EQ(network.content().graph.selection, ModuleSettings::defaults(K::network).menuBar.graph);
    network.setLookUpPublicAddress(true);
    EXPECT_TRUE(model.preferences.lookUpPublicAddress());
    EXPECT_TRUE(network.content().publicAddress->isOn);
}

TEST(ModulePaneModel, ProcessCountIsDisabledWhileTheListIsOffAndKeepsItsValue) {
    DashboardModel model;
    const ModulePaneModel cpu(K::cpu, model);
    // Only the count is set; the CPU module's process list stays off, as its default.
    cpu.edit([](ModuleSettings& s) { s.processCount = 8; });
    ModulePaneContent page = cpu.content();
    EXPECT_FALSE(page.showProcesses->isOn);
    EXPECT_FALSE(page.processCount->isEnabled);
    // Entries are 3, 5, 8, 10, so the stored 8 is index 2, shown even while the picker is
    // disabled.
    EXPECT_EQ(page.processCount->selectedIndex(), 2u);
    EXPECT_EQ(page.processCount->titles(), (std::vector<std::string>{"3", "5", "8", "10"}));
    cpu.edit([](ModuleSettings& s) { s.showsProcesses = true; });
    page = cpu.content();
    EXPECT_TRUE(page.processCount->isEnabled);
    // selection carries the stored count itself, which survived the list being off.
    EXPECT_EQ(page.processCount->selection, 8);
}

TEST(ModulePaneModel, NumbersAreWrittenInTheCurrentLocale) {
    LocaleSource& locale = LocaleSource::current();
    const std::string before = locale.name();
    // The page is built while this locale is active and holds finished strings. The old locale is
    // restored before any check, so later tests run in the locale they started with.
    locale.setLocale("ar_EG");
    DashboardModel model;
    const ModulePaneContent page = ModulePaneModel(K::network, model).content();
    locale.setLocale(before);
    // The same four counts as in the English case (3, 5, 8, 10), written with the locale's digits.
    EXPECT_EQ(page.processCount->titles(),
              (std::vector<std::string>{"\u0663", "\u0665", "\u0668", "\u0661\u0660"}));
    // Index 1 is the first fixed precision, "0" in English.
    EXPECT_EQ(page.decimals->titles()[1], "\u0660");
}

TEST(ModulePaneModel, APanelOfSquareBoxesMarksEveryOptionThatDoesntChangeTheBox) {
    DashboardModel model;
    const ModulePaneModel cpu(K::cpu, model);
    const ModulePaneModel network(K::network, model);
    const std::optional<std::string> inert = "No effect in the panel\u2019s square box";
    EXPECT_FALSE(cpu.content().squareNote);  // a panel that shows the whole picture
    EXPECT_FALSE(cpu.content().graph.detail);
    EXPECT_FALSE(cpu.content().icon.detail);
    model.setPanelSquare(PanelSquare{22, 0xff333333u});
    // The network figure is an empty string, which counts as no figure yet (checked further down).
    model.setPanelFigures({{K::cpu, "27\u202F%"}, {K::network, ""}, {K::memory, "40\u202F%"}});
    {
        const ModulePaneContent page = cpu.content();
        ASSERT_TRUE(page.squareNote);
        EXPECT_NE(page.squareNote->find("options marked below"), std::string::npos);
        // The box shows the mark and the figure: the icon, the graph, its cores and the colours
        // change nothing there; the text does.
        EXPECT_EQ(page.icon.detail, inert);
        EXPECT_EQ(page.graph.detail, inert);
        EXPECT_EQ(page.colors.detail, inert);
        EXPECT_FALSE(page.text.detail);
    }
    // Text "None" shows the usual figure there all the same, and says so.
    cpu.edit([](ModuleSettings& s) {
        s.menuBar.text = T::none;
        s.menuBar.graph = G::line;
    });
    ASSERT_EQ(cpu.content().text.selection, T::none);
    EXPECT_EQ(cpu.content().text.detail, "The panel\u2019s square box shows the percentage all the same");
    // A module whose item shows no figure yet has no note.
    EXPECT_FALSE(network.content().squareNote);
    // A figure with two rates on two lines gives the network module a note about direction and
    // scale.
    model.setPanelFigures({{K::network, "\u2193 0\u202FB/s\n\u2191 0\u202FB/s"}});
    {
        const ModulePaneContent page = network.content();
        ASSERT_TRUE(page.squareNote);
        EXPECT_NE(page.squareNote->find("direction and scale"), std::string::npos);
        ASSERT_TRUE(page.statusDot);
        EXPECT_EQ(page.statusDot->detail, inert);
        EXPECT_EQ(page.text.detail, inert);  // both texts show the same two rates there
        ASSERT_TRUE(page.scale);
        EXPECT_FALSE(page.scale->detail);  // the scale does change the figure
    }
    // The second setPanelFigures call names only network, so it replaces the whole set of figures
    // rather than merging. CPU now has no figure and loses its note and details.
    EXPECT_FALSE(cpu.content().squareNote);  // no item of its own in the panel
    EXPECT_FALSE(cpu.content().graph.detail);
}

// These notes avoid wording that only holds on other systems. The startup entry keeps its title
// even with no volumes listed at all.
TEST(ModulePaneModel, TextsThatWouldBeFalseOnLinuxSayWhatIsTrue) {
    DashboardModel model;
    const ModulePaneContent page = ModulePaneModel(K::network, model).content();
    ASSERT_TRUE(page.publicAddressNote);
    EXPECT_NE(page.publicAddressNote->find("this computer doesn\u2019t know it"), std::string::npos);
    EXPECT_EQ(page.publicAddressNote->find("Mac"), std::string::npos);
    // An empty volume list still yields the startup entry first, so front() is valid here.
    EXPECT_EQ(diskEntries({}, std::nullopt).front().title, "System volume (/)");
}

}  // namespace module_pane_model_tests
}  // namespace varnel
