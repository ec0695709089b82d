#pragma once

// A child process for tests, talking over pipes: the peers and scripts the tests start.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace varnel::testing {

/// A child process with its standard input and output on pipes, read a line at a time (waiting) or
/// as the lines that have arrived (never waiting); its input closed, the process
/// ended (SIGTERM) and reaped on destruction. `isRunning()` is false when it could not be started.
class PipedChild {
public:
    explicit PipedChild(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            for (std::string& setting : environment)
                ::putenv(setting.data());
            std::vector<char*> argv;
            for (std::string& argument : arguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }

    ~PipedChild() {
        if (input_ >= 0) ::close(input_);
        if (output_ >= 0) ::close(output_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;

    bool isRunning() const { return pid_ > 0; }

    /// Writes `line` and a line feed to its standard input.
    void send(const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] const auto written = ::write(input_, text.data(), text.size());
    }

    /// The next line of its standard output, without the line feed (blocking); empty at its end.
    std::string readLine() {
        std::string line;
        char c;
        while (::read(output_, &c, 1) == 1 && c != '\n')
            line.push_back(c);
        return line;
    }

    /// The complete lines of its standard output that have arrived, without their line feeds, taken
    /// out; never waits. A line still arriving stays for the next call.
    std::vector<std::string> takeLines() {
        pollfd ready{.fd = output_, .events = POLLIN, .revents = 0};
        char buffer[4096];
        while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN)) {
            const ssize_t count = ::read(output_, buffer, sizeof buffer);
            if (count <= 0) break;
            pending_.append(buffer, static_cast<std::size_t>(count));
        }
        std::vector<std::string> lines;
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            lines.push_back(pending_.substr(0, end));
            pending_.erase(0, end + 1);
        }
        return lines;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
};

}  // namespace varnel::testing
