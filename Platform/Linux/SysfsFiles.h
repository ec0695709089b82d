#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

/// The small attribute files of a device, each opened once and then read with pread and written
/// with pwrite at offset 0: the seam between the hwmon fan back end and sysfs, so that tests can
/// stage the errors a driver answers. Failures are the errno of the call. One thread at a time.
class SysfsFiles {
public:
    virtual ~SysfsFiles() = default;

    /// The handle of `path` for later reads and writes; the file is opened at its first use.
    virtual std::size_t add(std::string path) = 0;
    /// The file's text (at most 63 bytes), or the errno.
    virtual std::expected<std::string, int> read(std::size_t file) = 0;
    /// Writes `text` at offset 0 in one call; the errno when it fails or writes less.
    virtual std::expected<void, int> write(std::size_t file, std::string_view text) = 0;
    /// The path of a handle.
    virtual const std::string& path(std::size_t file) const = 0;
};

/// The files themselves: kept-open descriptors, opened read-write where the file allows it and
/// read-only otherwise; a file whose open failed is tried again at its next use.
class KernelSysfsFiles final : public SysfsFiles {
public:
    KernelSysfsFiles() = default;
    ~KernelSysfsFiles() override;
    KernelSysfsFiles(const KernelSysfsFiles&) = delete;
    KernelSysfsFiles& operator=(const KernelSysfsFiles&) = delete;

    std::size_t add(std::string path) override;
    std::expected<std::string, int> read(std::size_t file) override;
    std::expected<void, int> write(std::size_t file, std::string_view text) override;
    const std::string& path(std::size_t file) const override { return files_[file].path; }

private:
    struct File {
        std::string path;
        int fd = -1;
    };
    /// The open descriptor of `file`, or the errno of the open.
    std::expected<int, int> descriptor(std::size_t file);

    std::vector<File> files_;
};

}  // namespace varnel
