#include "Foundation/StandardDefaults.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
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
    if (contents.bytes.empty() && !contents.tooLarge) return reading;  // an empty file is an empty domain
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
        if (::stat(partial.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
    }
    return true;
}

bool lockExclusively(int descriptor) {
    while (::flock(descriptor, LOCK_EX) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// Writes `text` as the file "<file>.tmp", synced. The bytes are written into an unnamed file
// (O_TMPFILE) that gets the temporary name only once they are on disk, so a process killed in the
// middle of a write leaves no temporary file; where the file system has no unnamed files, the
// named one is written and removed again on every failure. The caller holds the lock, so a
// temporary file already there is a leftover of a killed writer and is replaced.
bool writeTemporary(const std::filesystem::path& folder, const std::filesystem::path& temporary,
                    std::string_view text) {
    const char* folderName = folder.empty() ? "." : folder.c_str();
    Descriptor unnamed(::open(folderName, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (unnamed.valid()) {
        if (!writeAll(unnamed.get(), text) || !syncDescriptor(unnamed.get())) return false;
        ::unlink(temporary.c_str());
        const std::string self = "/proc/self/fd/" + std::to_string(unnamed.get());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            if (unnamed.close()) return true;
            ::unlink(temporary.c_str());
            return false;
        }
        if (errno != ENOENT) return false;
        // No /proc to name the descriptor by: the named way below.
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return false;
    }
    Descriptor output(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!output.valid()) return false;
    if (!writeAll(output.get(), text) || !syncDescriptor(output.get()) || !output.close()) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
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
    : file_(std::move(file)), arguments_(std::move(arguments)) {}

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
    Descriptor descriptor(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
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
    return write(key, value);
}

bool StandardDefaults::removeObject(std::string_view key) { return write(key, std::nullopt); }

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
    Descriptor current(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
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

bool StandardDefaults::commit(DefaultsDictionary values, bool setAside) {
    const std::optional<std::string> text = defaultsDocumentText(values);
    // What this store would refuse to read back whole is not written.
    if (!text || text->size() > defaultsMaximumFileBytes) return false;

    const std::filesystem::path folder = file_.parent_path();
    const std::filesystem::path temporary = withSuffix(file_, ".tmp");
    if (!writeTemporary(folder, temporary, *text)) return false;
    if (setAside && ::rename(file_.c_str(), withSuffix(file_, ".unreadable").c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (::rename(temporary.c_str(), file_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Makes the rename itself durable. Some file systems cannot sync a folder; the value is stored
    // all the same.
    if (Descriptor directory(
            ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        directory.valid()) {
        syncDescriptor(directory.get());
    }

    struct stat status {};
    if (::stat(file_.c_str(), &status) == 0) {
        cache_ = std::move(values);
        stamp_ = stampOf<FileStamp>(status);
        cacheValid_ = true;
    } else {
        cacheValid_ = false;
    }
    return true;
}

bool StandardDefaults::write(std::string_view key, const std::optional<DefaultsValue>& value) {
    if (file_.empty() || !file_.has_filename()) return false;
    const std::lock_guard guard(mutex_);
    const std::filesystem::path folder = file_.parent_path();
    if (!folder.empty() && !makeFolders(folder)) return false;

    Descriptor lock(::open(withSuffix(file_, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.valid() || !lockExclusively(lock.get())) return false;

    // Read afresh under the lock: another process may have written since this one last read.
    std::optional<Fresh> fresh = readUnderLock();
    if (!fresh) return false;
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
    return commit(std::move(values), fresh->damage.has_value());
}

std::optional<DefaultsRecovery> StandardDefaults::setAsideDamagedFile() {
    if (file_.empty() || !file_.has_filename()) return std::nullopt;
    const std::lock_guard guard(mutex_);
    struct stat status {};
    if (::stat(file_.c_str(), &status) != 0) return std::nullopt;  // no file: nothing to set aside

    Descriptor lock(::open(withSuffix(file_, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    const bool locked = lock.valid() && lockExclusively(lock.get());
    // Under the lock no write is under way: a temporary file is a killed writer's leftover.
    if (locked) ::unlink(withSuffix(file_, ".tmp").c_str());

    std::optional<Fresh> fresh = readUnderLock();
    if (!fresh || !fresh->damage) return std::nullopt;
    DefaultsRecovery recovery;
    recovery.damage = fresh->damage->damage;
    recovery.kept = fresh->values.size();
    recovery.lost = fresh->damage->lost;
    recovery.file = file_;
    // Where the file cannot be replaced (a read-only folder) it stays as it is, and reads go on
    // answering with what was recovered.
    if (locked && commit(std::move(fresh->values), true)) recovery.copy = withSuffix(file_, ".unreadable");
    return recovery;
}

}  // namespace varnel
