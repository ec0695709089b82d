#include "Foundation/StandardDefaults.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Every byte of the open file, or nullopt when a read fails.
std::optional<std::string> readAll(int descriptor) {
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (count == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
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
    const std::optional<std::string> bytes = readAll(descriptor.get());
    if (!bytes) return cache_;
    // An unparsable file reads as empty; the next write sets it aside.
    if (std::optional<DefaultsDictionary> values = defaultsFromDocument(*bytes)) cache_ = std::move(*values);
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

bool StandardDefaults::write(std::string_view key, const std::optional<DefaultsValue>& value) {
    if (file_.empty() || !file_.has_filename()) return false;
    const std::lock_guard guard(mutex_);
    const std::filesystem::path folder = file_.parent_path();
    if (!folder.empty() && !makeFolders(folder)) return false;

    Descriptor lock(::open(withSuffix(file_, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.valid() || !lockExclusively(lock.get())) return false;

    // Read afresh under the lock: another process may have written since this one last read.
    DefaultsDictionary values;
    bool setAside = false;
    {
        Descriptor current(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
        if (current.valid()) {
            const std::optional<std::string> bytes = readAll(current.get());
            if (!bytes) return false;  // rewriting a file that could not be read would lose it
            if (!bytes->empty()) {
                if (std::optional<DefaultsDictionary> parsed = defaultsFromDocument(*bytes))
                    values = std::move(*parsed);
                else
                    setAside = true;
            }
        } else if (errno != ENOENT) {
            return false;
        }
    }

    if (value) {
        const auto found = values.find(key);
        if (found != values.end() && found->second == *value) return true;
        values.insert_or_assign(std::string(key), *value);
    } else {
        const auto found = values.find(key);
        if (found == values.end()) return true;
        values.erase(found);
    }

    const std::optional<std::string> text = defaultsDocumentText(values);
    if (!text) return false;

    const std::filesystem::path temporary = withSuffix(file_, ".tmp");
    {
        Descriptor output(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!output.valid()) return false;
        if (!writeAll(output.get(), *text) || !syncDescriptor(output.get()) || !output.close()) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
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

}  // namespace varnel
