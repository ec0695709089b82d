#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Clock.h"
#include "Foundation/Observed.h"

namespace varnel {

/// The observable copy of the update state that every update view reads: the dropdown's cards,
/// the settings, the status item menu and the bar dot. It knows nothing of the update controller:
/// its six actions do nothing until the application binds them. A run without updates keeps the
/// initial values. Main thread only. Value setters store an equal value silently and answer
/// whether it changed; setting an action always announces.
class UpdatesViewModel {
public:
    /// The update card's content.
    struct Notice {
        enum class Kind : std::uint8_t {
            ready,               ///< a downloaded update waits to be installed
            available,           ///< an update was found and can be shown
            moveToApplications,  ///< the application must move to an Applications folder first
        };
        Kind kind = Kind::moveToApplications;
        /// `ready` and `available`: the update's version.
        std::string version;
        /// `ready`: the release notes and their format tag, and whether the update is critical.
        std::optional<std::string> notes;
        std::optional<std::string> notesFormat;
        bool critical = false;
        /// `available`: the download size in bytes.
        std::optional<std::int64_t> size;

        static Notice ready(std::string version, std::optional<std::string> notes,
                            std::optional<std::string> notesFormat, bool critical) {
            return {Kind::ready, std::move(version), std::move(notes), std::move(notesFormat), critical, {}};
        }
        static Notice available(std::string version, std::optional<std::int64_t> size) {
            return {Kind::available, std::move(version), {}, {}, false, size};
        }
        static Notice moveToApplications() { return {}; }

        friend bool operator==(const Notice&, const Notice&) = default;
    };

    /// Whether the user can start a check now.
    enum class ManualCheck : std::uint8_t { available, notInstallable, busy, unavailable };

    /// The problem of the last failed check.
    enum class Problem : std::uint8_t {
        noConnection,
        serverNotResponding,
        insecureConnection,
        notPublished,
        invalidSignature,
        invalidFeed,
        outdatedFeed,
        settingsNotSaved,
        failed,
    };

    /// How often automatic checks run; its identity is its raw value.
    enum class Frequency : std::uint8_t { daily, weekly, monthly };
    static constexpr std::array<Frequency, 3> allFrequencies{Frequency::daily, Frequency::weekly,
                                                             Frequency::monthly};
    /// "daily", "weekly", "monthly".
    static constexpr std::string_view rawValue(Frequency frequency) noexcept {
        constexpr std::array<std::string_view, 3> names{"daily", "weekly", "monthly"};
        return names[static_cast<std::size_t>(frequency)];
    }
    /// The frequency of that raw value, or none.
    static constexpr std::optional<Frequency> frequency(std::string_view raw) noexcept {
        for (const Frequency candidate : allFrequencies)
            if (rawValue(candidate) == raw) return candidate;
        return std::nullopt;
    }
    /// The localised "Daily", "Weekly" or "Monthly".
    static std::string title(Frequency frequency);

    UpdatesViewModel() = default;
    UpdatesViewModel(const UpdatesViewModel&) = delete;
    UpdatesViewModel& operator=(const UpdatesViewModel&) = delete;

    /// The consent card is to be shown; false at first.
    bool asksConsent() const { return asksConsent_.get(); }
    bool setAsksConsent(bool value) { return asksConsent_.set(value); }

    /// The update card's content; none at first.
    const std::optional<Notice>& notice() const { return notice_.get(); }
    bool setNotice(std::optional<Notice> value) { return notice_.set(std::move(value)); }

    /// True when the status items draw the update dot; false at first.
    bool showsBarDot() const { return showsBarDot_.get(); }
    bool setShowsBarDot(bool value) { return showsBarDot_.set(value); }

    /// Consent is accepted; false at first.
    bool checksAutomatically() const { return checksAutomatically_.get(); }
    bool setChecksAutomatically(bool value) { return checksAutomatically_.set(value); }

    /// `daily` at first.
    Frequency frequency() const { return frequency_.get(); }
    bool setFrequency(Frequency value) { return frequency_.set(value); }

    /// Found updates are downloaded without asking; true at first.
    bool downloadsAutomatically() const { return downloadsAutomatically_.get(); }
    bool setDownloadsAutomatically(bool value) { return downloadsAutomatically_.set(value); }

    /// The date of the last check; none at first.
    const std::optional<Date>& lastCheck() const { return lastCheck_.get(); }
    bool setLastCheck(std::optional<Date> value) { return lastCheck_.set(value); }

    /// `unavailable` at first.
    ManualCheck manualCheck() const { return manualCheck_.get(); }
    bool setManualCheck(ManualCheck value) { return manualCheck_.set(value); }

    /// None at first.
    std::optional<Problem> lastProblem() const { return lastProblem_.get(); }
    bool setLastProblem(std::optional<Problem> value) { return lastProblem_.set(value); }

    /// The last problem happened while an update was in progress; false at first.
    bool lastProblemDuringUpdate() const { return lastProblemDuringUpdate_.get(); }
    bool setLastProblemDuringUpdate(bool value) { return lastProblemDuringUpdate_.set(value); }

    /// What stood in the way of the update that failed, as the system said it, or why the settings
    /// could not be saved (`settingsNotSaved`); empty at first.
    const std::string& lastProblemCause() const { return lastProblemCause_.get(); }
    bool setLastProblemCause(std::string value) { return lastProblemCause_.set(std::move(value)); }

    /// The running version; empty at first.
    const std::string& currentVersion() const { return currentVersion_.get(); }
    bool setCurrentVersion(std::string value) { return currentVersion_.set(std::move(value)); }

    /// The version of a `ready` notice; none for any other notice or none. Reads `notice`.
    std::optional<std::string> readyVersion() const {
        const std::optional<Notice>& shown = notice();
        if (!shown || shown->kind != Notice::Kind::ready) return std::nullopt;
        return shown->version;
    }

    /// New update settings: checks automatically, how often, downloads automatically.
    using ChangeSettings = std::function<void(bool checks, Frequency frequency, bool downloads)>;

    /// What the cards, menus and settings ask of the updates bridge.
    struct Actions {
        /// The consent card's answer (true: accepted).
        std::function<void(bool)> answerConsent{};
        ChangeSettings changeSettings{};
        /// Starts a manual check.
        std::function<void()> checkNow{};
        /// Installs the downloaded update now and relaunches.
        std::function<void()> installAndRelaunch{};
        /// Shows a found update.
        std::function<void()> showUpdate{};
        /// Puts a ready update off.
        std::function<void()> remindLater{};
    };

    /// The actions, each doing nothing until the bridge installs its own; none of them is empty.
    const Actions& actions() const { return actions_.get(); }
    /// Installs every action at once; an empty one is installed as one that does nothing. Always
    /// announces.
    void setActions(Actions actions);

private:
    Observed<bool> asksConsent_{false};
    Observed<std::optional<Notice>> notice_;
    Observed<bool> showsBarDot_{false};
    Observed<bool> checksAutomatically_{false};
    Observed<Frequency> frequency_{Frequency::daily};
    Observed<bool> downloadsAutomatically_{true};
    Observed<std::optional<Date>> lastCheck_;
    Observed<ManualCheck> manualCheck_{ManualCheck::unavailable};
    Observed<std::optional<Problem>> lastProblem_;
    Observed<bool> lastProblemDuringUpdate_{false};
    Observed<std::string> lastProblemCause_;
    Observed<std::string> currentVersion_;
    Observed<Actions, NeverEqual> actions_{
        Actions{[](bool) {}, [](bool, Frequency, bool) {}, [] {}, [] {}, [] {}, [] {}}};
};

}  // namespace varnel
