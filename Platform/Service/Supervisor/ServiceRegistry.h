#pragma once

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <functional>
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
    /// The registry's file cannot be read (RegistryDamage): no change is made until root
    /// replaces it, and `reason` says how.
    bool damaged = false;
};

/// A change the registry made or found made already.
struct RegistryChange {
    /// The state recorded before.
    RegistrationState recorded = RegistrationState::notRegistered;
    /// The file written (its inode number); none when nothing was written.
    std::optional<ino_t> written;
};

/// A registry file that exists but cannot be read: damaged (cut, emptied, not a JSON object), not
/// root's alone, or not a regular file.
struct RegistryDamage {
    /// Why it cannot be read.
    std::string reason;
    /// Where a copy of its bytes is kept beside it ("<file>.unreadable", a later one
    /// "<file>.unreadable-<UTC time>"); empty when none could be made.
    std::string copy;
    /// No copy holds its bytes yet, and none was made: another root process holds the registry's
    /// lock, under which copies are made (it may be making one). Asked again once it is let go,
    /// the copy is named.
    bool lockBusy = false;
    /// The answers its text still shows, member by member; none when its text is not trusted.
    std::map<std::string, RegistrationState> readable;
    /// Members seen in its text that could not be read.
    std::size_t lost = 0;
    /// Whether its text counts: a file others could have written does not.
    bool trusted = true;

    /// What root is told: that nothing is changed until the file is replaced, where its bytes
    /// are, and the answers to give again (as far as they can be read) once it is removed.
    std::string advice(const std::string& registry) const;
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

    /// What is known of the file when it exists but cannot be read, a copy of its bytes kept
    /// (when the latest copy does not hold the same bytes yet); none when it can be read or is
    /// missing. The copy is made under the lock, so that every process finding the same bytes
    /// names the same copy; the lock is only tried: held by another root process, the latest copy
    /// is named when it holds the bytes, and the damage is `lockBusy` when it does not.
    std::optional<RegistryDamage> damage() const;

    /// Records `state` for `service` (`notRegistered` removes it), making the file's folder (0700,
    /// root's alone) when it is missing; never waits. Written even when it is recorded already,
    /// so that the supervisor reads the registry again. The failure says what failed, or that
    /// the lock was busy. A file that cannot be read is never replaced: the change is refused as
    /// `damaged`, and a copy of the file's bytes kept.
    std::expected<void, RegistryFailure> set(const std::string& service, RegistrationState state) const;

    /// As `set`, under the lock: records `state` only when `when` holds for the state recorded
    /// now; otherwise writes nothing.
    std::expected<RegistryChange, RegistryFailure> change(
        const std::string& service, RegistrationState state,
        const std::function<bool(RegistrationState recorded)>& when) const;

private:
    std::string path_;
};

}  // namespace varnel
