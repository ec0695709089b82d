#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "App/StatusItems/BarItemID.h"
#include "App/StatusItems/MenuBarController.h"
#include "Foundation/Clock.h"
#include "Foundation/Task.h"
#include "UI/MenuBar/BarItemSpec.h"
#include "UI/Values/ModuleSettings.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

class BarRoundAdapter;
class Defaults;
class Executor;
struct MenuBarStack;
class NotificationCenter;

/// The status item placement probe: a harness inside the program that lays the application's
/// status items out in one of nine fixed scenarios on the real menu bar controller, with an
/// autosave-name prefix of its own, and prints what it sees as one compact JSON object per line on
/// standard output; an outside driver judges the lines. It ends with status 0, or prints
/// {"timeout":true} and ends with status 2 when the scenario has not ended in time.
///
/// The strip host lives inside this process, so the "foreign" scenario's item is seen only here.
/// Main thread only.
class BarProbe {
public:
    /// The scenario names, exact and case-sensitive.
    static constexpr std::array<std::string_view, 9> scenarios{
        "simple-launch",   "simple-drop", "combined-launch", "combined-drop", "combined-relaunch",
        "combined-of-two", "drag",        "foreign",         "cleanup"};
    /// Every prefix begins with this.
    static constexpr std::string_view prefixStart = "VarnelProbe";

    struct Arguments {
        std::string scenario;
        std::string prefix;
        /// The foreign item's saved position.
        std::optional<double> foreignKey;
        friend bool operator==(const Arguments&, const Arguments&) = default;
    };

    /// What one checkpoint line says; the members are written in this order, absent ones left out.
    struct Checkpoint {
        std::string name;
        std::optional<std::vector<std::string>> order;
        bool hidden = true;
        /// Item name to its window's left edge and width, in the placements' order.
        std::vector<std::pair<std::string, std::array<double, 2>>> frames;
        /// Item name to its saved position, in the items' order.
        std::vector<std::pair<std::string, double>> keys;
        bool applied = true;
        std::optional<bool> kept;
        std::optional<std::vector<std::string>> recreated;
        std::vector<std::vector<std::string>> reordered;
        std::optional<std::vector<std::string>> modules;
    };

    /// Reads the raw argument list (the program's name first): each option by its first
    /// occurrence, its value the argument after it. None, silently, unless "-barProbe" names a
    /// scenario and "-barProbePrefix" begins with "VarnelProbe"; "-barProbeKey" gives the foreign
    /// position only as a whole, finite decimal number (no blanks around it).
    static std::optional<Arguments> parse(std::span<const std::string> arguments);
    static std::optional<Arguments> parse(int argc, const char* const* argv);

    /// The longest time-out the environment may set.
    static constexpr Duration longestTimeout = std::chrono::hours(1);
    /// A time-out given in seconds as text (VARNEL_PROBE_TIMEOUT): the whole text a finite decimal
    /// number above zero, at most `longestTimeout`; none for anything else, which keeps the default.
    static std::optional<Duration> parseTimeout(std::string_view text);

    /// The compact JSON text of a checkpoint (no line feed); none when it cannot be encoded.
    static std::optional<std::string> encode(const Checkpoint& checkpoint);

    /// `positions` is the standard user defaults: the items' saved positions and the probe's own
    /// keys. The main executor, the centre and the store must outlive the probe.
    BarProbe(Arguments arguments, Executor& main, NotificationCenter& center, Defaults& positions);
    ~BarProbe();
    BarProbe(const BarProbe&) = delete;
    BarProbe& operator=(const BarProbe&) = delete;

    /// Runs the scenario in the application's event loop (the QApplication must exist) and answers
    /// the exit status: 0 at the scenario's end or after terminate(), 2 after `timeout`.
    int run(Duration timeout = std::chrono::seconds(30));

    /// Ends a running scenario where it is, as a termination request (SIGTERM) does: run() then
    /// removes the items, as at the scenario's own end, and answers 0. Nothing once it has ended.
    void terminate();

    /// Writes one line (given without its line feed) and flushes it; standard output by default.
    std::function<void(std::string_view)> writeLine;

    const Arguments& arguments() const noexcept { return arguments_; }

private:
    class Pointer;

    static Task<void> scenario(BarProbe* probe);
    Task<bool> sleep(Duration duration);
    Task<bool> place(const std::vector<BarItemSpec>& items, bool wait);
    Task<bool> apply(std::shared_ptr<PreferencesViewModel> preferences, bool wait);
    Task<bool> settle(std::string name, std::vector<BarItemID> expecting,
                      std::optional<bool> kept = std::nullopt,
                      std::optional<std::vector<std::string>> recreated = std::nullopt);
    Task<bool> simulateDrag(std::vector<BarItemID> order);
    Task<bool> foreign();
    void cleanup();
    Checkpoint checkpoint(const std::string& name) const;
    void emit(const std::string& name, std::optional<bool> kept = std::nullopt,
              std::optional<std::vector<std::string>> recreated = std::nullopt);
    void userReordered(const std::vector<ModuleKind>& order);
    std::vector<std::optional<StatusItemID>> buttons(const std::vector<ModuleKind>& kinds) const;
    std::shared_ptr<PreferencesViewModel> combinedPreferences(bool relaunch) const;
    void writeModules();
    /// Lays out no item, so that none of the probe's stays on the bar.
    void removeItems();
    void redraw();
    void finish(int status);

    Arguments arguments_;
    Executor& main_;
    NotificationCenter& center_;
    Defaults& positions_;
    std::vector<ModuleSettings> settings_;
    DashboardModel model_;
    /// Made when the scenario runs (the QApplication exists by then).
    std::unique_ptr<MenuBarStack> bar_;
    std::shared_ptr<BarRoundAdapter> round_;
    std::shared_ptr<PreferencesViewModel> prefs_;
    std::vector<std::vector<ModuleKind>> reordered_;
    std::optional<StatusItemID> foreignItem_;
    std::shared_ptr<Pointer> pointer_;
    bool isPlacing_ = false;
    bool finished_ = false;
    bool terminated_ = false;
};

}  // namespace varnel
