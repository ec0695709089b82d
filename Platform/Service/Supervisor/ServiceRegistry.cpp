#include "Platform/Service/Supervisor/ServiceRegistry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "Platform/Service/RootOnlyFile.h"
#include "Platform/Service/TrustedConfiguration.h"

namespace varnel {
namespace {

constexpr std::array<std::string_view, 4> stateNames = {"notRegistered", "requested", "enabled", "denied"};

std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

/// The registry's lock, taken without waiting; released when it goes.
class RegistryLock {
public:
    explicit RegistryLock(const std::string& path) {
        auto fd = openRootOnlyFile(path);
        if (!fd) {
            failure_ = RegistryFailure{false, fd.error()};
            return;
        }
        if (flock(*fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(*fd);
            failure_ = error == EWOULDBLOCK
                           ? RegistryFailure{true, path + " is locked by another root process"}
                           : RegistryFailure{false, path + ": " + std::strerror(error)};
            return;
        }
        fd_ = *fd;
    }
    ~RegistryLock() {
        if (fd_ >= 0) close(fd_);
    }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
    /// Why it is not held; none when it is.
    const std::optional<RegistryFailure>& failure() const noexcept { return failure_; }

private:
    int fd_ = -1;
    std::optional<RegistryFailure> failure_;
};

std::expected<void, std::string> writeWhole(const std::string& path, const std::string& text) {
    const std::string fresh = path + ".new";
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return std::unexpected(failure(fresh));
    std::size_t written = 0;
    while (written < text.size()) {
        const auto count = write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        written += static_cast<std::size_t>(count);
    }
    // The umask may have taken bits off; a file root reads as trusted is 0644 exactly.
    const bool complete = written == text.size() && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    auto error = complete ? std::string() : failure(fresh);
    close(fd);
    if (complete && rename(fresh.c_str(), path.c_str()) == 0) return {};
    if (error.empty()) error = failure(path);
    unlink(fresh.c_str());
    return std::unexpected(std::move(error));
}

}  // namespace

std::string_view toString(RegistrationState state) noexcept {
    return stateNames[static_cast<std::size_t>(state)];
}

std::optional<RegistrationState> registrationStateFromString(std::string_view text) noexcept {
    for (std::size_t index = 0; index < stateNames.size(); ++index)
        if (stateNames[index] == text) return static_cast<RegistrationState>(index);
    return std::nullopt;
}

std::expected<std::map<std::string, RegistrationState>, std::string> ServiceRegistry::read() const {
    std::map<std::string, RegistrationState> states;
    struct stat status {};
    if (lstat(path_.c_str(), &status) != 0 && errno == ENOENT) return states;
    auto document = readTrustedJSONObject(path_);
    if (!document) return std::unexpected(document.error());
    for (const auto& [service, value] : document->items()) {
        if (!value.is_string()) continue;
        const auto state = registrationStateFromString(value.get<std::string>());
        if (state && *state != RegistrationState::notRegistered) states.emplace(service, *state);
    }
    return states;
}

std::expected<void, RegistryFailure> ServiceRegistry::set(const std::string& service,
                                                          RegistrationState state) const {
    const auto folder = std::filesystem::path(path_).parent_path().string();
    // Root may answer before the supervisor first ran. Nobody else has anything to do in it.
    if (mkdir(folder.c_str(), 0700) == 0) chmod(folder.c_str(), 0700);
    const RegistryLock lock(lockPath());
    if (lock.failure()) return std::unexpected(*lock.failure());
    auto states = read().value_or(std::map<std::string, RegistrationState>{});
    if (state == RegistrationState::notRegistered)
        states.erase(service);
    else
        states[service] = state;
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [name, recorded] : states)
        document[name] = std::string(toString(recorded));
    if (auto written = writeWhole(path_, document.dump() + "\n"); !written)
        return std::unexpected(RegistryFailure{false, std::move(written.error())});
    return {};
}

}  // namespace varnel
