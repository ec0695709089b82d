#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnel::testing {

/// What dns_messages.py (beside this header) printed, run by Debian's /usr/bin/python3 with its
/// dnspython; nothing when the interpreter or dnspython is missing, with the reason in `why`. A
/// failure of the script itself fails the test and gives an empty output.
/// The arguments must be shell-safe words (letters, digits, "_", "-", ".", ":").
inline std::optional<std::string> runDNSPython(const std::vector<std::string>& arguments, std::string& why) {
    const auto script = std::filesystem::path(VARNEL_FIXTURES).parent_path() / "Support" / "dns_messages.py";
    std::string command = "/usr/bin/python3 '" + script.string() + "'";
    for (const std::string& argument : arguments)
        command += " " + argument;
    command += " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        why = "cannot run /usr/bin/python3";
        return std::nullopt;
    }
    std::string output;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    const int status = pclose(pipe);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 127 || code == 3) {
        why = code == 127 ? "/usr/bin/python3 is missing" : "python3-dnspython is missing";
        return std::nullopt;
    }
    if (code != 0) {
        ADD_FAILURE() << "dns_messages.py failed with status " << code << ":\n" << output;
        return std::string();
    }
    return output;
}

}  // namespace varnel::testing
