#pragma once

#include <dirent.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Core/Readers/ProcessSource.h"
#include "Platform/Linux/KeptOpenFile.h"

namespace varnel {

/// Raises this process's soft open-file limit towards its hard limit, so the process reader can keep
/// the files of a few thousand processes open. Call once at startup, before the reader is built.
void raiseOpenFileLimit() noexcept;

/// The processes of a Linux system under a root folder ("/" for the real system):
/// - the list from the numeric entries of <root>/proc (kept open, read again from its start);
/// - per process, from <root>/proc/<pid>/: stat (utime + stime, starttime), statm (footprint =
///   resident − shared pages) and, while storage counters are read, io (read_bytes,
///   write_bytes). Linux keeps no per-process
///   energy counter, so energy is 0. The io file may be read only by the process's owner (with
///   ptrace access): another user's process is read with its storage counters unknown
///   (`diskKnown` false); only a process whose stat or statm cannot be read is `denied`;
/// - the short name from comm (at most 15 bytes), the executable path from the exe link, else
///   from the first argument of cmdline.
///
/// A listing of <root>/proc costs the kernel a directory-cache lookup per process, about a quarter
/// of reading every process's stat and statm. It is skipped when no task was created since the
/// previous one: the last process id the kernel handed out (the fifth field of <root>/proc/loadavg)
/// is unchanged. Processes that ended since are found as their files fail to read, and drop out of
/// the next list. This holds only when <root>/proc shows this process's own process-id namespace
/// (its "self" link names this process), whose ids loadavg reports; otherwise every call lists.
/// An id counter that went round all the way to the same value within one interval (some four
/// million tasks) would hide new processes until the next task is created.
///
/// The three files of a process stay open between reads and are read with pread while the
/// number of files kept stays within `maximumKeptFiles`; beyond that they are opened and closed at
/// each read. A kept file of a process that ended fails to read, so a process that took over its
/// id is opened afresh; the files of processes no longer listed are closed at each listing.
class LinuxProcessSource final : public ProcessSource {
public:
    /// Clock ticks per second and page size of the running system, and a number of kept files
    /// that stays well inside the process's limit of open files.
    explicit LinuxProcessSource(std::string root = "/");
    LinuxProcessSource(std::string root, long ticksPerSecond, long pageSize, std::size_t maximumKeptFiles);
    ~LinuxProcessSource() override;
    LinuxProcessSource(const LinuxProcessSource&) = delete;
    LinuxProcessSource& operator=(const LinuxProcessSource&) = delete;

    bool listProcesses(std::vector<std::int32_t>& pids) override;
    /// Without storage, io is neither opened for new processes nor read for kept ones (those
    /// already open stay open for when it is wanted again).
    void setReadsStorage(bool reads) override { readsStorage_ = reads; }
    ProcessReadResult readProcess(std::int32_t pid, ProcessKey& key, ProcessReading& reading) override;
    double secondsPerTick() override;
    std::optional<std::string_view> readShortName(std::int32_t pid) override;
    /// comm holds at most 15 bytes.
    std::size_t shortNameCutLength() override { return 15; }
    /// The exe link, without the " (deleted)" the kernel adds when the file was removed; when the
    /// link cannot be read (a kernel thread, a process that changed its owner), argv[0] of cmdline.
    std::optional<std::string_view> readExecutablePath(std::int32_t pid) override;

    /// Full listings of <root>/proc made so far.
    std::size_t listingCount() const noexcept { return listingCount_; }

    /// Descriptors now kept open for processes.
    std::size_t keptFileCount() const noexcept { return kept_.size() * filesPerProcess; }

private:
    static constexpr std::size_t filesPerProcess = 3;
    /// The open files of one process, in the order stat, statm, io.
    struct KeptProcess {
        std::int32_t pid = 0;
        std::array<int, filesPerProcess> fds{-1, -1, -1};
        /// io could not be opened (another user's process): not tried again while kept.
        bool ioClosed = false;
    };
    enum class FileRead { ok, gone, failed };

    bool openListing();
    /// The last process id handed out in this process's namespace; nullopt when unknown or when
    /// <root>/proc shows another namespace.
    std::optional<std::int32_t> lastCreatedID();
    std::vector<KeptProcess>::iterator findKept(std::int32_t pid);
    void closeKept(KeptProcess& process) noexcept;
    FileRead readKept(KeptProcess& process, ProcessKey& key, ProcessReading& reading);
    ProcessReadResult readFresh(std::int32_t pid, ProcessKey& key, ProcessReading& reading);
    /// Reads the process's io into `text`, opening it first when it was not opened yet; false when
    /// it cannot be opened or read (a failure other than the process's end closes it for good).
    bool readIO(KeptProcess& process, std::string_view& text);
    /// Fills `key` and `reading` from stat and statm and, when `ioRead`, io; false when stat or
    /// statm does not parse.
    bool parse(const std::array<std::string_view, filesPerProcess>& texts, bool ioRead, ProcessKey& key,
               ProcessReading& reading) const;
    /// argv[0] from cmdline, in `pathBuffer_`; nullopt when empty, unreadable or cut.
    std::optional<std::string_view> readFirstArgument(std::int32_t pid);
    /// Reads the file `fd` whole from offset 0 into buffer `index`.
    FileRead readFile(int fd, std::size_t index, std::string_view& text);

    std::string root_;
    double secondsPerTick_;
    std::uint64_t pageSize_;
    std::size_t maximumKeptFiles_;
    DIR* listing_ = nullptr;
    /// Processes whose files are kept open, ascending by id.
    std::vector<KeptProcess> kept_;
    bool readsStorage_ = true;
    /// <root>/proc/loadavg, once <root>/proc showed this process's namespace.
    std::optional<KeptOpenFile> loadAverage_;
    bool checkedNamespace_ = false;
    /// The ids of the last full listing, less those found ended since, and the last id handed out
    /// when it was made.
    std::vector<std::int32_t> listed_;
    std::optional<std::int32_t> listedAfterID_;
    std::vector<std::int32_t> ended_;
    std::size_t listingCount_ = 0;
    std::array<std::array<char, 4096>, filesPerProcess> buffers_{};
    std::array<char, 4097> pathBuffer_{};
};

}  // namespace varnel
