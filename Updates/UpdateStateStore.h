#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Clock.h"
#include "Updates/UpdateSettings.h"
#include "Updates/UpdateValueStore.h"

namespace varnel {

/// The names of the nine keys the update state is kept under (the application's key table gives
/// them; every name begins "VNUpdates").
struct UpdateStateKeys {
    std::string_view consent;                 ///< text: the consent's raw value
    std::string_view frequency;               ///< text: the frequency's raw value
    std::string_view downloadsAutomatically;  ///< boolean
    std::string_view launchCount;             ///< whole number
    std::string_view lastLaunchedVersion;     ///< text
    std::string_view lastLaunchedBuild;       ///< text
    std::string_view loginItemWasEnabled;     ///< boolean
    std::string_view dismissedVersion;        ///< text
    std::string_view dismissedAt;             ///< date
};

/// A waiting update the user postponed: its version and when.
struct UpdateDismissal {
    std::string version;
    Date at;

    friend bool operator==(const UpdateDismissal&, const UpdateDismissal&) = default;
};

/// The one reader and writer of the update state in a value store. It caches nothing: every
/// operation reads or writes the store at once, so two stores over the same values always agree.
/// A value that is absent or of another kind reads as the key's default:
///   consent notAsked (also for text naming no case), frequency daily (likewise), downloads on,
///   launch count 0, versions and builds none, login item off, dismissal none.
/// Used on the main thread.
class UpdateStateStore {
public:
    /// `defaults` must outlive the store.
    UpdateStateStore(UpdateValueStore& defaults, const UpdateStateKeys& keys)
        : defaults_(defaults), keys_(keys) {}

    UpdateValueStore& defaults() const { return defaults_; }

    /// The consent, frequency and download switch.
    UpdateSettings loadSettings() const;
    /// Writes the consent and the frequency as their raw texts, then the download switch.
    void save(const UpdateSettings& settings);

    /// Reads the launch count, stores it plus one and returns that (at most the largest count).
    std::int64_t countLaunch();
    /// The stored launch count; writes nothing.
    std::int64_t launchCount() const;

    /// Stores `current` as the last launched version (always, also when unchanged) and returns the
    /// version stored before, or none.
    std::optional<std::string> recordLaunchedVersion(std::string_view current);
    /// The same with the build.
    std::optional<std::string> recordLaunchedBuild(std::string_view current);

    /// Whether launch at login was on when last learned.
    bool loginItemWasEnabled() const;
    void setLoginItemWasEnabled(bool enabled);

    /// The postponed waiting update: when the version key holds text and the date key a date.
    std::optional<UpdateDismissal> dismissal() const;
    /// Stores the version, then the date; none removes the version key, then the date key.
    void setDismissal(const std::optional<UpdateDismissal>& dismissal);

private:
    std::optional<std::string> text(std::string_view key) const;
    std::optional<std::string> recordText(std::string_view key, std::string_view current);

    UpdateValueStore& defaults_;
    UpdateStateKeys keys_;
};

}  // namespace varnel
