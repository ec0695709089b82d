/*
 * Builds, once per process, a table of the statistics framework's entry points and key objects by
 * opening the library at run time and resolving each symbol by name. shared() calls
 * loadIfSupported() with the kernel release's leading number, and that gate decides whether load()
 * runs at all. load() walks two symbol tables in order, writing each result through a
 * pointer-to-member so one loop serves every field. Any missing piece yields nullopt rather than a
 * partly filled table.
 */
#include "Core/Network/NetworkStatisticsLibrary.h"

#include <dlfcn.h>
#include <sys/utsname.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

namespace varnel {

namespace {

using Library = NetworkStatisticsLibrary;

// Pairs an exported symbol name with the table field it fills, so load() can assign through
// `table.*entry.field` without naming each field.
struct EntryPoint {
    const char* symbol;
    Library::Function Library::*field;
};

struct KeySymbol {
    const char* symbol;
    Library::Key Library::*field;
};

// Looked up in this order; the first one missing ends the load.
constexpr std::array<EntryPoint, 9> entryPoints{{
    {"NStatManagerCreate", &Library::create},
    {"NStatManagerDestroy", &Library::destroy},
    {"NStatManagerAddAllTCP", &Library::addAllTCP},
    {"NStatManagerAddAllUDP", &Library::addAllUDP},
    {"NStatManagerQueryAllSources", &Library::queryAll},
    {"NStatSourceSetCountsBlock", &Library::setCountsBlock},
    {"NStatSourceSetDescriptionBlock", &Library::setDescriptionBlock},
    {"NStatSourceSetRemovedBlock", &Library::setRemovedBlock},
    {"NStatSourceQueryDescription", &Library::queryDescription},
}};

// Resolved only after every entry point was found; each symbol's storage holds the key pointer
// itself, which load() reads out.
constexpr std::array<KeySymbol, 8> keySymbols{{
    {"kNStatSrcKeyPID", &Library::keyPID},
    {"kNStatSrcKeyEPID", &Library::keyEffectivePID},
    {"kNStatSrcKeyProcessName", &Library::keyProcessName},
    {"kNStatSrcKeyRxBytes", &Library::keyReceived},
    {"kNStatSrcKeyTxBytes", &Library::keySent},
    {"kNStatSrcKeyInterface", &Library::keyInterface},
    {"kNStatSrcKeyLocal", &Library::keyLocal},
    {"kNStatSrcKeyRemote", &Library::keyRemote},
}};

}  // namespace

const std::optional<NetworkStatisticsLibrary>& NetworkStatisticsLibrary::shared() {
    // A function-local static is initialised once, under the runtime's own once-only guard.
    static const std::optional<NetworkStatisticsLibrary> table =
        loadIfSupported(operatingSystemMajorVersion(), std::string(frameworkPath));
    return table;
}

std::optional<NetworkStatisticsLibrary> NetworkStatisticsLibrary::loadIfSupported(
    std::optional<int> majorVersion, const std::string& path) {
    // An unreadable release is treated like an unsupported one, so the library is never opened in
    // either case.
    if (!majorVersion ||
        std::ranges::find(supportedMajorVersions, *majorVersion) == supportedMajorVersions.end())
        return std::nullopt;
    return load(path);
}

std::optional<NetworkStatisticsLibrary> NetworkStatisticsLibrary::load(const std::string& path) {
    // Never closed, also when the table turns out incomplete.
    void* const handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) return std::nullopt;
    NetworkStatisticsLibrary table;
    for (const EntryPoint& entry : entryPoints) {
        void* const address = ::dlsym(handle, entry.symbol);
        if (address == nullptr) return std::nullopt;
        table.*entry.field = reinterpret_cast<Function>(address);
    }
    for (const KeySymbol& key : keySymbols) {
        const void* const address = ::dlsym(handle, key.symbol);
        if (address == nullptr) return std::nullopt;
        // The symbol holds a pointer to the key's string object, which must exist.
        const Key value = *static_cast<const Key*>(address);
        if (value == nullptr) return std::nullopt;
        table.*key.field = value;
    }
    return table;
}

std::optional<int> NetworkStatisticsLibrary::operatingSystemMajorVersion() {
    utsname system{};
    if (::uname(&system) != 0) return std::nullopt;
    // utsname's release is a fixed array; strnlen bounds the scan by its size in case the text
    // fills it without a terminator.
    const char* const end = system.release + ::strnlen(system.release, sizeof system.release);
    int major = 0;
    // from_chars stops at the first non-digit, so a release of "23.1.0" yields 23, while one that
    // starts with a letter is rejected.
    const auto [last, error] = std::from_chars(system.release, end, major);
    if (error != std::errc{} || last == system.release) return std::nullopt;
    return major;
}

}  // namespace varnel
