// The tar reader on arbitrary bytes: it must read an archive or refuse it, never crash or read out
// of bounds; each member it hands over has a relative name of plain components, an allowed mode,
// and exactly as many bytes as its header said. Seed it with gzip'd ustar archives (tar
// --format=ustar -czf).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Updates/Updater/TarReader.h"

namespace {

using namespace varnel;

struct CheckingSink : TarSink {
    std::uint64_t expected = 0;
    std::uint64_t received = 0;
    std::expected<void, std::string> begin(const TarEntry& entry) override {
        const std::string_view path = entry.path;
        if (path.empty() || path.front() == '/' || path.back() == '/') __builtin_trap();
        if (path == ".." || path.starts_with("../") || path.ends_with("/..") ||
            path.find("/../") != path.npos)
            __builtin_trap();
        if (path.find("//") != path.npos) __builtin_trap();
        const bool folder = entry.kind == TarEntry::Kind::folder;
        if (folder ? entry.mode != 0755 || entry.size != 0 : entry.mode != 0755 && entry.mode != 0644)
            __builtin_trap();
        expected = entry.size;
        received = 0;
        return {};
    }
    std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override {
        received += bytes.size();
        return {};
    }
    std::expected<void, std::string> end() override {
        if (received != expected) __builtin_trap();
        return {};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckingSink sink;
    (void)readGzipTar(std::span<const std::uint8_t>(data, size), sink, TarLimits{64, 1 << 20, 4 << 20});
    return 0;
}
