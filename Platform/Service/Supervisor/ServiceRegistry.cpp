#include "Platform/Service/Supervisor/ServiceRegistry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "Foundation/DefaultsDocument.h"
#include "Platform/Service/RootOnlyFile.h"
#include "Platform/Service/TrustedConfiguration.h"
#include "Platform/Service/TrustedFile.h"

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

bool writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const auto count = write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

/// Writes `text` as the file at `path` (0644), whole into a new file that then replaces it; the
/// new file's inode number.
std::expected<ino_t, std::string> writeWhole(const std::string& path, const std::string& text) {
    const std::string fresh = path + ".new";
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return std::unexpected(failure(fresh));
    // The umask may have taken bits off; a file root reads as trusted is 0644 exactly.
    struct stat status {};
    const bool complete =
        writeAll(fd, text) && fchmod(fd, 0644) == 0 && fsync(fd) == 0 && fstat(fd, &status) == 0;
    auto error = complete ? std::string() : failure(fresh);
    close(fd);
    if (complete && rename(fresh.c_str(), path.c_str()) == 0) return status.st_ino;
    if (error.empty()) error = failure(path);
    unlink(fresh.c_str());
    return std::unexpected(std::move(error));
}

// A registry is a few hundred bytes; a file larger than this is not copied.
constexpr off_t largestCopiedFile = 1024 * 1024;

/// The bytes of the regular file at `path` (never through a link, never blocking on a FIFO);
/// none when it is no such file, cannot be read or is larger than `largestCopiedFile`.
std::optional<std::string> bytesOf(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    std::optional<std::string> bytes;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= largestCopiedFile) {
        std::string text(static_cast<std::size_t>(status.st_size) + 1, '\0');
        std::size_t length = 0;
        while (length < text.size()) {
            const auto count = read(fd, text.data() + length, text.size() - length);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            length += static_cast<std::size_t>(count);
        }
        // Grown past the limit while read: not copied.
        if (length <= static_cast<std::size_t>(largestCopiedFile)) {
            text.resize(length);
            bytes = std::move(text);
        }
    }
    close(fd);
    return bytes;
}

/// The names of the copies of damaged versions beside `path`, oldest first.
std::vector<std::string> copiesOf(const std::filesystem::path& path) {
    const std::string prefix = path.filename().string() + ".unreadable";
    std::vector<std::string> copies;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name == prefix || name.starts_with(prefix + "-")) copies.push_back(name);
    }
    std::ranges::sort(copies);
    return copies;
}

/// The name of a later copy: "<file>.unreadable-<UTC time to the nanosecond>", which sorts after
/// the first copy's "<file>.unreadable" and the earlier ones.
std::string laterCopyName(const std::string& path) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    char stamp[48];
    const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &utc);
    std::snprintf(stamp + length, sizeof stamp - length, ".%09ldZ", static_cast<long>(now.tv_nsec));
    return path + ".unreadable-" + stamp;
}

/// The latest copy beside `path` (of `copies`, oldest first) when it holds `bytes`; empty when
/// none does.
std::string copyHolding(const std::string& path, const std::vector<std::string>& copies,
                        const std::string& bytes) {
    if (copies.empty()) return {};
    auto latest = (std::filesystem::path(path).parent_path() / copies.back()).string();
    return bytesOf(latest) == bytes ? latest : std::string();
}

/// Keeps `bytes`, the damaged file at `path`, in a copy beside it (root's alone, 0600), unless
/// the latest copy holds them already: that copy, or empty when none could be made. Only under
/// the registry's lock, so that processes finding the same bytes name the same copy.
std::string keepCopy(const std::string& path, const std::string& bytes) {
    const auto copies = copiesOf(path);
    if (auto kept = copyHolding(path, copies, bytes); !kept.empty()) return kept;
    // Written whole under a name of this thread's, then linked in place: never over another file,
    // never seen in part.
    const std::string fresh = path + ".unreadable.new-" + std::to_string(gettid());
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return {};
    const bool complete = writeAll(fd, bytes) && fchmod(fd, 0600) == 0 && fsync(fd) == 0;
    close(fd);
    std::string kept;
    if (complete) {
        const std::string first = copies.empty() ? path + ".unreadable" : laterCopyName(path);
        for (int attempt = 1; attempt < 100 && kept.empty(); ++attempt) {
            const std::string name =
                attempt == 1 ? first : first + (attempt < 10 ? "-0" : "-") + std::to_string(attempt);
            if (link(fresh.c_str(), name.c_str()) == 0)
                kept = name;
            else if (errno != EEXIST)
                break;
            // Made meanwhile by a process that did not take the lock: the same bytes are named there.
            else if (bytesOf(name) == bytes)
                kept = name;
        }
    }
    unlink(fresh.c_str());
    return kept;
}

/// What is known of `registry`'s file when it cannot be read. Its bytes are copied only under the
/// lock: `lockFailure` is why the caller does not hold it (none when it does), and then a copy
/// already holding them is named, if there is one.
std::optional<RegistryDamage> damageOf(const ServiceRegistry& registry,
                                       const std::optional<RegistryFailure>& lockFailure) {
    const auto states = registry.read();
    if (states) return std::nullopt;
    const auto& path = registry.path();
    RegistryDamage damage;
    damage.reason = states.error();
    damage.trusted = isTrustedFile(path);
    if (const auto bytes = bytesOf(path)) {
        if (!lockFailure) {
            damage.copy = keepCopy(path, *bytes);
        } else {
            damage.copy = copyHolding(path, copiesOf(path), *bytes);
            damage.lockBusy = damage.copy.empty() && lockFailure->busy;
        }
        if (damage.trusted) {
            // Member by member, as a damaged settings file is read.
            const auto recovered = recoverDefaultsDocument(*bytes);
            for (const auto& [service, value] : recovered.values) {
                const auto* text = value.as<std::string>();
                const auto state = text ? registrationStateFromString(*text) : std::nullopt;
                if (state && *state != RegistrationState::notRegistered)
                    damage.readable.emplace(service, *state);
            }
            damage.lost = recovered.lost;
        }
    }
    return damage;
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

std::optional<RegistryDamage> ServiceRegistry::damage() const {
    // Readable or missing: its lock is not even opened (which would make its folder).
    if (read()) return std::nullopt;
    const RegistryLock lock(lockPath());
    return damageOf(*this, lock.failure());
}

std::string RegistryDamage::advice(const std::string& registry) const {
    std::string text =
        "the registry cannot be read: " + reason + "; no answer is changed until it is replaced. ";
    if (!copy.empty())
        text += "Its bytes are kept in " + copy + ". ";
    else if (lockBusy)
        text += "Its bytes are not copied yet: " + registry + ".lock is locked by another root process. ";
    else
        text += "Its bytes could not be copied. ";
    text += "To start again, remove " + registry + " and give root's answers again";
    if (!trusted) return text + "; its text is not trusted (others could write it), so none is repeated here";
    std::string approved;
    std::string denied;
    std::string waiting;
    for (const auto& [service, state] : readable) {
        auto& list = state == RegistrationState::enabled  ? approved
                     : state == RegistrationState::denied ? denied
                                                          : waiting;
        list += (list.empty() ? "" : ", ") + service;
    }
    if (approved.empty() && denied.empty()) {
        text += "; none of them can be read from it";
    } else {
        text += "; as far as its text can be read they were:";
        if (!approved.empty()) text += " approve " + approved + (denied.empty() ? "" : ";");
        if (!denied.empty()) text += " deny " + denied;
    }
    if (!waiting.empty()) text += " (" + waiting + " waited for an answer)";
    if (lost > 0)
        text += "; " + std::to_string(lost) + (lost == 1 ? " entry" : " entries") +
                " of it cannot be read (cut off or damaged)";
    return text;
}

std::expected<void, RegistryFailure> ServiceRegistry::set(const std::string& service,
                                                          RegistrationState state) const {
    auto changed = change(service, state, [](RegistrationState) { return true; });
    if (!changed) return std::unexpected(std::move(changed.error()));
    return {};
}

std::expected<RegistryChange, RegistryFailure> ServiceRegistry::change(
    const std::string& service, RegistrationState state,
    const std::function<bool(RegistrationState recorded)>& when) const {
    const auto folder = std::filesystem::path(path_).parent_path().string();
    // Root may answer before the supervisor first ran. Nobody else has anything to do in it.
    if (mkdir(folder.c_str(), 0700) == 0) chmod(folder.c_str(), 0700);
    const RegistryLock lock(lockPath());
    if (lock.failure()) return std::unexpected(*lock.failure());
    auto states = read();
    // Rewritten, it would hold this change alone: every other answer would be gone.
    if (!states) {
        const auto damaged = damageOf(*this, std::nullopt);
        return std::unexpected(RegistryFailure{
            .busy = false, .reason = damaged ? damaged->advice(path_) : states.error(), .damaged = true});
    }
    RegistryChange made;
    if (const auto found = states->find(service); found != states->end()) made.recorded = found->second;
    if (!when(made.recorded)) return made;
    if (state == RegistrationState::notRegistered)
        states->erase(service);
    else
        (*states)[service] = state;
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [name, recorded] : *states)
        document[name] = std::string(toString(recorded));
    auto written = writeWhole(path_, document.dump() + "\n");
    if (!written)
        return std::unexpected(RegistryFailure{.busy = false, .reason = std::move(written.error())});
    made.written = *written;
    return made;
}

}  // namespace varnel
