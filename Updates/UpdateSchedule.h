#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Foundation/Clock.h"
#include "Foundation/SamplingConditions.h"
#include "Updates/InstallLocation.h"
#include "Updates/UpdateSettings.h"
#include "Updates/UpdateStateStore.h"

namespace varnel {

/// When automatic update checks are due, whether the consent question and a postponed waiting
/// update are shown. Pure functions of their arguments, in wall-clock dates: the caller passes
/// the current date.
struct UpdateSchedule {
    /// No automatic check sooner than this after the controller starts or the machine wakes;
    /// also added to the interval in the upper bound of the next check.
    static constexpr std::chrono::seconds settleDelay{600};
    /// The leeway of the deadline handed to the sampling loop.
    static constexpr std::chrono::seconds tolerance{3600};
    /// Postponement when the battery refuses a check, and the least distance of the next check in
    /// the power-saving mode or on low battery.
    static constexpr std::chrono::seconds energyRetry{21'600};
    /// Postponement when the network is costly or absent, or the updater cannot check now.
    static constexpr std::chrono::seconds networkRetry{3600};
    /// How long a postponed waiting update stays hidden.
    static constexpr std::chrono::seconds reminderInterval{604'800};
    /// A check is due when its date lies no later than now plus this.
    static constexpr std::chrono::seconds dueWindow{60};

    /// What the schedule decides from; equal when every field is.
    struct Inputs {
        UpdateSettings settings;
        SamplingConditions conditions;
        InstallLocation location = InstallLocation::elsewhere;
        /// When the updater last completed a check.
        std::optional<Date> lastCheck;
        /// When the controller started or the machine last woke.
        Date settledSince;
        /// No automatic check before this date.
        std::optional<Date> postponedUntil;
        /// A downloaded update waits to be installed.
        bool hasPendingInstall = false;
        /// A check of the controller's own is under way.
        bool isChecking = false;

        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    /// The date of the next automatic check, or none when none is to be planned (no consent, not
    /// in an Applications folder, an install pending, a check under way, the display asleep, the
    /// screen locked or the session inactive). It is the later of the last check plus the
    /// interval (now when there was none) and the settle time plus 600 s; the later of that and a
    /// postponement; in the power-saving mode or on low or critical battery, at least now plus
    /// 21600 s; and never later than now plus the interval plus 600 s, so a date in the future
    /// (a changed clock) cannot hold checks back for longer.
    static std::optional<Date> nextCheck(const Inputs& inputs, Date now);

    /// Whether a next check exists and lies no later than now plus 60 s.
    static bool isDue(const Inputs& inputs, Date now);

    /// The consent question is shown from the second counted launch while consent is not asked.
    static bool asksConsent(std::int64_t launchCount, UpdateConsent consent);

    /// Whether a waiting update of `version` is announced: always, unless the user postponed that
    /// same version less than 604800 s ago.
    static bool showsReadyReminder(std::string_view version, const std::optional<UpdateDismissal>& dismissal,
                                   Date now);
};

/// Whether the power situation allows an update check.
struct BatteryRule {
    /// True on external power, without a battery charge reading (`chargeFraction` none), or with
    /// more than half the charge (a fraction from 0 to 1); false on battery at half or less.
    static bool allowsCheck(bool isOnExternalPower, std::optional<double> chargeFraction);
};

}  // namespace varnel
