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

/// The registrations, kept in a root-owned JSON file, `{"<service>": "requested" | "enabled" |
/// "denied"}`: a service it does not name is `notRegistered`. The supervisor and root's command
/// line both change it, each change read, made and written under one lock (an flock of its
/// folder) and written whole into a new file that replaces the old one, so that a reader sees
/// one or the other, never a part.
class ServiceRegistry {
public:
    explicit ServiceRegistry(std::string path) : path_(std::move(path)) {}

    const std::string& path() const noexcept { return path_; }

    /// Every recorded state; none when the file does not exist. An error when it exists but is
    /// not trusted or not such an object (an entry of an unknown state is left out).
    std::expected<std::map<std::string, RegistrationState>, std::string> read() const;

    /// Records `state` for `service` (`notRegistered` removes it), making the file's folder (0755)
    /// when it is missing; the error says what failed.
    /// A file that cannot be read is replaced by one with this entry alone.
    std::expected<void, std::string> set(const std::string& service, RegistrationState state) const;

private:
    std::string path_;
};

}  // namespace varnel
