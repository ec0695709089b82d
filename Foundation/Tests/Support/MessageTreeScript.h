#pragma once

// The independent reader and writer of message trees (message_trees.py beside this header), run
// with Debian's /usr/bin/python3, and the golden frames of the including test's Tests/Fixtures.
// Header-only, so that the tests of every area whose messages travel as trees share it. The
// including source gets VARNEL_FIXTURES (it names Tests/Support/); the script is found from there,
// since every area's Tests/Fixtures lies two folders below the project's root.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::test {

inline constexpr const char* independentPython = "/usr/bin/python3";

inline bool independentPythonAvailable() { return ::access(independentPython, X_OK) == 0; }

inline std::string messageTreeScript() {
    return std::string(VARNEL_FIXTURES) + "/../../../Foundation/Tests/Support/message_trees.py";
}

/// All that `command` writes on standard output, or nullopt when it cannot run or fails.
inline std::optional<std::string> commandOutput(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string output;
    char chunk[4096];
    std::size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, count);
    if (::pclose(pipe) != 0) return std::nullopt;
    return output;
}

/// The frame the independent writer makes of its example `name`.
inline std::optional<std::vector<std::uint8_t>> independentFrame(std::string_view name) {
    auto output = commandOutput(std::string(independentPython) + " '" + messageTreeScript() + "' frame " +
                                std::string(name));
    if (!output) return std::nullopt;
    return std::vector<std::uint8_t>(output->begin(), output->end());
}

/// The independent reader's line for each frame of `stream`.
inline std::optional<std::vector<std::string>> independentReading(const std::vector<std::uint8_t>& stream) {
    char path[] = "/tmp/varnel-frames-XXXXXX";
    const int file = ::mkstemp(path);
    if (file < 0) return std::nullopt;
    const bool written = ::write(file, stream.data(), stream.size()) == static_cast<ssize_t>(stream.size());
    ::close(file);
    std::optional<std::string> output;
    if (written)
        output =
            commandOutput(std::string(independentPython) + " '" + messageTreeScript() + "' read " + path);
    ::unlink(path);
    if (!output) return std::nullopt;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output->size()) {
        const std::size_t end = output->find('\n', start);
        lines.push_back(output->substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

/// The bytes of the fixture `name` under VARNEL_FIXTURES; fails the test when it cannot be read.
inline std::vector<std::uint8_t> goldenFrame(std::string_view name) {
    const std::string path = std::string(VARNEL_FIXTURES) + "/" + std::string(name);
    std::vector<std::uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return bytes;
    }
    std::uint8_t chunk[4096];
    std::size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + count);
    std::fclose(file);
    return bytes;
}

}  // namespace varnel::test
