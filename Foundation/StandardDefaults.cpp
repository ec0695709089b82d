#include "Foundation/StandardDefaults.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Foundation/DefaultsDocument.h"

namespace varnel {
namespace {

constexpr std::string_view applicationFolder = "com.ostrand.VarnelZuvuz";
constexpr std::string_view fileName = "defaults.json";

// Closes a descriptor when it goes out of scope; closing also releases a flock taken on it.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    int get() const { return descriptor_; }
    bool valid() const { return descriptor_ >= 0; }
    // Closes now and says whether the close succeeded (a write error can surface only here).
    bool close() {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return ::close(descriptor) == 0;
    }

private:
    int descriptor_;
};

// Opens `path` only when it is a regular file, and never waits: a FIFO there would hold a plain
// open up until some process opened its other end, and a device or socket is no settings file
// either. Such a file is refused with EINVAL (what read(2) says of an object unsuitable for
// reading), a folder with EISDIR; a socket fails the open itself (ENXIO). O_NONBLOCK means nothing
// to a regular file's reads and writes, so the descriptor is kept as it is. Returns the
// descriptor, or -1 with errno set.
int openRegular(const std::filesystem::path& path, int flags, mode_t mode = 0) {
    const int descriptor = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (descriptor < 0) return -1;
    struct stat status {};
    int error = 0;
    if (::fstat(descriptor, &status) != 0)
        error = errno;
    else if (!S_ISREG(status.st_mode))
        error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    if (error == 0) return descriptor;
    ::close(descriptor);
    errno = error;
    return -1;
}

std::filesystem::path withSuffix(const std::filesystem::path& file, std::string_view suffix) {
    std::filesystem::path result = file;
    result += std::string(suffix);
    return result;
}

std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

// The file's first bytes, at most `defaultsMaximumFileBytes` of them, and whether there were more;
// nullopt when a read fails. A file of any size costs at most one such read.
struct Contents {
    std::string bytes;
    bool tooLarge = false;
};

std::optional<Contents> readBounded(int descriptor) {
    Contents contents;
    contents.bytes.resize(defaultsMaximumFileBytes + 1);
    std::size_t total = 0;
    while (total < contents.bytes.size()) {
        const ssize_t count =
            ::read(descriptor, contents.bytes.data() + total, contents.bytes.size() - total);
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (count == 0) break;
        total += static_cast<std::size_t>(count);
    }
    contents.tooLarge = total > defaultsMaximumFileBytes;
    contents.bytes.resize(std::min(total, defaultsMaximumFileBytes));
    return contents;
}

// What a file's contents read as: its values, or, for a file that is damaged or too large, what
// could be recovered of them and how it was damaged.
struct Reading {
    DefaultsDictionary values;
    std::optional<DefaultsRecoveredDocument> damage;  // values moved out
};

Reading interpret(const Contents& contents) {
    Reading reading;
    if (contents.bytes.empty() && !contents.tooLarge) {
        // Every file written here holds at least "{}": an empty one lost what it held.
        reading.damage = DefaultsRecoveredDocument{{}, 0, DefaultsDamage::empty};
        return reading;
    }
    if (!contents.tooLarge) {
        if (std::optional<DefaultsDictionary> values = defaultsFromDocument(contents.bytes)) {
            reading.values = std::move(*values);
            return reading;
        }
    }
    // A file too large is read as cut short at the limit: the members before the cut are kept.
    DefaultsRecoveredDocument recovered = recoverDefaultsDocument(contents.bytes);
    if (contents.tooLarge) recovered.damage = DefaultsDamage::tooLarge;
    reading.values = std::move(recovered.values);
    recovered.values.clear();
    reading.damage = std::move(recovered);
    return reading;
}

bool writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

bool syncDescriptor(int descriptor) {
    while (::fsync(descriptor) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Makes `folder` and the folders above it that are missing, each with mode 0700 (the XDG rule for
// folders it makes). Returns whether `folder` exists as a folder afterwards.
bool makeFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const std::filesystem::path& component : folder) {
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) == 0) continue;
        // EEXIST, or a folder above this user's reach that exists all the same.
        struct stat status {};
        if (::stat(partial.c_str(), &status) != 0) return false;
        if (!S_ISDIR(status.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
    }
    return true;
}

// Whether the process was asked to end: a SIGTERM waits, blocked, for the event loop to take it.
bool terminationPending() {
    sigset_t pending;
    return ::sigpending(&pending) == 0 && ::sigismember(&pending, SIGTERM) == 1;
}

// Set once the program is ending (`StandardDefaults::endWaits`).
std::atomic<bool> waitsEnded{false};

// Whether a wait under way stops now: the process was asked to end, or is ending.
bool ending() { return waitsEnded || terminationPending(); }

enum class Locking { locked, busy, ending, failed };

// What a writer's progress changes: the file (each write renames a new one over it) and the lock
// file (each write notes its member count there). Equal readings a while apart mean that whoever
// holds the lock wrote nothing meanwhile.
using Activity = std::array<long long, 6>;

Activity activityOf(const std::filesystem::path& file, int lockDescriptor) {
    Activity activity{};
    struct stat status {};
    if (::stat(file.c_str(), &status) == 0) {
        activity[0] = static_cast<long long>(status.st_ino);
        activity[1] = status.st_size;
        activity[2] = status.st_ctim.tv_sec;
        activity[3] = status.st_ctim.tv_nsec;
    }
    if (::fstat(lockDescriptor, &status) == 0) {
        activity[4] = status.st_mtim.tv_sec;
        activity[5] = status.st_mtim.tv_nsec;
    }
    return activity;
}

}  // namespace

// The handler of `setWritableHandler`, shared by the store with its waits: a wait that outlives a
// write calls the one set at the moment the lock comes free, and never one cleared before.
struct DefaultsWritableHandler {
    std::mutex mutex;
    std::function<void()> handler;

    void call() {
        const std::lock_guard guard(mutex);
        if (handler) handler();
    }
};

// A blocking flock(LOCK_EX) taken in a thread of its own on a duplicate of the lock file's
// descriptor, so that its caller can stop waiting. The kernel hands a released lock to a blocked
// waiter at once, where a waiter that polls finds it taken again by a writer that lets it go and
// takes it again. A wait given up on goes on in the background as a watch: once it has the lock it
// lets it go at once and calls `onFree`, so kept values can be written then.
//
// The duplicate shares the caller's open file, and a flock belongs to the open file: a later write
// takes the lock through this same file, so it can never race its own watch for the lock. Who keeps
// a lock had through it is settled under `mutex`: the thread keeps it only while it is `wanted`.
struct DefaultsLockWait {
    std::mutex mutex;
    std::condition_variable changed;
    int descriptor = -1;
    bool finished = false;
    bool wanted = false;
    int error = 0;
    std::shared_ptr<DefaultsWritableHandler> onFree;

    DefaultsLockWait() = default;
    DefaultsLockWait(const DefaultsLockWait&) = delete;
    DefaultsLockWait& operator=(const DefaultsLockWait&) = delete;
    ~DefaultsLockWait() {
        if (descriptor >= 0) ::close(descriptor);
    }

    // Starts a wait on `lockDescriptor`'s open file; nullptr when no thread could be started (errno
    // set).
    static std::shared_ptr<DefaultsLockWait> start(int lockDescriptor, bool wanted,
                                                   std::shared_ptr<DefaultsWritableHandler> onFree) {
        auto wait = std::make_shared<DefaultsLockWait>();
        wait->descriptor = ::fcntl(lockDescriptor, F_DUPFD_CLOEXEC, 0);
        if (wait->descriptor < 0) return nullptr;
        wait->wanted = wanted;
        wait->onFree = std::move(onFree);
        try {
            std::thread([wait] {
                int refusal = 0;
                while (::flock(wait->descriptor, LOCK_EX) != 0) {
                    if (errno == EINTR) continue;
                    refusal = errno;
                    break;
                }
                const std::lock_guard guard(wait->mutex);
                wait->finished = true;
                wait->error = refusal;
                wait->changed.notify_all();
                if (wait->wanted || refusal != 0) return;
                // Nobody waits for it any more: let it go at once, and say that it is free.
                ::flock(wait->descriptor, LOCK_UN);
                if (wait->onFree) wait->onFree->call();
            }).detach();
        } catch (const std::system_error& failure) {
            errno = failure.code().value();
            return nullptr;
        }
        return wait;
    }
};

namespace {

// Takes the exclusive lock on `descriptor`, waiting while another process holds it as long as that
// process makes progress (`activity` changes) and at most `patience` past its last progress: a
// writer that takes turns with others keeps the wait going, a stopped one runs it out. A process
// asked to end stops waiting at once: the quit must not wait for a stopped holder.
//
// `wait`: a wait on `descriptor`'s open file that may still go on from an earlier call; it is taken
// over, and a wait this call gives up on (or, with no patience, starts as a watch) is left there.
template <class Observe>
Locking lockWithin(int descriptor, std::chrono::milliseconds patience, Observe&& activity,
                   std::shared_ptr<DefaultsLockWait>& wait,
                   const std::shared_ptr<DefaultsWritableHandler>& onFree) {
    if (wait) {
        std::unique_lock guard(wait->mutex);
        if (wait->finished) {
            guard.unlock();
            wait.reset();
        } else {
            // Taken through the wait's own file, the lock is this call's; its thread, once it has
            // it too, keeps it (it is the same lock) instead of letting it go.
            bool had = false;
            for (;;) {
                if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
                    had = true;
                    break;
                }
                if (errno == EINTR) continue;
                if (errno != EWOULDBLOCK) return Locking::failed;
                break;
            }
            if (had) {
                wait->wanted = true;
                return Locking::locked;
            }
            if (terminationPending()) return Locking::ending;
            if (patience.count() <= 0) return Locking::busy;
            wait->wanted = true;
        }
    }
    if (!wait) {
        while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) return Locking::failed;
            if (terminationPending()) return Locking::ending;
            wait = DefaultsLockWait::start(descriptor, patience.count() > 0, onFree);
            if (!wait) return Locking::failed;
            if (patience.count() <= 0) return Locking::busy;
            break;
        }
        if (!wait) return Locking::locked;
    }
    using Clock = std::chrono::steady_clock;
    Activity seen = activity();
    Clock::time_point end = Clock::now() + patience;
    for (;;) {
        {
            // Looked at now and then: the progress of the holder and a request to end.
            std::unique_lock guard(wait->mutex);
            wait->changed.wait_until(guard, std::min(end, Clock::now() + std::chrono::milliseconds(20)),
                                     [&] { return wait->finished; });
            if (wait->finished) {
                if (wait->error == 0) return Locking::locked;
                errno = wait->error;
                return Locking::failed;
            }
        }
        const bool endingNow = ending();
        const Clock::time_point now = Clock::now();
        if (const Activity current = activity(); current != seen) {
            seen = current;
            end = now + patience;
        }
        if (endingNow || now >= end) {
            const std::lock_guard guard(wait->mutex);
            if (wait->finished && wait->error == 0) return Locking::locked;
            // Given up on: it goes on as a watch.
            wait->wanted = false;
            return endingNow ? Locking::ending : Locking::busy;
        }
    }
}

// Writes `text` as the file "<file>.tmp", synced. The bytes are written into an unnamed file
// (O_TMPFILE) that gets the temporary name only once they are on disk, so a process killed in the
// middle of a write leaves no temporary file; where the file system has no unnamed files, the
// named one is written and removed again on every failure. The caller holds the lock, so a
// temporary file already there is a leftover of a killed writer and is replaced. Returns 0, or the
// errno of the call that failed.
int writeTemporary(const std::filesystem::path& folder, const std::filesystem::path& temporary,
                   std::string_view text) {
    const char* folderName = folder.empty() ? "." : folder.c_str();
    Descriptor unnamed(::open(folderName, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (unnamed.valid()) {
        if (!writeAll(unnamed.get(), text) || !syncDescriptor(unnamed.get())) return errno;
        ::unlink(temporary.c_str());
        const std::string self = "/proc/self/fd/" + std::to_string(unnamed.get());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            if (unnamed.close()) return 0;
            const int error = errno;
            ::unlink(temporary.c_str());
            return error;
        }
        if (errno != ENOENT) return errno;
        // No /proc to name the descriptor by: the named way below.
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return errno;
    }
    Descriptor output(openRegular(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0600));
    if (!output.valid()) return errno;
    if (!writeAll(output.get(), text) || !syncDescriptor(output.get()) || !output.close()) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return error;
    }
    return 0;
}

// The errno's name and description: "ENOSPC (No space left on device)".
std::string errorText(int number) {
    const char* name = ::strerrorname_np(number);
    const char* description = ::strerrordesc_np(number);
    std::string text = name != nullptr ? name : "errno " + std::to_string(number);
    if (description != nullptr) text += std::string(" (") + description + ")";
    return text;
}

// The name of a later copy of a damaged file: "<file>.unreadable-<UTC time to the nanosecond>", with
// "-02", "-03", … after it when a copy of that instant exists. The names sort as the copies were made, after
// the first copy's "<file>.unreadable".
std::string copyStem(const std::filesystem::path& file) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm utc{};
    ::gmtime_r(&now.tv_sec, &utc);
    char stamp[48];
    const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &utc);
    std::snprintf(stamp + length, sizeof stamp - length, ".%09ldZ", static_cast<long>(now.tv_nsec));
    return file.string() + ".unreadable-" + stamp;
}

// The names of the copies of damaged files beside `file`, oldest first.
std::vector<std::string> damagedCopies(const std::filesystem::path& file) {
    const std::string prefix = file.filename().string() + ".unreadable";
    std::vector<std::string> copies;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(
             file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name == prefix || name.starts_with(prefix + "-")) copies.push_back(name);
    }
    std::ranges::sort(copies);
    return copies;
}

// Moves `file` to a new copy's name, never over another file: "<file>.unreadable" when there is no
// copy yet, else one with the time. Returns the copy, or empty (errno set).
std::filesystem::path moveAside(const std::filesystem::path& file) {
    const std::string stem = copyStem(file);
    for (int attempt = damagedCopies(file).empty() ? 0 : 1; attempt < 100; ++attempt) {
        const std::string copy = attempt == 0 ? file.string() + ".unreadable"
                                 : attempt == 1
                                     ? stem
                                     : stem + (attempt < 10 ? "-0" : "-") + std::to_string(attempt);
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, copy.c_str(), RENAME_NOREPLACE) == 0) return copy;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return {};
        // A file system without the flag: under the lock no other writer makes copies.
        struct stat status {};
        if (::lstat(copy.c_str(), &status) == 0) continue;
        if (::rename(file.c_str(), copy.c_str()) == 0) return copy;
        return {};
    }
    errno = EEXIST;
    return {};
}

// Removes copies of damaged files beyond `keep`: the first copy stays (it holds what the file was
// before it was first damaged), and of the later ones the oldest go.
void dropOldCopies(const std::filesystem::path& file, std::size_t keep) {
    const std::vector<std::string> copies = damagedCopies(file);
    if (keep == 0 || copies.size() <= keep) return;
    for (std::size_t index = 1; index <= copies.size() - keep; ++index)
        ::unlink((file.parent_path() / copies[index]).c_str());
}

// The members a file holds, counted by its brackets and quotes alone (a name's colon at the
// object's first level), reading at most 256 MiB of it.
struct MemberCount {
    std::size_t members = 0;
    // Whether the whole file was read.
    bool whole = false;
};

MemberCount countMembers(int descriptor) {
    constexpr std::size_t limit = 256u << 20;
    std::vector<char> buffer(1 << 16);
    std::size_t members = 0;
    std::size_t depth = 0;
    bool inText = false;
    bool escaped = false;
    std::size_t total = 0;
    off_t offset = 0;
    while (total < limit) {
        const ssize_t count = ::pread(descriptor, buffer.data(), buffer.size(), offset);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return {members, false};
        if (count == 0) return {members, true};
        offset += count;
        total += static_cast<std::size_t>(count);
        for (ssize_t index = 0; index < count; ++index) {
            const char character = buffer[static_cast<std::size_t>(index)];
            if (inText) {
                if (escaped)
                    escaped = false;
                else if (character == '\\')
                    escaped = true;
                else if (character == '"')
                    inText = false;
            } else if (character == '"') {
                inText = true;
            } else if (character == '{' || character == '[') {
                ++depth;
            } else if ((character == '}' || character == ']') && depth > 0) {
                --depth;
            } else if (character == ':' && depth == 1) {
                ++members;
            }
        }
    }
    return {members, false};
}

// What the last write noted in the lock file of the file it wrote: how many members it held, and
// fingerprints of its text that tell whether a damaged file is that file cut short or another one.
// The first line holds the count alone, as earlier versions wrote and read it; the second the
// file's size, the step of the fingerprints and the FNV-1a hash of each multiple of the step of its
// first bytes, in hexadecimal.
struct NotedVersion {
    std::size_t members = 0;
    std::size_t size = 0;
    std::size_t step = 0;
    std::vector<std::uint64_t> prefixes;
};

constexpr std::size_t notedPrefixes = 64;
constexpr std::size_t smallestPrefixStep = 64;

constexpr std::uint64_t fnvOffset = 0xcbf29ce484222325ull;
std::uint64_t fnv1a(std::uint64_t hash, std::string_view bytes) {
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::optional<NotedVersion> notedVersion(int lockDescriptor) {
    std::string text(4096, '\0');
    const ssize_t count = ::pread(lockDescriptor, text.data(), text.size() - 1, 0);
    if (count <= 0) return std::nullopt;
    text.resize(static_cast<std::size_t>(count));
    char* end = nullptr;
    NotedVersion noted;
    noted.members = static_cast<std::size_t>(std::strtoull(text.c_str(), &end, 10));
    if (end == text.c_str() || *end != '\n') return std::nullopt;
    // Without the fingerprints (an earlier version wrote the file) the count is not tied to a file.
    const char* cursor = end + 1;
    const auto number = [&](int base) -> std::optional<std::uint64_t> {
        while (*cursor == ' ')
            ++cursor;
        if (!std::isxdigit(static_cast<unsigned char>(*cursor))) return std::nullopt;
        char* after = nullptr;
        const std::uint64_t value = std::strtoull(cursor, &after, base);
        cursor = after;
        return value;
    };
    const std::optional<std::uint64_t> size = number(10);
    const std::optional<std::uint64_t> step = number(10);
    if (!size || !step || *step == 0) return noted;
    std::vector<std::uint64_t> prefixes;
    while (prefixes.size() < notedPrefixes) {
        const std::optional<std::uint64_t> prefix = number(16);
        if (!prefix) break;
        prefixes.push_back(*prefix);
    }
    if (*cursor != '\n' || prefixes.size() != std::min<std::size_t>(notedPrefixes, *size / *step))
        return noted;
    noted.size = static_cast<std::size_t>(*size);
    noted.step = static_cast<std::size_t>(*step);
    noted.prefixes = std::move(prefixes);
    return noted;
}

void noteMembers(int lockDescriptor, std::size_t members, std::string_view written) {
    const std::size_t step =
        std::max(smallestPrefixStep, (written.size() + notedPrefixes - 1) / notedPrefixes);
    std::string text =
        std::to_string(members) + "\n" + std::to_string(written.size()) + " " + std::to_string(step);
    std::uint64_t hash = fnvOffset;
    char hex[24];
    for (std::size_t offset = step; offset <= written.size() && offset / step <= notedPrefixes;
         offset += step) {
        hash = fnv1a(hash, written.substr(offset - step, step));
        std::snprintf(hex, sizeof hex, " %llx", static_cast<unsigned long long>(hash));
        text += hex;
    }
    text += "\n";
    if (::pwrite(lockDescriptor, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()))
        (void)::ftruncate(lockDescriptor, static_cast<off_t>(text.size()));
}

// Whether `damaged` can be the noted file cut short (or emptied): no longer than it, and the same
// as its first bytes as far as its fingerprints reach.
bool isCutOf(std::string_view damaged, const NotedVersion& noted) {
    if (noted.step == 0 || damaged.size() > noted.size) return false;
    const std::size_t whole = std::min(damaged.size() / noted.step, noted.prefixes.size());
    return whole == 0 || fnv1a(fnvOffset, damaged.substr(0, whole * noted.step)) == noted.prefixes[whole - 1];
}

}  // namespace

bool StandardDefaults::FileStamp::operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

namespace {

template <class Stamp>
Stamp stampOf(const struct stat& status) {
    Stamp stamp;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modified = status.st_mtim;
    stamp.changed = status.st_ctim;
    return stamp;
}

}  // namespace

StandardDefaults::StandardDefaults(std::filesystem::path file, DefaultsDictionary arguments)
    : file_(std::move(file)),
      arguments_(std::move(arguments)),
      writable_(std::make_shared<DefaultsWritableHandler>()) {}

std::filesystem::path StandardDefaults::standardFile() {
    std::filesystem::path configuration;
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        configuration = xdg;
    } else {
        const std::filesystem::path home = homeFolder();
        if (home.empty()) return {};
        configuration = home / ".config";
    }
    return configuration / applicationFolder / fileName;
}

const DefaultsDictionary& StandardDefaults::currentValues() const {
    struct stat status {};
    if (::stat(file_.c_str(), &status) != 0) {
        // Missing or out of reach: an empty domain, read again at the next call.
        cache_.clear();
        stamp_.reset();
        cacheValid_ = true;
        return cache_;
    }
    if (cacheValid_ && stamp_ && *stamp_ == stampOf<FileStamp>(status)) return cache_;

    cache_.clear();
    stamp_.reset();
    cacheValid_ = false;
    // Nothing but a regular file is read (see `openRegular`); anything else reads as empty until the
    // launch sets it aside.
    if (!S_ISREG(status.st_mode)) return cache_;
    Descriptor descriptor(openRegular(file_, O_RDONLY));
    if (!descriptor.valid() || ::fstat(descriptor.get(), &status) != 0) return cache_;
    const std::optional<Contents> contents = readBounded(descriptor.get());
    if (!contents) return cache_;
    // A damaged file reads as what can be recovered of it; the next write sets it aside.
    cache_ = interpret(*contents).values;
    stamp_ = stampOf<FileStamp>(status);
    cacheValid_ = true;
    return cache_;
}

DefaultsDictionary StandardDefaults::persistentDomain() const {
    const std::lock_guard guard(mutex_);
    return currentValues();
}

std::optional<DefaultsValue> StandardDefaults::object(std::string_view key) const {
    if (const auto found = arguments_.find(key); found != arguments_.end()) return found->second;
    const std::lock_guard guard(mutex_);
    const DefaultsDictionary& values = currentValues();
    if (const auto found = values.find(key); found != values.end()) return found->second;
    if (const auto found = registered_.find(key); found != registered_.end()) return found->second;
    return std::nullopt;
}

bool StandardDefaults::setObject(std::string_view key, std::optional<DefaultsValue> value) {
    return write(key, value, true);
}

bool StandardDefaults::setObjectAtOnce(std::string_view key, std::optional<DefaultsValue> value) {
    return write(key, value, false);
}

bool StandardDefaults::removeObject(std::string_view key) { return write(key, std::nullopt, true); }

void StandardDefaults::registerDefaults(const DefaultsDictionary& defaults) {
    const std::lock_guard guard(mutex_);
    for (const auto& [key, value] : defaults)
        registered_.insert_or_assign(key, value);
}

DefaultsDictionary StandardDefaults::dictionaryRepresentation() const {
    DefaultsDictionary merged = arguments_;
    const std::lock_guard guard(mutex_);
    // insert keeps what is already there, so the earlier domain wins.
    const DefaultsDictionary& values = currentValues();
    merged.insert(values.begin(), values.end());
    merged.insert(registered_.begin(), registered_.end());
    return merged;
}

std::optional<StandardDefaults::Fresh> StandardDefaults::readUnderLock() const {
    Fresh fresh;
    Descriptor current(openRegular(file_, O_RDONLY));
    if (!current.valid()) {
        if (errno == ENOENT) return fresh;
        return std::nullopt;
    }
    // Rewriting a file that could not be read would lose it.
    const std::optional<Contents> contents = readBounded(current.get());
    if (!contents) return std::nullopt;
    Reading reading = interpret(*contents);
    fresh.values = std::move(reading.values);
    fresh.damage = std::move(reading.damage);
    return fresh;
}

std::string StandardDefaults::lastWriteFailure() const {
    const std::lock_guard guard(mutex_);
    return failure_;
}

void StandardDefaults::fail(std::string_view what, int errorNumber) {
    setFailure(std::string(what) + ": " + errorText(errorNumber));
}

void StandardDefaults::setFailure(std::string failure) {
    const std::lock_guard guard(mutex_);
    failure_ = std::move(failure);
}

void StandardDefaults::endWaits() noexcept { waitsEnded = true; }

int StandardDefaults::lock(int descriptor, bool patient, bool* held) {
    const std::string lockName = withSuffix(file_, ".lock").string();
    // A wait of an earlier write that goes on is taken over through its own open file, which this
    // write keeps until it lets the lock go.
    held_ = waiting_;
    if (held_) descriptor = held_->descriptor;
    const auto activity = [&] { return activityOf(file_, descriptor); };
    // After a wait ran out, later writes wait again once the holder has written something: it is
    // not stopped any more.
    if (lockGivenUp_ && activity() != givenUpActivity_) lockGivenUp_ = false;
    const bool wait = patient && !lockGivenUp_ && !waitsEnded;
    const std::chrono::milliseconds patience = wait ? lockPatience : std::chrono::milliseconds(0);
    Locking locking = Locking::busy;
    {
        // Writers line up for the lock through "<file>.turn": the one that holds the turn is the
        // next to have the lock, so a writer that lets the lock go and wants it again waits behind
        // a writer that was waiting already. Without the turn file (or past a stopped holder of
        // it) the lock is taken all the same.
        Descriptor turn(wait ? openRegular(withSuffix(file_, ".turn"), O_RDWR | O_CREAT, 0600) : -1);
        std::shared_ptr<DefaultsLockWait> turnWait;
        const Locking inLine =
            turn.valid() ? lockWithin(turn.get(), patience, activity, turnWait, nullptr) : Locking::failed;
        if (inLine == Locking::ending)
            locking = Locking::ending;
        else
            locking =
                lockWithin(descriptor, inLine == Locking::busy ? std::chrono::milliseconds(0) : patience,
                           activity, waiting_, writable_);
        // The turn is let go with the lock had (a wait for the turn given up on lets it go itself).
        if (inLine == Locking::locked) ::flock(turn.get(), LOCK_UN);
    }
    switch (locking) {
        case Locking::locked:
            lockGivenUp_ = false;
            return descriptor;
        case Locking::busy:
            if (held != nullptr) *held = true;
            // A write that only tried after a wait ran out keeps the reason that wait gave.
            if (wait || !lockGivenUp_) {
                std::string failure = std::string(defaultsLockHeldCause) + lockName;
                if (wait)
                    failure +=
                        " and has written nothing for " + std::to_string(lockPatience.count() / 1000) + " s";
                setFailure(std::move(failure));
            }
            // A write that was not to wait says nothing of the holder: the next write that may wait
            // still does.
            if (wait || waitsEnded) {
                if (!lockGivenUp_) givenUpActivity_ = activity();
                lockGivenUp_ = true;
            }
            break;
        case Locking::ending:
            if (held != nullptr) *held = true;
            lockGivenUp_ = true;
            givenUpActivity_ = activity();
            setFailure(std::string(defaultsLockHeldCause) + lockName + " and this one is ending");
            break;
        case Locking::failed:
            fail("locking " + lockName, errno);
            break;
    }
    held_.reset();
    return -1;
}

void StandardDefaults::unlock(int descriptor) {
    if (waiting_) {
        // A wait still going on must not keep the lock when it has it (it is this one): it lets it
        // go instead, and goes on as a watch.
        const std::lock_guard guard(waiting_->mutex);
        if (!waiting_->finished) waiting_->wanted = false;
        ::flock(descriptor, LOCK_UN);
    } else {
        ::flock(descriptor, LOCK_UN);
    }
    held_.reset();
}

StandardDefaults::~StandardDefaults() { setWritableHandler(nullptr); }

void StandardDefaults::setWritableHandler(std::function<void()> handler) {
    const std::lock_guard guard(writable_->mutex);
    writable_->handler = std::move(handler);
}

bool StandardDefaults::commit(DefaultsDictionary values, bool setAside, int lockDescriptor,
                              std::filesystem::path* copy) {
    const std::optional<std::string> text = defaultsDocumentText(values);
    // What this store would refuse to read back whole is not written.
    if (!text || text->size() > defaultsMaximumFileBytes) {
        setFailure(text ? "the settings would be larger than 1 MiB" : "a value cannot be written");
        return false;
    }

    const std::filesystem::path folder = file_.parent_path();
    const std::filesystem::path temporary = withSuffix(file_, ".tmp");
    if (const int error = writeTemporary(folder, temporary, *text); error != 0) {
        fail("writing " + temporary.string(), error);
        return false;
    }
    if (setAside) {
        std::filesystem::path moved = moveAside(file_);
        if (moved.empty()) {
            const int error = errno;
            ::unlink(temporary.c_str());
            fail("moving the damaged " + file_.string() + " aside", error);
            return false;
        }
        dropOldCopies(file_, maximumDamagedCopies);
        if (copy != nullptr) *copy = std::move(moved);
    }
    if (::rename(temporary.c_str(), file_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail("renaming " + temporary.string(), error);
        return false;
    }
    // Makes the rename itself durable. Some file systems cannot sync a folder; the value is stored
    // all the same.
    if (Descriptor directory(
            ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        directory.valid()) {
        syncDescriptor(directory.get());
    }
    noteMembers(lockDescriptor, values.size(), *text);

    struct stat status {};
    const std::lock_guard guard(mutex_);
    if (::stat(file_.c_str(), &status) == 0) {
        cache_ = std::move(values);
        stamp_ = stampOf<FileStamp>(status);
        cacheValid_ = true;
    } else {
        cacheValid_ = false;
    }
    return true;
}

bool StandardDefaults::write(std::string_view key, const std::optional<DefaultsValue>& value, bool patient) {
    if (file_.empty() || !file_.has_filename()) return false;
    // One write at a time, through its wait for the lock; reads go on meanwhile. A write that may
    // not wait does not wait for another one either.
    std::unique_lock writing(writing_, std::defer_lock);
    if (patient) {
        writing.lock();
    } else if (!writing.try_lock()) {
        setFailure("another write of " + file_.string() + " is under way");
        return false;
    }
    const std::filesystem::path folder = file_.parent_path();
    if (!folder.empty() && !makeFolders(folder)) {
        fail("making " + folder.string(), errno);
        return false;
    }

    Descriptor lockFile(openRegular(withSuffix(file_, ".lock"), O_RDWR | O_CREAT, 0600));
    if (!lockFile.valid()) {
        fail("opening " + withSuffix(file_, ".lock").string(), errno);
        return false;
    }
    const int locked = lock(lockFile.get(), patient);
    if (locked < 0) return false;
    const bool written = writeLocked(key, value, locked);
    unlock(locked);
    return written;
}

bool StandardDefaults::writeLocked(std::string_view key, const std::optional<DefaultsValue>& value,
                                   int lockDescriptor) {
    // Read afresh under the lock: another process may have written since this one last read.
    std::optional<Fresh> fresh = readUnderLock();
    if (!fresh) {
        fail("reading " + file_.string(), errno);
        return false;
    }
    DefaultsDictionary& values = fresh->values;

    if (value) {
        const auto found = values.find(key);
        if (found != values.end() && found->second == *value) return true;
        values.insert_or_assign(std::string(key), *value);
    } else {
        const auto found = values.find(key);
        if (found == values.end()) return true;
        values.erase(found);
    }
    return commit(std::move(values), fresh->damage.has_value(), lockDescriptor);
}

std::optional<DefaultsRecovery> StandardDefaults::setAsideDamagedFile(bool patient, bool* deferred) {
    if (deferred != nullptr) *deferred = false;
    if (file_.empty() || !file_.has_filename()) return std::nullopt;
    std::unique_lock writing(writing_, std::defer_lock);
    if (patient) {
        writing.lock();
    } else if (!writing.try_lock()) {
        // Another write of this store is under way: it may be waiting for the lock.
        if (deferred != nullptr) {
            *deferred = true;
            return std::nullopt;
        }
        writing.lock();
    }
    // A whole file (or none) needs no lock, and no start waits for one: a temporary file that a writer
    // killed before its rename left behind is removed when the lock is free, else at a later start.
    const auto removeLeftover = [&](int lockDescriptor) {
        if (lockDescriptor >= 0 && ::flock(lockDescriptor, LOCK_EX | LOCK_NB) == 0)
            ::unlink(withSuffix(file_, ".tmp").c_str());
    };
    struct stat status {};
    if (::stat(file_.c_str(), &status) != 0) {
        // No file: nothing to set aside, though the first write may have been cut short.
        removeLeftover(Descriptor(openRegular(withSuffix(file_, ".lock"), O_RDWR)).get());
        return std::nullopt;
    }

    Descriptor lockFile(openRegular(withSuffix(file_, ".lock"), O_RDWR | O_CREAT, 0600));
    {
        const std::optional<Fresh> first = readUnderLock();
        if (first && !first->damage) {
            removeLeftover(lockFile.get());
            return std::nullopt;
        }
    }
    bool lockHeld = false;
    const int lockedThrough = lockFile.valid() ? lock(lockFile.get(), patient, &lockHeld) : -1;
    const bool locked = lockedThrough >= 0;
    // Left as it is for a later call: no write replaces it before that call sets it aside, since
    // each write sets a damaged file aside first.
    if (!locked && lockHeld && deferred != nullptr) {
        *deferred = true;
        return std::nullopt;
    }
    // Let go on every way out.
    struct Release {
        StandardDefaults* store;
        int descriptor;
        ~Release() {
            if (descriptor >= 0) store->unlock(descriptor);
        }
    } release{this, lockedThrough};
    // Under the lock no write is under way: a temporary file is a killed writer's leftover.
    if (locked) ::unlink(withSuffix(file_, ".tmp").c_str());

    std::optional<Fresh> fresh = readUnderLock();
    DefaultsRecovery recovery;
    recovery.file = file_;
    if (!fresh) {
        // Not readable at all: told like any damage, and moved aside so that settings can be kept.
        recovery.damage = DefaultsDamage::unreadable;
        recovery.errorNumber = errno;
        fresh.emplace();
    } else if (!fresh->damage) {
        return std::nullopt;  // another process mended it meanwhile
    } else {
        recovery.damage = fresh->damage->damage;
        recovery.lost = fresh->damage->lost;
    }
    recovery.kept = fresh->values.size();
    // Counted against what the file held: every member of a file too large, and the members its
    // last whole version held where it was damaged. Without a count noted at the last write, what a
    // damaged file held is not known: what its text shows is only the least it lost.
    std::size_t held = recovery.kept + recovery.lost;
    std::optional<bool> counted;
    if (recovery.damage == DefaultsDamage::tooLarge) {
        if (Descriptor whole(openRegular(file_, O_RDONLY)); whole.valid()) {
            const MemberCount count = countMembers(whole.get());
            held = std::max(held, count.members);
            counted = count.whole;
        }
    }
    // The count noted is of the file the last write left: it tells what a damaged file held only
    // when that file is the one cut short, not one changed since by another hand.
    // A file that cannot be read at all is taken to be the one the last write left.
    if (lockFile.valid()) {
        const std::optional<NotedVersion> noted = notedVersion(lockFile.get());
        if (noted && recovery.damage == DefaultsDamage::unreadable) {
            held = std::max(held, noted->members);
            counted = true;
        }
        Descriptor damaged(noted ? openRegular(file_, O_RDONLY) : -1);
        const std::optional<Contents> contents =
            damaged.valid() ? readBounded(damaged.get()) : std::optional<Contents>();
        if (noted && contents && !contents->tooLarge && isCutOf(contents->bytes, *noted)) {
            held = std::max(held, noted->members);
            counted = counted.value_or(true);
        }
    }
    recovery.lost = held - recovery.kept;
    recovery.lostCounted = counted.value_or(false);
    // Where the file cannot be replaced (a read-only folder) it stays as it is, and reads go on
    // answering with what was recovered.
    if (locked) (void)commit(std::move(fresh->values), true, lockedThrough, &recovery.copy);
    return recovery;
}

}  // namespace varnel
