// The network and disks dropdown widgets on fixed figures: the public-address buttons call their
// action once, a copy confirmation survives the card's rebuild, and golden pictures of both dropdowns
// (the network one in bytes and in bits).
//
// The golden pictures (Fixtures/flows) are rewritten for review with
//   cd build/dev/UI && VARNEL_UPDATE_GOLDENS=1 ./varnel_ui_qt_dropdown_tests --gtest_filter='FlowPopovers*'
#include "UI/Qt/Dropdown/FlowPopovers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <memory>
#include "Foundation/LocaleSource.h"
#include "Foundation/ManualExecutor.h"
#include "UI/Qt/Dropdown/CopyableValue.h"
#include "UI/Qt/Dropdown/DisksProcesses.h"
#include "UI/Qt/Dropdown/DisksVolumesCard.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/FlowFigure.h"
#include "UI/Qt/Dropdown/FlowSummaryCard.h"
#include "UI/Qt/Dropdown/HistoryCard.h"
#include "UI/Qt/Dropdown/NetworkInterfacesCard.h"
#include "UI/Qt/Dropdown/PlainTextButton.h"
#include "UI/Qt/Dropdown/PopoverContainer.h"
#include "UI/Qt/Dropdown/ProcessListView.h"
#include "UI/Qt/Dropdown/ProcessesCard.h"
#include "UI/Qt/Dropdown/RangeSelector.h"
#include "UI/Qt/Dropdown/Tests/Support/WidgetPictures.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"
#include "UI/Values/Clipboard.h"
#include "UI/ViewModels/DiskHistoryViewModel.h"
#include "UI/ViewModels/DisksViewModel.h"
#include "UI/ViewModels/NetworkViewModel.h"

namespace varnel {
namespace flow_popovers_tests {

// Clipboard that keeps the last text written in memory, so a test can read what a copy put there;
// text() gives nullopt until the first setText.
class HeldClipboard final : public Clipboard {
public:
    void setText(std::string_view text) override { held = std::string(text); }
    std::optional<std::string> text() const override { return held; }
    std::optional<std::string> held;
};

// Builds a ProcessUsage from the four given figures and leaves every other field at its default; a
// nullopt secondary leaves that figure absent, as for apt and journald below.
ProcessUsage process(std::int32_t pid, std::string name, double value, std::optional<double> secondary) {
    ProcessUsage usage;
    usage.pid = pid;
    usage.name = std::move(name);
    usage.value = value;
    usage.secondaryValue = secondary;
    return usage;
}

// One network state shared by the tests. eth0 carries an address and wlan0 none, so the interfaces
// card holds two copyable values: eth0's and the public one. The attributed rates sit below the
// process totals: 1'100'000 of 1'234'567 in, and 30'000 of 45'600 out.
void fill(NetworkViewModel& model) {
    model.setHasData(true);
    model.setInRate(1'234'567);
    model.setOutRate(45'600);
    model.setSessionIn(88'800'000);
    model.setSessionOut(3'400'000);
    model.setInterfaces({
        {"eth0", "Ethernet", InterfaceKind::ethernet, "192.0.2.2", 1'200'000, 45'000, true},
        {"wlan0", "Wi-Fi", InterfaceKind::wifi, std::nullopt, 34'000, std::nullopt, false},
    });
    model.setPublicAddress(PublicAddressState::value("203.0.113.7"));
    model.setProcesses(std::make_shared<const std::vector<ProcessUsage>>(std::vector<ProcessUsage>{
        process(10, "firefox", 900'000, 30'000), process(11, "apt", 200'000, std::nullopt)}));
    model.setProcessesTotalInRate(1'234'567);
    model.setProcessesTotalOutRate(45'600);
    model.setAttributedInRate(1'100'000);
    model.setAttributedOutRate(30'000);
}

// One disks state: two volumes built from the same eight fields the volumes test repeats, so its
// local copies start equal to what the model holds, and two processes, one of them (journald) with
// a value of 0.
void fill(DisksViewModel& model) {
    model.setHasData(true);
    model.setReadRate(2'500'000);
    model.setWriteRate(310'000);
    VolumeInfo root{"/", "/", 500e9, 123e9, true, true, "ext4", std::nullopt};
    VolumeInfo usb{"/media/usb", "USB", 64e9, 3e9, false, false, "vfat", std::nullopt};
    model.setVolumes({root, usb});
    model.setProcesses(std::make_shared<const std::vector<ProcessUsage>>(std::vector<ProcessUsage>{
        process(20, "rsync", 2'000'000, 300'000), process(21, "journald", 0, 10'000)}));
}

// Each test runs under en_US, so formatted figures and captions match the expected texts. TearDown
// drains the manual executor, so whatever the cards posted to it runs before the fixture's
// executor and clipboard go.
class FlowPopovers : public ::testing::Test {
protected:
    void SetUp() override { LocaleSource::current().setLocale("en_US"); }
    void TearDown() override { executor.runUntilIdle(); }
    ManualExecutor executor;
    HeldClipboard clipboard;
};

// The widgets of type T under `root`, by dynamic type (the dropdown's widgets have no meta-objects of
// their own).
template <typename T>
std::vector<T*> find(QWidget& root) {
    std::vector<T*> found;
    // findChildren searches recursively by default, so widgets nested inside rows are found. The
    // vector keeps the order findChildren returns, which the copy test relies on when it takes the
    // first copyable.
    for (QWidget* widget : root.findChildren<QWidget*>())
        if (auto* typed = dynamic_cast<T*>(widget)) found.push_back(typed);
    return found;
}

// Null unless the card holds exactly one PlainTextButton, so the ASSERT_NE checks also fail when a
// card shows several buttons.
PlainTextButton* publicButton(QWidget& card) {
    auto buttons = find<PlainTextButton>(card);
    return buttons.size() == 1 ? buttons[0] : nullptr;
}

// The same failed public address gives a button whose action depends on the card's second
// constructor argument. With true the click refreshes the address; with false it opens the network
// preferences. The counters carry over between the two cards, so each check proves that the second
// click ran only its own action.
TEST_F(FlowPopovers, PublicAddressButtonsCallTheirActionOnce) {
    NetworkViewModel model;
    fill(model);
    // A failed lookup, rather than the address fill() sets, is what puts a button where a copyable
    // value would be.
    model.setPublicAddress(PublicAddressState::failed());
    int refreshes = 0, opens = 0;
    std::optional<ModuleKind> opened;
    ViewEnvironment environment;
    environment.actions.refreshPublicAddress = [&] { ++refreshes; };
    environment.actions.openPreferences = [&](std::optional<ModuleKind> kind) {
        ++opens;
        opened = kind;
    };
    NetworkInterfacesCard failed(model, true, environment, clipboard, executor);
    ASSERT_NE(publicButton(failed), nullptr);
    publicButton(failed)->click();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(opens, 0);

    NetworkInterfacesCard off(model, false, environment, clipboard, executor);
    ASSERT_NE(publicButton(off), nullptr);
    publicButton(off)->click();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(opened, ModuleKind::network);
}

// A copy of eth0's address, followed by a change that rebuilds the card, must leave the rebuilt
// eth0 value still showing its confirmation.
TEST_F(FlowPopovers, CopiedConfirmationSurvivesARebuild) {
    NetworkViewModel model;
    fill(model);
    NetworkInterfacesCard card(model, true, {}, clipboard, executor);
    auto copyables = find<CopyableValue>(card);
    ASSERT_EQ(copyables.size(), 2u);  // eth0's address and the public one; wlan0 has none
    // The first copyable found is eth0's address, as the clipboard check confirms.
    copyables[0]->copy();
    EXPECT_EQ(clipboard.held, "192.0.2.2");
    // builds() counts the card's builds. Dropping wlan0 and changing figures must raise it,
    // proving the confirmation crossed a real rebuild and not a refresh in place.
    const int before = card.builds();
    model.setInRate(5);
    model.setInterfaces({{"eth0", "Ethernet", InterfaceKind::ethernet, "192.0.2.2", 7, 8, true}});
    card.refresh();
    EXPECT_GT(card.builds(), before);
    auto rebuilt = find<CopyableValue>(card);
    // Only a copyable visible within its window and showing eth0's address counts, so a hidden
    // widget with the same text cannot pass the check.
    auto shown = std::find_if(rebuilt.begin(), rebuilt.end(), [](CopyableValue* v) {
        return v->isVisibleTo(v->window()) && v->content().text == "192.0.2.2";
    });
    ASSERT_NE(shown, rebuilt.end());
    EXPECT_TRUE((*shown)->confirmation().isShowing);
}

// A summary card shown in a window takes new rates into the figures it shows: no card is built
// anew, and once Qt has laid the window out again it draws what a card built for the new rates
// draws. A changed title asks for a new card.
TEST_F(FlowPopovers, NewRatesGoIntoTheSummaryShownWithoutANewCard) {
    DisksViewModel model;
    fill(model);
    DisksSummaryCard card(model);
    // Laid out at width 316 and shown, so the refresh below runs through the event loop on a
    // visible card. The fresh card later gets the same width, so their sizes and pictures can be
    // compared.
    testing::layOut(card, 316);
    card.show();
    QApplication::processEvents();
    const int builds = card.builds();

    model.setReadRate(987'654'321);  // a much wider figure
    // A write rate of 0 narrows the second figure while the first widens.
    model.setWriteRate(0);
    QApplication::processEvents();  // the refresh, which lays the figures out again at once
    // The same build count means the new rates went into the existing figures.
    EXPECT_EQ(card.builds(), builds);
    EXPECT_EQ(card.content(), disksSummaryContent(model));
    auto figures = find<FlowFigure>(card);
    ASSERT_EQ(figures.size(), 2u);
    // The first figure is checked by its value text and the second by its accessible name, in the
    // form "title: value".
    EXPECT_EQ(figures[0]->valueText()->text(), card.content().first.value);
    EXPECT_EQ(figures[1]->accessibleName().toStdString(),
              card.content().second.title + ": " + card.content().second.value);

    DisksSummaryCard fresh(model);
    testing::layOut(fresh, 316);
    // The sizes must match before the pictures are compared pixel for pixel.
    ASSERT_EQ(card.size(), fresh.size());
    EXPECT_EQ(testing::render(card, 2), testing::render(fresh, 2));

    // A title change cannot be taken in place. update returns false, telling the caller a new card
    // is needed, and the figure keeps the value it showed instead of "1 B/s".
    FlowSummaryContent renamed = card.content();
    renamed.first.title += " again";
    renamed.first.value = "1 B/s";
    EXPECT_FALSE(FlowSummaryCard::update(*card.body(), card.content(), renamed));
    EXPECT_EQ(figures[0]->valueText()->text(), card.content().first.value);
}

// Both summary cards are kept across five changes and refreshed directly. After each change, their
// content and picture must equal those of cards built anew from the same models, while the kept
// cards stay at the constructor's single build.
TEST_F(FlowPopovers, SummaryCardsShowNewRatesWithoutABuildAsABuiltCardShowsThem) {
    NetworkViewModel network;
    fill(network);
    DisksViewModel disks;
    fill(disks);
    NetworkSummaryCard networkCard(network, NetworkUnit::bytes);
    DisksSummaryCard disksCard(disks);
    struct Step {
        const char* change;
        std::function<void()> apply;
    };
    // Texts widening and narrowing on either side, and both figures' "—".
    const Step steps[] = {
        {"wider download", [&] { network.setInRate(987'654'321); }},
        {"narrower upload", [&] { network.setOutRate(5); }},
        {"wider write", [&] { disks.setWriteRate(12'300'000); }},
        {"narrower read", [&] { disks.setReadRate(0); }},
        {"no data",
         [&] {
             network.setHasData(false);
             disks.setHasData(false);
         }},
    };
    // The steps are cumulative: each applies on top of the earlier ones, so the "no data" step
    // comes after all the rate changes.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        NetworkSummaryCard networkBuilt(network, NetworkUnit::bytes);
        DisksSummaryCard disksBuilt(disks);
        // Each kept card is paired with the one just built from the same state, and both are
        // handled through the FlowSummaryCard base.
        for (auto [kept, built] : {std::pair<FlowSummaryCard*, FlowSummaryCard*>{&networkCard, &networkBuilt},
                                   {&disksCard, &disksBuilt}}) {
            kept->refresh();
            EXPECT_EQ(kept->builds(), 1);
            EXPECT_EQ(kept->content(), built->content());
            // Layout happens after the refresh, so the kept card is measured with its new figures,
            // as the fresh one is.
            testing::layOut(*kept, 316);
            testing::layOut(*built, 316);
            EXPECT_TRUE(testing::render(*kept, 2) == testing::render(*built, 2));
        }
    }
}

// The expected build counts are as follows. A change in available space keeps the constructor's
// single build. Purgeable space appearing needs a second build, but a new purgeable figure does
// not. Removing the stick needs a third.
TEST_F(FlowPopovers, VolumesCardShowsNewFiguresWithoutABuildWhileItsRowsStay) {
    DisksViewModel disks;
    fill(disks);
    DisksVolumesCard card(disks);
    // Local copies of fill()'s two volumes, edited step by step and pushed back into the model.
    VolumeInfo root{"/", "/", 500e9, 123e9, true, true, "ext4", std::nullopt};
    VolumeInfo usb{"/media/usb", "USB", 64e9, 3e9, false, false, "vfat", std::nullopt};
    struct Step {
        const char* change;
        std::function<void()> apply;
        int builds;
    };
    const Step steps[] = {
        {"less free on the root", [&] { root.availableBytes = 122.5e9; }, 1},
        {"the stick nearly full, in the warning colour", [&] { usb.availableBytes = 1e9; }, 1},
        {"purgeable space reported", [&] { root.purgeableBytes = 2'000'000'000; }, 2},
        {"purgeable space changed", [&] { root.purgeableBytes = 3'000'000'000; }, 2},
        {"the stick removed", [&] { disks.setVolumes({root}); }, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        // Steps expecting fewer than three builds only edit the local copies, so both copies are
        // pushed into the model here. The removal step sets the volumes itself, and this push
        // would undo it.
        if (step.builds < 3) disks.setVolumes({root, usb});
        DisksVolumesCard built(disks);
        card.refresh();
        // Counted from construction, so a count of 1 means the refresh took the change in place.
        EXPECT_EQ(card.builds(), step.builds);
        EXPECT_EQ(card.content(), built.content());
        testing::layOut(card, 316);
        testing::layOut(built, 316);
        EXPECT_TRUE(testing::render(card, 2) == testing::render(built, 2));
    }
}

// For each dropdown this checks the processes card's note, the note's visibility and the
// process-list switch. A short-range tap must then write the module's selection, and a long one
// must record a disk history request keyed by the chart name with the chart's two series.
TEST_F(FlowPopovers, HistoryAndProcessesCardsOfBothDropdowns) {
    NetworkViewModel network;
    fill(network);
    DisksViewModel disks;
    fill(disks);
    struct Case {
        const char* chart;
        std::vector<std::string> seriesIDs;
        std::string note;
        bool notesWhenShown;
        std::function<HistoryRange()> selected;
    };
    const Case cases[] = {
        {"network",
         {"network.in", "network.out"},
         "Reading each process\u2019s traffic uses a few tenths of a percent of CPU during heavy network "
         "activity.",
         true,
         [&] { return network.selectedRange(); }},
        {"disks",
         {"disks.read", "disks.write"},
         "Reading processes uses some CPU while the dropdown is open.",
         false,
         [&] { return disks.selectedRange(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chart);
        // Each case gets a fresh environment with an available, enabled disk history, so it sees
        // only its own request.
        ViewEnvironment environment;
        environment.diskHistory = std::make_shared<DiskHistoryViewModel>();
        environment.diskHistory->setIsAvailable(true);
        environment.diskHistory->setIsEnabled(true);
        bool shows = true;
        // The binding reads and writes the local `shows`, so pressing the card's switch can be
        // observed.
        const SettingBinding showsProcesses{[&] { return shows; }, [&](bool value) { shows = value; }};
        // 5 is the process count, as in the other dropdown tests.
        std::unique_ptr<PopoverContainer> popover(
            std::string(c.chart) == "network"
                ? makeNetworkPopover(network, true, 5, showsProcesses, environment, clipboard, executor)
                : makeDisksPopover(disks, 5, showsProcesses, environment));

        const auto processes = find<ProcessesCard>(*popover);
        ASSERT_EQ(processes.size(), 1u);
        EXPECT_EQ(processes[0]->noteText(), c.note);
        EXPECT_TRUE(processes[0]->isShown());
        // The network note is visible while the list shows; the disks note is not.
        EXPECT_EQ(processes[0]->note()->isVisibleTo(processes[0]), c.notesWhenShown);
        processes[0]->press(false);
        EXPECT_FALSE(shows) << "hiding writes the process-list switch";

        const auto histories = find<HistoryCard>(*popover);
        ASSERT_EQ(histories.size(), 1u);
        RangeSelector& selector = *histories[0]->rangeSelector();
        const auto segments = selector.segments();
        for (std::size_t i = 0; i < segments.size(); ++i) {
            // A segment's range is a variant. The decltype conversion wraps HistoryRange::day into
            // it, so only the day segment of the short alternative matches.
            if (segments[i].range == decltype(segments[i].range)(HistoryRange::day)) selector.tapSegment(i);
        }
        EXPECT_EQ(c.selected(), HistoryRange::day);
        // A long range is not written to the view model; it goes to the disk history as a request
        // for this chart.
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (segments[i].range == decltype(segments[i].range)(LongHistoryRange::thirtyDays))
                selector.tapSegment(i);
        }
        const auto request = environment.diskHistory->requests().find(c.chart);
        ASSERT_NE(request, environment.diskHistory->requests().end());
        EXPECT_EQ(request->second.range, LongHistoryRange::thirtyDays);
        EXPECT_EQ(request->second.seriesIDs, c.seriesIDs);
    }
}

TEST_F(FlowPopovers, TheDisksDropdownKeepsItsSizeWhenItsFirstProcessesCome) {
    // Opened before the first process reading, the dropdown is laid out at the size it keeps once the
    // rows arrive: its window is mapped at that size and never grows on screen.
    DisksViewModel disks;
    fill(disks);
    // Null processes means no reading yet, so the list starts with no rows.
    disks.setProcesses(nullptr);
    std::unique_ptr<PopoverContainer> popover(makeDisksPopover(disks, 5, SettingBinding::constant(true), {}));
    // Width 340 is used for every dropdown in these tests.
    testing::layOut(*popover, 340);
    const QSize waiting = popover->size();
    const auto lists = find<DisksProcesses>(*popover);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_TRUE(lists[0]->list()->rows().empty());

    std::vector<ProcessUsage> rows;
    // Six readings, pids 20 to 25, one more than the process count of 5, so the list fills all
    // five rows.
    for (std::int32_t pid = 20; pid < 26; ++pid)
        rows.push_back(process(pid, "process " + std::to_string(pid), 1'000'000.0 * pid, 10'000));
    disks.setProcesses(std::make_shared<const std::vector<ProcessUsage>>(rows));
    QApplication::processEvents();  // the list takes the reading on the next event-loop turn
    testing::layOut(*popover, 340);
    ASSERT_EQ(lists[0]->list()->rows().size(), 5u);
    // The size taken while waiting must equal the size with rows.
    EXPECT_EQ(popover->size(), waiting);
}

// Three pictures: the network dropdown in bytes and in bits on light, and the disks dropdown on
// dark.
TEST_F(FlowPopovers, GoldenPicturesOfBothDropdowns) {
    NetworkViewModel network;
    fill(network);
    DisksViewModel disks;
    fill(disks);
    for (NetworkUnit unit : {NetworkUnit::bytes, NetworkUnit::bits}) {
        ViewEnvironment environment;
        // The unit comes through the environment, while the model's figures stay the same for both
        // network pictures.
        environment.networkUnit = unit;
        std::unique_ptr<PopoverContainer> popover(makeNetworkPopover(
            network, true, 5, SettingBinding::constant(true), environment, clipboard, executor));
        testing::layOut(*popover, 340);
        golden::expectGolden(golden::onBackground(testing::render(*popover, 2), AppearanceVariant::light),
                             "flows",
                             unit == NetworkUnit::bytes ? "network-bytes-light" : "network-bits-light");
    }
    std::unique_ptr<PopoverContainer> popover(makeDisksPopover(disks, 5, SettingBinding::constant(true), {}));
    // The appearance is set before layout, so both the layout and the picture use the dark look.
    setAppearance(popover.get(), AppearanceVariant::dark);
    testing::layOut(*popover, 340);
    golden::expectGolden(golden::onBackground(testing::render(*popover, 2), AppearanceVariant::dark), "flows",
                         "disks-dark");
}

}  // namespace flow_popovers_tests
}  // namespace varnel
