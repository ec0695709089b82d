#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace varnel {

/// Runs `body` in a child process that has a mount namespace of its own (every mount private);
/// the child's answer is what `body` returns: the text of its first failed check, or empty. None,
/// with the reason in `why`, where the process may not make one (not root, no namespaces) or
/// where `body` answers "skip: <reason>".
inline std::optional<std::string> inMountNamespace(const std::function<std::string()>& body,
                                                   std::string& why) {
    if (::geteuid() != 0) {
        why = "mount namespaces need root";
        return std::nullopt;
    }
    int channel[2];
    if (::pipe(channel) != 0) {
        why = "no pipe";
        return std::nullopt;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string answer;
        if (::unshare(CLONE_NEWNS) != 0) {
            answer = "skip: unshare(CLONE_NEWNS) failed";
        } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            answer = "skip: cannot make the mounts private";
        } else {
            answer = body();
        }
        [[maybe_unused]] const ssize_t n = ::write(channel[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string answer;
    std::array<char, 1024> buffer{};
    ssize_t n = 0;
    while ((n = ::read(channel[0], buffer.data(), buffer.size())) > 0)
        answer.append(buffer.data(), static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (answer.starts_with("skip: ")) {
        why = answer.substr(6);
        return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child ended abnormally";
    return answer;
}

}  // namespace varnel
