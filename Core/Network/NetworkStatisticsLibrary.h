#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

/// The entry points and report keys of the operating system's per-flow network statistics
/// framework, loaded at run time by path and symbol name. The table exists only whole: absent when
/// the framework, any entry point or any key is missing, or when the operating system's major
/// version is not one the table was checked against.
///
/// This build has no monitor over the framework's statistics manager; the per-process traffic
/// reader reads its traffic from a source it is given instead, and without one it finds this
/// table absent and reports the traffic unavailable.
struct NetworkStatisticsLibrary {
    /// An entry point; called only through its real type.
    using Function = void (*)();
    /// A framework string object stored at an exported symbol, used as a report dictionary key.
    using Key = const void*;

    Function create = nullptr;
    Function destroy = nullptr;
    Function addAllTCP = nullptr;
    Function addAllUDP = nullptr;
    Function queryAll = nullptr;
    Function setCountsBlock = nullptr;
    Function setDescriptionBlock = nullptr;
    Function setRemovedBlock = nullptr;
    Function queryDescription = nullptr;
    Key keyPID = nullptr;
    Key keyEffectivePID = nullptr;
    Key keyProcessName = nullptr;
    Key keyReceived = nullptr;
    Key keySent = nullptr;
    Key keyInterface = nullptr;
    Key keyLocal = nullptr;
    Key keyRemote = nullptr;

    /// The operating-system major versions whose framework has these entry points and keys.
    static constexpr std::array<int, 1> supportedMajorVersions{27};
    static constexpr std::string_view frameworkPath =
        "/System/Library/PrivateFrameworks/NetworkStatistics.framework/NetworkStatistics";

    /// The table for this process, decided once on first use (safe from any thread) and never
    /// retried: loadIfSupported() with this system's major version and frameworkPath.
    static const std::optional<NetworkStatisticsLibrary>& shared();

    /// load(path) when `majorVersion` is one of supportedMajorVersions; otherwise nothing, without
    /// opening anything.
    static std::optional<NetworkStatisticsLibrary> loadIfSupported(std::optional<int> majorVersion,
                                                                   const std::string& path);

    /// The table from the library at `path` (opened lazily bound, its symbols kept local), or
    /// nothing when it cannot be opened or lacks an entry point, a key symbol or a key's value. The
    /// library is never closed, so the keys, which belong to it, stay valid for the process's life.
    static std::optional<NetworkStatisticsLibrary> load(const std::string& path);

    /// The leading number of the running kernel's release (uname), or nothing when unreadable.
    static std::optional<int> operatingSystemMajorVersion();
};

}  // namespace varnel
