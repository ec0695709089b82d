// The dropdown's root offscreen: the switcher row and the module's height limit, the fit-or-scroll
// threshold, the module dispatch with its switches, the sensors and weather entries, and anchors.
#include "UI/Qt/Dropdown/PopoverRoot.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QTest>
#include <cmath>
#include <cstdio>
#include <set>
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/FitOrScroll.h"
#include "UI/Qt/Dropdown/MetricRow.h"
#include "UI/Qt/Dropdown/ModuleSwitcher.h"
#include "UI/Qt/Dropdown/ReorderableCards.h"
#include "UI/Qt/Dropdown/SidePanelAnchor.h"
#include "UI/Qt/Dropdown/SidePanelContainer.h"
#include "UI/Qt/Dropdown/Tests/Support/WidgetPictures.h"
#include "UI/Values/VNColor.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {
namespace popover_root_tests {

/// Content whose ideal height the test sets, to the fraction of a point.
class SizedContent final : public DropdownContent {
public:
    explicit SizedContent(double height) : height_(height) {}
    // Calls updateGeometry so the layout holding this widget is told its hint changed; the
    // FitOrScroll test relies on this, then delivers the posted event with sendPostedEvents before
    // it checks whether the view scrolls.
    void setHeight(double height) {
        height_ = height;
        updateGeometry();
    }
    // Ignores the offered width and returns the exact fractional height, so the threshold cases
    // can sit a hundredth of a point apart, such as 300.5 and 300.51.
    double fittingHeight(double) const override { return height_; }
    // Rounds the height up to a whole point for Qt's integer hint, so 480.2 gives 481 and 300.4
    // gives 301, at a fixed width of 340.
    QSize sizeHint() const override { return {340, static_cast<int>(std::ceil(height_))}; }

private:
    double height_;
};

/// A table whose module entries show content of a fixed height and remember their inputs.
struct RecordingBuilders {
    // Filled for the cpu, memory, network, disks and battery kinds only; sensors and weather go
    // through their own builders in the tests below.
    ModuleViewBuilders table;
    // One entry for each view built, so its size counts the roots constructed from this table.
    std::vector<ModuleSettings> settings;
    std::vector<ViewEnvironment> environments;
    // Overwritten on each build, so it holds the binding of the most recent root.
    std::optional<SettingBinding> processList;
    // Read when a view is built rather than when the table is made, because each lambda captures
    // this.
    double height = 200;

    RecordingBuilders() {
        for (ModuleKind kind : {ModuleKind::cpu, ModuleKind::memory, ModuleKind::network, ModuleKind::disks,
                                ModuleKind::battery}) {
            // The lambdas capture this, so the object must outlive every root built from the table
            // and must not be copied, since a copy's table would still record into the original.
            table.set(kind, [this](const ModuleViewInputs& inputs) -> QWidget* {
                settings.push_back(inputs.settings);
                environments.push_back(inputs.environment);
                processList = inputs.showsProcesses;
                return new SizedContent(height);
            });
        }
    }
};

// Builds a root at the given module, sizes it to its own height for a width of 340 and shows it;
// no switch callback and the cpu module are the defaults.
std::unique_ptr<PopoverRoot> makeRoot(DashboardModel& model, const ModuleViewBuilders& builders,
                                      double maxHeight, std::optional<std::vector<ModuleKind>> switcher,
                                      bool showsRow, std::function<void(ModuleKind)> onSwitch = {},
                                      ModuleKind kind = ModuleKind::cpu) {
    auto root = std::make_unique<PopoverRoot>(kind, model, VNActions{}, maxHeight, std::move(switcher),
                                              showsRow, std::move(onSwitch), builders);
    // heightForWidth gives the natural height; with the row shown, a 600 limit and 200-point
    // content this is 38 + 200 = 238.
    root->resize(340, root->heightForWidth(340));
    root->show();  // a hidden widget gets its resize event only when shown
    return root;
}

// The switcher's three entries in the tests below, in button order.
const std::vector<ModuleKind> combined{ModuleKind::cpu, ModuleKind::memory, ModuleKind::network};

TEST(PopoverRoot, TheModuleGetsTheFullHeightUnlessTheRowIsShown) {
    DashboardModel model;
    RecordingBuilders builders;
    struct Case {
        std::optional<std::vector<ModuleKind>> switcher;
        bool showsRow;
        double maxHeight;
        bool rowShown;
        double moduleLimit;
    };
    // Traced cases: the row with a 500 limit leaves the module 500 − 38 = 462 and the whole
    // min(500, 38 + 200) = 238; without a switcher list, or with showsRow false, the module keeps
    // all 500; with a 30 limit the module limit clamps at 0 rather than −8, and the whole is
    // min(30, 38 + 0) = 30.
    for (const Case& c : {Case{combined, true, 500, true, 462}, Case{std::nullopt, true, 500, false, 500},
                          Case{combined, false, 500, false, 500}, Case{combined, true, 30, true, 0}}) {
        auto root = makeRoot(model, builders.table, c.maxHeight, c.switcher, c.showsRow);
        EXPECT_EQ(root->switcher() != nullptr, c.rowShown) << c.maxHeight;
        EXPECT_DOUBLE_EQ(root->fitOrScroll()->maxHeight(), c.moduleLimit) << c.maxHeight;
        // The whole is the row and the module, limited to the maximum.
        EXPECT_DOUBLE_EQ(root->fittingHeight(340),
                         std::min(c.maxHeight, (c.rowShown ? 38.0 : 0.0) + std::min(200.0, c.moduleLimit)));
    }
}

TEST(PopoverRoot, TheRowStandsTwelvePointsInAboveTheModule) {
    DashboardModel model;
    RecordingBuilders builders;
    auto root = makeRoot(model, builders.table, 600, combined, true);
    // 316 is 340 less 12 on each side; the 26-point row ends at 38.
    EXPECT_EQ(root->switcher()->geometry(), QRect(12, 12, 316, 26));
    // The module starts directly below the row with no gap, and 38 + 200 gives the 238 height
    // checked next.
    EXPECT_EQ(root->fitOrScroll()->geometry().top(), 38);
    EXPECT_EQ(root->height(), 238);
}

TEST(PopoverRoot, GivesItsViewsTheActionsDiskHistoryCardOrderAndNetworkUnit) {
    DashboardModel model;
    model.preferences.setNetworkUnit(NetworkUnit::bits);
    RecordingBuilders builders;
    int opened = 0;
    VNActions actions;
    actions.openActivityMonitor = [&] { ++opened; };
    // Built without makeRoot and never shown, so the single recorded environment shows the
    // module's view is made in the constructor.
    PopoverRoot root(ModuleKind::memory, model, actions, 600, std::nullopt, false, {}, builders.table);
    ASSERT_EQ(builders.environments.size(), 1u);
    const ViewEnvironment& environment = builders.environments.front();
    // The environment carries a copy of the actions that still reaches the test's counter.
    environment.actions.openActivityMonitor();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(environment.diskHistory.get(), &model.diskHistory);
    EXPECT_EQ(environment.updates.get(), &model.updates);
    EXPECT_EQ(environment.networkUnit, NetworkUnit::bits);
    ASSERT_TRUE(environment.cardOrder.has_value());
    // Saving through the environment's card order writes into the model's preferences for that
    // module, as the next check reads back.
    environment.cardOrder->save(ModuleKind::memory, {"memory.history", "memory.summary"});
    EXPECT_EQ(model.preferences.settings(ModuleKind::memory).cardOrder,
              (std::vector<std::string>{"memory.history", "memory.summary"}));
}

TEST(PopoverRoot, AProcessListSwitchSurvivesANewRoot) {
    DashboardModel model;
    RecordingBuilders builders;
    const bool before = model.preferences.settings(ModuleKind::disks).showsProcesses;
    {
        PopoverRoot root(ModuleKind::disks, model, VNActions{}, 600, std::nullopt, false, {}, builders.table);
        ASSERT_TRUE(builders.processList.has_value());
        EXPECT_EQ(builders.processList->get(), before);
        // Setting through the binding stores the value in the model's preferences, not only in the
        // view.
        builders.processList->set(!before);
    }
    PopoverRoot again(ModuleKind::disks, model, VNActions{}, 600, std::nullopt, false, {}, builders.table);
    // Two roots built, two settings recorded; the last is what the second root read from the
    // model.
    ASSERT_EQ(builders.settings.size(), 2u);
    EXPECT_EQ(builders.settings.back().showsProcesses, !before);
    EXPECT_EQ(builders.processList->get(), !before);
}

TEST(PopoverRoot, AnEmptyEntryShowsTheModulesContainerAndFooterOnly) {
    DashboardModel model;
    // A table with no entries: every module falls back to a container of its kind with a footer.
    const ModuleViewBuilders empty;
    for (ModuleKind kind : {ModuleKind::cpu, ModuleKind::battery}) {
        PopoverRoot root(kind, model, VNActions{}, 600, std::nullopt, false, {}, empty);
        // view() is seen only as a plain widget, so the container is found by dynamic_cast.
        auto* container = dynamic_cast<PopoverContainer*>(root.modulePopover()->view());
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->kind(), kind);
        EXPECT_NE(container->footer(), nullptr);
    }
}

TEST(ModuleSwitcher, OnlyTheSelectedButtonHasATitleAndAClickOnItDoesNothing) {
    std::vector<ModuleKind> picked;
    ModuleSwitcher row(combined, ModuleKind::memory, [&](ModuleKind kind) { picked.push_back(kind); });
    // 316 is the width the row gets inside a 340-wide root.
    row.resize(316, row.sizeHint().height());
    row.show();
    ASSERT_EQ(row.buttons().size(), 3u);
    const auto& buttons = row.buttons();
    EXPECT_FALSE(buttons[0]->isSelected());
    EXPECT_TRUE(buttons[1]->isSelected());
    // The selected one keeps its natural width (padded symbol and title); the others share the rest.
    EXPECT_NEAR(buttons[1]->width(), buttons[1]->naturalWidth(), 1);
    EXPECT_GT(buttons[1]->naturalWidth(), 2 * ModuleSwitcherButton::selectedPadding + 20);
    EXPECT_NEAR(buttons[0]->width(), buttons[2]->width(), 1);
    // The three widths plus 8 more points fill the 316-point row to within 2 points of rounding.
    EXPECT_NEAR(buttons[0]->width() + buttons[1]->width() + buttons[2]->width() + 2 * 2 + 2 * 2, 316, 2);
    for (auto* button : buttons)
        EXPECT_EQ(button->height(), 22);

    // A click on the selected button does not reach the callback; the two later clicks are
    // recorded in the order made.
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_TRUE(picked.empty());
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(picked, (std::vector<ModuleKind>{ModuleKind::network, ModuleKind::cpu}));
}

TEST(ModuleSwitcher, IsOneAccessibleGroupOfNamedButtonsWithTheSelectedOneMarked) {
    // No callback is needed, since nothing here is clicked.
    ModuleSwitcher row(combined, ModuleKind::network, {});
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(&row);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), "Modules");
    ASSERT_EQ(group->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* button = group->child(i);
        EXPECT_EQ(button->role(), QAccessible::Button);
        // Each button's accessible name and tooltip both come from title() for its kind, in the
        // order of the list.
        EXPECT_EQ(button->text(QAccessible::Name).toStdString(), title(combined[i]));
        EXPECT_EQ(button->state().selected, combined[i] == ModuleKind::network);
        EXPECT_EQ(row.buttons()[i]->toolTip().toStdString(), title(combined[i]));
    }
}

TEST(FitOrScroll, ScrollsOnlyPastHalfAPointOverTheLimitAndLeavesWhenTheContentShrinks) {
    struct Case {
        double height;
        bool scrolls;
        int shownHeight;
    };
    // The limit is 300: 300.5 still fits and is shown at 300, while 300.51 scrolls; fitting
    // content is never put inside the scroll area.
    for (const Case& c :
         {Case{280, false, 280}, Case{300.5, false, 300}, Case{300.51, true, 300}, Case{900, true, 300}}) {
        auto* content = new SizedContent(c.height);
        FitOrScroll fit(300, content);
        fit.resize(340, fit.heightForWidth(340));
        fit.show();
        EXPECT_EQ(fit.scrolls(), c.scrolls) << c.height;
        EXPECT_EQ(fit.height(), c.shownHeight) << c.height;
        EXPECT_EQ(fit.scrollArea()->widget() == content, c.scrolls) << c.height;
    }

    // Second part: one view scrolls, then the same content shrinks and grows in place.
    auto* content = new SizedContent(700);
    FitOrScroll fit(300, content);
    fit.resize(340, fit.heightForWidth(340));
    fit.show();
    ASSERT_TRUE(fit.scrolls());
    EXPECT_GE(content->height(), 700);  // inside the scroll view at its ideal height
    // 300.4 is within the half-point allowance; posted events must be delivered before the view
    // reacts to the new hint.
    content->setHeight(300.4);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(fit.scrolls());
    // Out of the scroll area the content sits in an inner widget whose parent is the view itself.
    EXPECT_EQ(content->parentWidget()->parentWidget(), &fit);  // back in the plain layout
    // 301 passes 300.5, so the content moves back into the scroll area.
    content->setHeight(301);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(fit.scrolls());
}

TEST(FitOrScroll, TheScrollBarTakesTheDropdownsAppearance) {
    // The scroll bar is a standard widget: it draws from the palette, which the appearance sets.
    auto* content = new SizedContent(700);
    FitOrScroll fit(300, content);
    // Both variants go on one widget in turn, so the second call must replace what the first set.
    for (AppearanceVariant appearance : {AppearanceVariant::dark, AppearanceVariant::light}) {
        setAppearance(&fit, appearance);
        const QColor window = fit.scrollArea()->verticalScrollBar()->palette().color(QPalette::Window);
        // Dark appearances must give a window colour below 128 in lightness, light ones 128 or
        // above.
        EXPECT_EQ(window.lightness() < 128, isDark(appearance)) << window.name().toStdString();
    }
}

TEST(IdealHeightReporting, ReportsTheChildsIdealHeightWhenOfferedLess) {
    QWidget holder;
    auto* layout = new IdealHeightReporting(&holder);
    auto* child = new SizedContent(480.2);
    layout->addWidget(child);
    // Offered less than the child's 480.2, the layout still hands the child the 200 offered.
    layout->setGeometry(QRect(0, 0, 340, 200));
    EXPECT_EQ(child->geometry(), QRect(0, 0, 340, 200));  // the child gets the bounds
    EXPECT_DOUBLE_EQ(layout->reportedHeight(340), 480.2);
    // The reported 480.2 rounds up to 481 for the integer hint.
    EXPECT_EQ(layout->heightForWidth(340), 481);
    layout->setGeometry(QRect(0, 0, 340, 600));
    // Offered more than the ideal, the layout reports the 600 it was given instead of 480.2.
    EXPECT_DOUBLE_EQ(layout->reportedHeight(340), 600);
    IdealHeightReporting empty;
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
}

TEST(SensorsModulePopover, CopiesThePerformanceSettingInWhenShownAndLaterChangesBack) {
    DashboardModel model;
    // Only the stored preference is set here; the sensors model keeps its own copy until the root
    // is shown.
    model.preferences.update(ModuleKind::sensors, [](ModuleSettings& s) { s.showsPerformance = true; });
    ModuleViewBuilders builders;
    builders.sensorsContent = [](DashboardModel&, const ViewEnvironment&) -> QWidget* {
        return new SizedContent(100);
    };
    PopoverRoot root(ModuleKind::sensors, model, VNActions{}, 600, std::nullopt, false, {}, builders);
    EXPECT_FALSE(model.sensors.showsCPUPerformance());  // not before it is shown
    root.show();
    EXPECT_TRUE(model.sensors.showsCPUPerformance());
    // While the root is shown, a change on the sensors model writes back into the preferences.
    model.sensors.setShowsCPUPerformance(false);
    EXPECT_FALSE(model.preferences.settings(ModuleKind::sensors).showsPerformance);
    root.hide();
    // After hiding, the model's change stays in the model and the preference keeps false.
    model.sensors.setShowsCPUPerformance(true);  // not shown: not written back
    EXPECT_FALSE(model.preferences.settings(ModuleKind::sensors).showsPerformance);
}

// A place named `name` with an identifier of its own.
WeatherLocation place(std::string name) {
    // Each call draws a fresh random identifier, so two places are told apart by id alone; both
    // sit at latitude and longitude 0 in UTC.
    return WeatherLocation(UUID::random(), std::move(name), "", std::nullopt, 0, 0, std::nullopt, "UTC",
                           WeatherLocation::Origin::coordinates);
}

TEST(WeatherModulePopover, AnUnmatchedSelectionShowsThePrimaryPlace) {
    DashboardModel model;
    const WeatherLocation oslo = place("oslo");
    const WeatherLocation bergen = place("bergen");
    model.preferences.modifyWeather([&](WeatherSettings& w) {
        w.isEnabled = true;
        w.locations = {oslo, bergen};
        // The primary is the second place, so showing bergen proves the choice is not simply the
        // first location.
        w.primaryLocationID = bergen.id;
    });
    // A fresh random identifier matches neither place, so the selection is unmatched.
    model.weather.setSelectedLocationID(UUID::random().text());
    ModuleViewBuilders builders;
    std::vector<std::string> shown;
    std::optional<WeatherPopoverActions> actions;
    builders.weather = [&](const WeatherPopoverInputs& inputs) -> QWidget* {
        shown.push_back(inputs.location.name);
        // Kept so the test can call the view's select action after the root is built.
        actions = inputs.actions;
        return new SizedContent(300);
    };
    std::vector<std::string> selections;
    model.weather.setOnSelect([&](const std::string& id) { selections.push_back(id); });
    PopoverRoot root(ModuleKind::weather, model, VNActions{}, 600, std::nullopt, false, {}, builders);
    EXPECT_EQ(shown, std::vector<std::string>{"bergen"});
    // Selecting a place stores it, tells the model's handler and shows it on the next turn.
    ASSERT_TRUE(actions.has_value());
    // Selecting stores the id in the weather model and calls its select handler at once, while the
    // view is rebuilt later.
    actions->select(oslo.id.text());
    EXPECT_EQ(model.weather.selectedLocationID(), std::optional<std::string>(oslo.id.text()));
    EXPECT_EQ(selections, std::vector<std::string>{oslo.id.text()});
    // Posted events and one turn of the event loop let the deferred rebuild run, which then shows
    // oslo.
    QCoreApplication::sendPostedEvents();
    QTest::qWait(0);
    EXPECT_EQ(shown.back(), "oslo");
}

// Gathers the non-empty accessible names of every descendant, since findChildren searches the
// whole tree by default.
std::vector<std::string> accessibleNames(const QWidget& root) {
    std::vector<std::string> names;
    for (const QWidget* child : root.findChildren<QWidget*>())
        if (!child->accessibleName().isEmpty()) names.push_back(child->accessibleName().toStdString());
    return names;
}

TEST(WeatherModulePopover, WithoutAPlaceExplainsWhyAndItsButtonOpensTheWeatherSettings) {
    for (bool enabled : {false, true}) {
        // A fresh model in each pass keeps the enabled setting of one pass out of the next.
        DashboardModel model;
        model.preferences.modifyWeather([enabled](WeatherSettings& w) { w.isEnabled = enabled; });
        std::vector<std::optional<ModuleKind>> opened;
        VNActions actions;
        actions.openPreferences = [&](std::optional<ModuleKind> kind) { opened.push_back(kind); };
        PopoverRoot root(ModuleKind::weather, model, actions, 600, std::nullopt, false, {},
                         ModuleViewBuilders{});
        // Laid out first so the button has a size and the click lands inside it.
        testing::layOut(root, 340);
        const auto names = accessibleNames(root);
        const std::string expected =
            enabled
                ? "Add a location to see the forecast."
                : "Weather is off. When you turn it on, Varnel gets the forecast from an external service.";
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << enabled;
        QWidget* button = nullptr;
        for (QWidget* child : root.findChildren<QWidget*>())
            if (child->accessibleName() == QStringLiteral("Open Settings → Weather")) button = child;
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 2));
        // One click opens the preferences exactly once, at the weather module.
        EXPECT_EQ(opened, std::vector<std::optional<ModuleKind>>{ModuleKind::weather});
    }
}

TEST(SidePanelAnchor, AfterACardReorderReportsTheNewFrameUnderTheSameID) {
    DashboardModel model;
    ModuleViewBuilders builders;
    builders.set(ModuleKind::memory, [](const ModuleViewInputs& inputs) -> QWidget* {
        std::vector<QWidget*> cards;
        for (const char* id : {"memory.summary", "memory.history"}) {
            auto* card = new Card(LabelText::verbatim(id));
            // Each card's row is wrapped in an anchor named after its card plus ".row", which is
            // the id the reporter receives.
            card->addContent(sidePanelAnchor(new MetricRow(LabelText::verbatim("Row"), "1"),
                                             std::string(id) + ".row", inputs.environment));
            cards.push_back(popoverCard(card, id));
        }
        return new PopoverContainer(ModuleKind::memory, std::move(cards), inputs.environment);
    });
    // Allocated with new and handed to the window below, which deletes it.
    auto* root =
        new PopoverRoot(ModuleKind::memory, model, VNActions{}, 600, std::nullopt, false, {}, builders);
    std::vector<std::pair<std::string, Rect>> reports;
    root->setAnchorReporter(
        SidePanelAnchorReporter{[&](const std::string& id, Rect frame) { reports.emplace_back(id, frame); }});
    // Declared after reports, so the window, and the root with it, is destroyed first while the
    // vector the reporter writes to still exists.
    QWidget window;
    window.resize(340, 600);
    root->setParent(&window);
    window.show();
    testing::layOut(*root, 340);
    // Anchor frames are reported after layout settles, so one event-loop turn and pending events
    // are processed before the reports are read.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    // Searches from the newest report, so a moved anchor gives its latest frame.
    auto lastFrame = [&](const std::string& id) -> std::optional<Rect> {
        for (auto it = reports.rbegin(); it != reports.rend(); ++it)
            if (it->first == id) return it->second;
        return std::nullopt;
    };
    const auto before = lastFrame("memory.history.row");
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(lastFrame("memory.summary.row").has_value());
    const std::size_t count = reports.size();
    QCoreApplication::processEvents();
    // A second event pass without layout changes must add no reports.
    EXPECT_EQ(reports.size(), count);  // nothing moved: nothing reported

    ReorderableCards* cards = nullptr;  // not a Q_OBJECT: findChild cannot tell it from other widgets
    for (QWidget* child : root->findChildren<QWidget*>())
        if (auto* column = dynamic_cast<ReorderableCards*>(child)) cards = column;
    ASSERT_NE(cards, nullptr);
    // Moves the history card up one place, above the summary card.
    cards->accessibilityMove("memory.history", -1);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    const auto after = lastFrame("memory.history.row");
    ASSERT_TRUE(after.has_value());
    // The same id now reports a higher frame of unchanged height.
    EXPECT_LT(after->y, before->y);
    EXPECT_EQ(after->height, before->height);
}

}  // namespace popover_root_tests
}  // namespace varnel

namespace varnel {
namespace popover_root_tests {

/// Where review pictures go: $VARNEL_PICTURES when set, else "dropdown-pictures" in the working folder.
QString picturesFolder() {
    const QByteArray chosen = qgetenv("VARNEL_PICTURES");
    const QString folder = chosen.isEmpty() ? QDir::currentPath() + QStringLiteral("/dropdown-pictures")
                                            : QString::fromLocal8Bit(chosen);
    // mkpath creates the folder and any missing parents; it does not fail if the folder already
    // exists.
    QDir().mkpath(folder);
    return folder;
}

QImage onBackground(QWidget& widget, AppearanceVariant appearance) {
    // Rendered at scale 2, and then drawn over an opaque grey for the appearance, so transparent
    // parts of the dropdown stay visible in the saved picture.
    const QImage picture = testing::render(widget, 2);
    QImage image(picture.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(appearance == AppearanceVariant::dark ? QColor(60, 60, 66) : QColor(200, 200, 206));
    QPainter painter(&image);
    painter.drawImage(0, 0, picture);
    return image;
}

TEST(PopoverRootPictures, RootWithSwitcherAndASidePanelBesideIt) {
    DashboardModel model;
    ModuleViewBuilders builders;
    builders.set(ModuleKind::memory, [](const ModuleViewInputs& inputs) -> QWidget* {
        std::vector<QWidget*> cards;
        for (const char* id : {"memory.summary", "memory.history"}) {
            auto* card = new Card(LabelText::verbatim(id));
            card->addContent(new MetricRow(LabelText::verbatim("Used"), "9.1 GB"));
            card->addContent(new MetricRow(LabelText::verbatim("Free"), "6.3 GB"));
            cards.push_back(popoverCard(card, id));
        }
        return new PopoverContainer(ModuleKind::memory, std::move(cards), inputs.environment);
    });
    for (AppearanceVariant appearance : {AppearanceVariant::light, AppearanceVariant::dark}) {
        const std::string suffix = appearance == AppearanceVariant::dark ? "-dark" : "-light";
        // A fresh root for each appearance, opened at the memory module with the three-button row.
        auto root = makeRoot(model, builders, 700, combined, true, {}, ModuleKind::memory);
        setAppearance(root.get(), appearance);
        testing::layOut(*root, 340);
        const QImage left = onBackground(*root, appearance);
        SidePanelContainer panel(
            LabelText::verbatim("Memory pressure"), LabelText::verbatim("Last hour"),
            textTint(ModuleKind::memory), 400.0, [] {}, new SizedContent(120));
        setAppearance(&panel, appearance);
        panel.resize(340, panel.heightForWidth(340));
        panel.show();
        const QImage right = testing::render(panel, 2);
        // Dropdown on the left and panel on the right with a 16-pixel gap, as tall as the taller
        // of the two.
        QImage both(left.width() + 16 + right.width(), std::max(left.height(), right.height()),
                    QImage::Format_ARGB32_Premultiplied);
        both.fill(appearance == AppearanceVariant::dark ? QColor(60, 60, 66) : QColor(200, 200, 206));
        QPainter painter(&both);
        painter.drawImage(0, 0, left);
        painter.drawImage(left.width() + 16, 0, right);
        painter.end();
        const QString path =
            picturesFolder() + QStringLiteral("/root-switcher-side-panel%1.png").arg(suffix.c_str());
        EXPECT_TRUE(both.save(path));
        std::printf("picture: %s\n", path.toLocal8Bit().constData());
        // The row's track, the selected chip and the symbols are drawn: many colours across the row.
        std::set<QRgb> colours;
        // Both pictures are drawn at scale 2, so pixel row 50 is 25 points down, inside the
        // switcher band from 12 to 38.
        for (int x = 0; x < left.width(); ++x)
            colours.insert(left.pixel(x, 50));
        EXPECT_GT(colours.size(), 3u);
    }
}

}  // namespace popover_root_tests
}  // namespace varnel
