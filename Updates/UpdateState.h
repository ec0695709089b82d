#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/Clock.h"
#include "Updates/UpdateNotice.h"
#include "Updates/UpdateOutcome.h"
#include "Updates/UpdateSettings.h"

namespace varnel {

/// Whether the user can start an update check now.
enum class ManualCheck : std::uint8_t {
    available,       ///< a check can start, or a found or waiting update can be shown
    notInstallable,  ///< the application does not run from an Applications folder
    busy,            ///< a check or an update session is under way
    unavailable,     ///< the updater cannot be used in this run
};

/// The state the update controller publishes: all the interface sees of it. The ten fields in
/// this order, each starting as the controller starts it.
struct UpdateState {
    UpdateSettings settings;
    /// The consent question is shown.
    bool asksConsent = false;
    /// The dropdown's update notice.
    std::optional<UpdateNotice> notice;
    /// The status items show the update dot.
    bool showsBarDot = false;
    /// When the updater last completed a check.
    std::optional<Date> lastCheck;
    ManualCheck manualCheck = ManualCheck::unavailable;
    /// The problem of the latest failed check or update.
    std::optional<UpdateProblem> lastProblem;
    /// That problem arose while an update was found, downloading or waiting.
    bool lastProblemDuringUpdate = false;
    /// What stood in the way of that update, as the system said it ("The program's folder: Device or
    /// resource busy"), or, for `settingsNotSaved`, the settings store's reason ("writing …: EROFS
    /// (Read-only file system)"); empty when nothing was said or another problem came outside an
    /// update.
    std::string lastProblemCause;
    /// The running application's short version string; "" when the bundle has none.
    std::string currentVersion;

    friend bool operator==(const UpdateState&, const UpdateState&) = default;
};

}  // namespace varnel
