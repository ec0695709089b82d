// A private bus for the D-Bus tests, and the fakes on it as child processes.
#pragma once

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
#include "Foundation/Tests/Support/PipedChild.h"

namespace varnel::testing {

using namespace std::chrono_literals;

// hasPythonDBus checks this exact interpreter, and the fakes are started with it.
inline constexpr const char* python = "/usr/bin/python3";

/// Runs the Qt event loop and collects the fake's lines until `done` or `timeout`.
template <class Done>
bool pumpUntil(PipedChild* fake, std::vector<std::string>& lines, Done done,
               std::chrono::milliseconds timeout = 10s) {
    // Each round handles Qt events for up to 20 ms, drains the fake's lines and sleeps 2 ms. done
    // is checked first, so an already-true condition returns at once. The function returns false
    // only after the deadline has passed.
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

// Matches a whole line exactly, not a substring.
inline bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct PrivateBus {
    std::unique_ptr<PipedChild> daemon;
    std::string address;
    PrivateBus() {
        testing::ensureApplication();
        // Without dbus-daemon, or when it prints nothing within 10 s, address stays empty; the
        // tests check this and skip.
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0) return;
        daemon = std::make_unique<PipedChild>(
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
    // The interpreter must be able to import both dbus and gi.
    return ::access(python, X_OK) == 0 &&
           std::system("/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null") == 0;
}

}  // namespace varnel::testing
