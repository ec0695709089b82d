#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Foundation/Defaults.h"
#include "Foundation/DefaultsDocument.h"

namespace varnel {

struct DefaultsLockWait;
struct DefaultsWritableHandler;

/// The standard user defaults: three domains, read in this order:
///   1. the argument domain, the `-name value` pairs of the launch (`argumentDomain`), never written;
///   2. the persistent domain, one file (`standardFile()` in the application), in the format of
///      `DefaultsDocument.h`;
///   3. the registered defaults, in memory.
/// Writes go to the persistent domain only.
///
/// The file may be shared with other processes (a second instance, the placement probe), so every
/// write takes an exclusive `flock` on "<file>.lock", reads the file afresh, changes the one key,
/// writes "<file>.tmp", fsyncs it, renames it over the file and fsyncs the folder. A reader never
/// sees a half-written file and a writer killed at any moment leaves the old file or the new one;
/// two processes writing at once lose no key. Reads take no lock: they see the file as the last
/// rename left it, parsed again only when the file changed (its inode, size or times).
///
/// Writers take turns: a writer waiting for the lock lines up on "<file>.turn" and is the next to
/// have it, so a process that writes often cannot keep it from another. A write waits as long as
/// the holder makes progress (the file or the lock file changes) and gives up after `lockPatience`
/// without any: the holder is stopped or hung. Once a wait ran out, later writes only try the lock
/// until it is had again or the holder shows progress; a process asked to end by a SIGTERM, or
/// ending (`endWaits`), does not wait at all. A wait given up on goes on as a watch: the moment the
/// holder lets the lock go, the handler of `setWritableHandler` is called, so that what could not
/// be written then is written at once rather than at the next write.
///
/// A file that cannot be parsed, or is larger than `defaultsMaximumFileBytes`, reads as what can be
/// recovered of it member by member (`recoverDefaultsDocument`; of a file too large, its first
/// megabyte). An empty file counts as damaged too. `setAsideDamagedFile` or else the next write keeps
/// its bytes as "<file>.unreadable-<UTC time>" (never over an earlier copy; beyond
/// `maximumDamagedCopies` the oldest copies go, save the first, which holds the file as it was first damaged)
/// and writes the recovered values with the change, so nothing readable is lost and the damaged bytes stay
/// for the user. No write makes a file larger than the limit. Each write also notes in the lock file how many
/// members the file holds, which is how many settings a file found damaged later held before, with
/// fingerprints of its first bytes: the count holds for a damaged file only when it is the file written
/// then, cut short. Without that count, or for a file changed by another hand since, the loss is not known.
///
/// Only regular files are read or written, and none is opened in a way that waits: a FIFO, socket or
/// device at the file's path (or a link to one) reads as no values and refuses writes, as a folder
/// does, until `setAsideDamagedFile` moves it aside as an unreadable file; one at the lock file's path
/// refuses writes.
///
/// Thread-safe: writes of one store take turns, and a write waiting for the file lock keeps no read
/// waiting (reads take only a short lock of their own); `setObjectAtOnce` writes only when no other
/// write of the store is under way and the file lock is free, and never waits. Stores of one file in
/// one process exclude each other through the file lock like separate processes do.
class StandardDefaults final : public Defaults {
public:
    /// `file`: the persistent domain's file (its folder is made on the first write, mode 0700);
    /// `arguments`: the argument domain.
    explicit StandardDefaults(std::filesystem::path file, DefaultsDictionary arguments = {});
    ~StandardDefaults() override;
    StandardDefaults(const StandardDefaults&) = delete;
    StandardDefaults& operator=(const StandardDefaults&) = delete;

    /// How long a write waits for a lock another process holds while that process writes nothing.
    static constexpr std::chrono::milliseconds lockPatience{2000};
    /// From now on no write of any store waits for a lock another process holds (each tries once):
    /// the program is ending, and its last writes must not hold the end up.
    static void endWaits() noexcept;
    /// Copies of damaged files kept beside the file.
    static constexpr std::size_t maximumDamagedCopies = 5;

    /// The application's defaults file: "$XDG_CONFIG_HOME/com.ostrand.VarnelZuvuz/defaults.json",
    /// with $HOME/.config when XDG_CONFIG_HOME is unset or not an absolute path, else the password
    /// database's home of the user. Empty when no home is known.
    static std::filesystem::path standardFile();

    const std::filesystem::path& file() const { return file_; }
    /// The argument domain given at construction.
    const DefaultsDictionary& argumentDomain() const { return arguments_; }
    /// The persistent domain as the file holds it now (empty when it is missing or unparsable).
    DefaultsDictionary persistentDomain() const;

    /// The value of the first domain that has the key: arguments, file, registered.
    std::optional<DefaultsValue> object(std::string_view key) const override;
    /// Writes the key into the file as described above. Returns false, leaving the file as it was,
    /// when the value cannot be written (a double that is not finite, text that is not valid UTF-8,
    /// nesting too deep) or when the file cannot be locked, written or renamed (no home, a full
    /// disk, a read-only folder). Storing a value equal to the stored one writes nothing.
    [[nodiscard]] bool setObject(std::string_view key, std::optional<DefaultsValue> value) override;
    /// As `setObject`, but refused at once where that would wait: while another write of this store
    /// is under way, or another process holds the lock (which is then watched, as a wait given up
    /// on is). The next write that may wait still does.
    [[nodiscard]] bool setObjectAtOnce(std::string_view key, std::optional<DefaultsValue> value) override;
    /// Removes the key from the file; removing a key the file lacks writes nothing. Returns false
    /// when the file could not be written. An argument or registered value of the key still reads.
    [[nodiscard]] bool removeObject(std::string_view key) override;
    void registerDefaults(const DefaultsDictionary& defaults) override;
    /// The registered defaults, overridden by the file's values, overridden by the arguments.
    DefaultsDictionary dictionaryRepresentation() const override;
    /// Why the last refused write was refused: the lock another process holds, or the failing
    /// call's errno.
    std::string lastWriteFailure() const override;
    /// Called from the watch's thread when the lock that refused a write was let go.
    void setWritableHandler(std::function<void()> handler) override;

    /// At launch: when the file is damaged, too large, empty or unreadable, keeps it as a copy (see
    /// above) and writes what could be recovered of it in its place, and says what happened;
    /// nullopt when the file is missing or reads whole (nothing done). Also removes a temporary
    /// file that a writer killed in the middle of a write left behind. A whole file is read without
    /// waiting for the lock.
    ///
    /// `patient`: whether it may wait for the lock as `setObject` does; otherwise it only tries, as
    /// `setObjectAtOnce` does (the event loop's way: a stopped holder must not hold up the start).
    /// With `deferred`, a damaged file whose lock is not had (another process holds it, or another
    /// write of this store is under way) is left as it is: nullopt, and `*deferred` is set, so that
    /// the caller asks again once the lock comes free (the writable handler says when). Without it
    /// the call takes its turn behind another write of this store, and where the lock is not had the
    /// recovery is said all the same, the file staying in place (`copy` empty).
    std::optional<DefaultsRecovery> setAsideDamagedFile(bool patient = true, bool* deferred = nullptr);

private:
    // What identifies one state of the file: a rename gives it a new inode; an edit in place
    // changes its size or times.
    struct FileStamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};

        bool operator==(const FileStamp& other) const;
    };

    // The file read afresh: its values, or those recovered and how it was damaged.
    struct Fresh {
        DefaultsDictionary values;
        std::optional<DefaultsRecoveredDocument> damage;
    };

    // `patient`: whether it may wait for another write and for the file lock.
    bool write(std::string_view key, const std::optional<DefaultsValue>& value, bool patient);
    // The write itself, under the file lock taken through `lockDescriptor`. Caller holds `writing_`.
    bool writeLocked(std::string_view key, const std::optional<DefaultsValue>& value, int lockDescriptor);
    // Takes the file lock as described above (without waiting unless `patient`), through
    // `descriptor` or through the open file of a wait still going on; returns the descriptor it was
    // taken through, or -1 and says why in `failure_` (and sets `*held` when another process holds
    // the lock). Caller holds `writing_` and calls `unlock` with the result.
    int lock(int descriptor, bool patient, bool* held = nullptr);
    void unlock(int descriptor);
    // The file as it is now, or nullopt when it exists but cannot be read (errno says why). Caller
    // holds the lock.
    std::optional<Fresh> readUnderLock() const;
    // Writes `values` as the file (setting the old one aside first when `setAside`, the copy's
    // path then in `copy`), notes its member count in the lock file and caches them. Caller holds
    // `writing_` and the file lock on `lockDescriptor`; on failure says why in `failure_`.
    bool commit(DefaultsDictionary values, bool setAside, int lockDescriptor,
                std::filesystem::path* copy = nullptr);
    // Says why a write failed: `what` and the errno's name.
    void fail(std::string_view what, int errorNumber);
    void setFailure(std::string failure);
    // The persistent domain, from the cache while the file is unchanged. Caller holds `mutex_`.
    const DefaultsDictionary& currentValues() const;

    std::filesystem::path file_;
    DefaultsDictionary arguments_;

    // Held by a write from its start to its end, its wait for the file lock included; guards the
    // members of writes below.
    std::mutex writing_;
    // A wait for the lock ran out: later writes try once without waiting until one gets it, or
    // until the holder shows progress (the file and lock file read otherwise than
    // `givenUpActivity_`, as they were then).
    bool lockGivenUp_ = false;
    // The last wait for the file lock, which may go on as a watch; it is kept (with its open file)
    // from one write to the next, and `held_` keeps it for the write that holds the lock.
    std::shared_ptr<DefaultsLockWait> waiting_;
    std::shared_ptr<DefaultsLockWait> held_;
    std::array<long long, 6> givenUpActivity_{};
    const std::shared_ptr<DefaultsWritableHandler> writable_;

    // Held only for an instant: guards the values read, the registered ones and the failure.
    mutable std::mutex mutex_;
    DefaultsDictionary registered_;
    std::string failure_;
    // The file as last parsed; `stamp_` nullopt means it was missing (or nothing was read yet when
    // `cacheValid_` is false).
    mutable bool cacheValid_ = false;
    mutable std::optional<FileStamp> stamp_;
    mutable DefaultsDictionary cache_;
};

}  // namespace varnel
