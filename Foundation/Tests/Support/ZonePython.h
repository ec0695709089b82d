#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnel::testing {

/// What zone_offsets.py (beside this header) printed, run by Debian's /usr/bin/python3 with its
/// zoneinfo; nothing when the interpreter is missing, with the reason in `why`. A failure of the
/// script itself fails the test and gives an empty output. The arguments must be shell-safe words.
inline std::optional<std::string> runZonePython(const std::vector<std::string>& arguments, std::string& why) {
    if (::access("/usr/bin/python3", X_OK) != 0) {
        why = "/usr/bin/python3 is missing";
        return std::nullopt;
    }
    const auto script = std::filesystem::path(VARNEL_FIXTURES).parent_path() / "Support" / "zone_offsets.py";
    std::string command = "/usr/bin/python3 '" + script.string() + "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        why = "cannot run /usr/bin/python3";
        return std::nullopt;
    }
    std::string output;
    std::array<char, 65536> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    const int status = pclose(pipe);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0) {
        ADD_FAILURE() << "zone_offsets.py failed with status " << code;
        return std::string();
    }
    return output;
}

}  // namespace varnel::testing
