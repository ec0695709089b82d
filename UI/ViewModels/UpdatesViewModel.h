#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include "Foundation/Observed.h"

namespace varnel {

/// The observable copy of the update state. Main thread only. So far what the menu bar and the
/// status item menu read: whether the update state asks for the dot on a status item, the version
/// of an update ready to install, whether a manual check can start, and the two actions the menu
/// runs. Value setters store an equal value silently; setting an action always announces.
class UpdatesViewModel {
public:
    /// Whether the user can start a check now.
    enum class ManualCheck : std::uint8_t { available, notInstallable, busy, unavailable };

    UpdatesViewModel() = default;
    UpdatesViewModel(const UpdatesViewModel&) = delete;
    UpdatesViewModel& operator=(const UpdatesViewModel&) = delete;

    /// True when the menu bar should show the update dot; false at first.
    bool showsBarDot() const { return showsBarDot_.get(); }
    bool setShowsBarDot(bool value) { return showsBarDot_.set(value); }

    /// The version of a downloaded update waiting to be installed; none at first and while no
    /// update is ready.
    const std::optional<std::string>& readyVersion() const { return readyVersion_.get(); }
    bool setReadyVersion(std::optional<std::string> value) { return readyVersion_.set(std::move(value)); }

    /// `unavailable` at first.
    ManualCheck manualCheck() const { return manualCheck_.get(); }
    bool setManualCheck(ManualCheck value) { return manualCheck_.set(value); }

    /// Starts a manual check; does nothing until the application installs its own.
    const std::function<void()>& checkNow() const { return checkNow_.get(); }
    void setCheckNow(std::function<void()> action) { checkNow_.set(std::move(action)); }

    /// Installs the downloaded update and relaunches; does nothing until the application installs
    /// its own.
    const std::function<void()>& installAndRelaunch() const { return installAndRelaunch_.get(); }
    void setInstallAndRelaunch(std::function<void()> action) { installAndRelaunch_.set(std::move(action)); }

private:
    Observed<bool> showsBarDot_{false};
    Observed<std::optional<std::string>> readyVersion_;
    Observed<ManualCheck> manualCheck_{ManualCheck::unavailable};
    Observed<std::function<void()>> checkNow_{[] {}};
    Observed<std::function<void()>> installAndRelaunch_{[] {}};
};

}  // namespace varnel
