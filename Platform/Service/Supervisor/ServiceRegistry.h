#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

/// Where a service stands with root: never asked for, asked for by the application and waiting
/// for root's answer, allowed, refused.
enum class RegistrationState { notRegistered, requested, enabled, denied };

std::string_view toString(RegistrationState state) noexcept;
std::optional<RegistrationState> registrationStateFromString(std::string_view text) noexcept;

/// Why a change of the registry was not made.
struct RegistryFailure {
    /// Another root process holds the registry's lock: nothing was changed, and the change may
    /// be tried again.
    bool busy = false;
    std::string reason;
};

/// The registrations, kept in a root-owned JSON file, `{"<service>": "requested" | "enabled" |
/// "denied"}`: a service it does not name is `notRegistered`. The supervisor and root's command
/// line both change it, each change read, made and written under one lock and written whole into
/// a new file that replaces the old one, so that a reader sees one or the other, never a part.
///
/// The lock is an flock of "<file>.lock" beside it, a file only root may open (openRootOnlyFile):
/// no other account can hold it, so a change never waits on one. It is only tried, never waited
/// for: a root process that holds it makes the change `busy`, and the caller decides how long to
/// keep trying.
class ServiceRegistry {
public:
    explicit ServiceRegistry(std::string path) : path_(std::move(path)) {}

    const std::string& path() const noexcept { return path_; }

    /// Every recorded state; none when the file does not exist. An error when it exists but is
    /// not trusted or not such an object (an entry of an unknown state is left out).
    std::expected<std::map<std::string, RegistrationState>, std::string> read() const;

    /// The file of the registry's lock.
    std::string lockPath() const { return path_ + ".lock"; }

    /// Records `state` for `service` (`notRegistered` removes it), making the file's folder (0700,
    /// root's alone) when it is missing; never waits. The failure says what failed, or that the
    /// lock was busy. A file that cannot be read is replaced by one with this entry alone.
    std::expected<void, RegistryFailure> set(const std::string& service, RegistrationState state) const;

private:
    std::string path_;
};

}  // namespace varnel
