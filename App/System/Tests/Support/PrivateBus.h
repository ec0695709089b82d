// A private bus for the D-Bus tests, and the fakes on it as child processes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "App/TestSupport/QtTestApplication.h"

namespace varnel::testing {

using namespace std::chrono_literals;

inline constexpr const char* python = "/usr/bin/python3";

/// A child process with its standard input and output on pipes; killed and reaped on destruction.
class Child {
public:
    Child(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            for (const std::string& setting : environment)
                ::putenv(const_cast<char*>(setting.c_str()));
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
        ::fcntl(output_, F_SETFL, O_NONBLOCK);
    }
    ~Child() {
        if (input_ >= 0) ::close(input_);
        if (output_ >= 0) ::close(output_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool isRunning() const { return pid_ > 0; }
    void send(const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] const auto written = ::write(input_, text.data(), text.size());
    }
    /// Complete lines received so far (without their line feeds), taken out.
    std::vector<std::string> takeLines() {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(output_, buffer, sizeof buffer)) > 0)
            pending_.append(buffer, static_cast<std::size_t>(n));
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

/// Runs the Qt event loop and collects the fake's lines until `done` or `timeout`.
template <class Done>
bool pumpUntil(Child* fake, std::vector<std::string>& lines, Done done,
               std::chrono::milliseconds timeout = 10s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (fake)
            for (std::string& line : fake->takeLines())
                lines.push_back(std::move(line));
        ::usleep(2000);
    }
    return true;
}

inline bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct PrivateBus {
    std::unique_ptr<Child> daemon;
    std::string address;
    PrivateBus() {
        testing::ensureApplication();
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0) return;
        daemon = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"});
        std::vector<std::string> lines;
        pumpUntil(
            daemon.get(), lines, [&] { return !lines.empty(); }, 10s);
        if (!lines.empty()) address = lines.front();
    }
    QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(QString::fromStdString(address), name);
    }
};

inline bool hasPythonDBus() {
    return ::access(python, X_OK) == 0 &&
           std::system("/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null") == 0;
}

}  // namespace varnel::testing
