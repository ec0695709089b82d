#include "Platform/Service/TrustedFile.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace varnel {
namespace {

std::string ownerAndModeReason(const std::string& path, const struct stat& status, bool folder) {
    if (status.st_uid != 0) return path + " is not owned by root";
    if (!folder && (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return path + " is writable by its group or by others";
    if (folder && (status.st_mode & S_IWOTH) != 0 && (status.st_mode & S_ISVTX) == 0)
        return path + " is writable by others";
    return {};
}

}  // namespace

std::string untrustedFileReason(std::string_view path) {
    const std::string given(path);
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(given.c_str(), nullptr), &std::free);
    if (!resolved) return given + " cannot be resolved";
    std::string current = resolved.get();
    struct stat status {};
    if (stat(current.c_str(), &status) != 0) return current + " cannot be read";
    if (!S_ISREG(status.st_mode)) return current + " is not a regular file";
    if (auto reason = ownerAndModeReason(current, status, false); !reason.empty()) return reason;
    while (current != "/") {
        const auto slash = current.find_last_of('/');
        current = slash == 0 ? std::string("/") : current.substr(0, slash);
        if (stat(current.c_str(), &status) != 0) return current + " cannot be read";
        if (auto reason = ownerAndModeReason(current, status, true); !reason.empty()) return reason;
    }
    return {};
}

}  // namespace varnel
