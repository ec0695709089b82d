#pragma once

// A private message bus standing in for the system bus, and the fake NetworkManager on it
// (fake_network_manager.py beside this file), for the tests of the D-Bus readers.

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include "Weather/Service/Tests/Support/WeatherPeer.h"

namespace varnel::testing {

/// A `dbus-daemon` of the test's own, ended with the object.
class PrivateSystemBus {
public:
    /// Whether the daemon and Debian's Python with python3-dbus and python3-gi are installed.
    static bool isAvailable() {
        return ::access("/usr/bin/python3", X_OK) == 0 && ::access("/usr/bin/dbus-daemon", X_OK) == 0 &&
               std::system("/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null") == 0;
    }

    PrivateSystemBus()
        : daemon_(
              std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}),
          address_(daemon_.readLine()) {}

    /// The bus's address; empty when the daemon did not start.
    const std::string& address() const { return address_; }

    /// The fake manager (the script at `script`) with `arguments` (Metered, State, "silent"), once
    /// it owns its name on this bus.
    std::unique_ptr<PipedChild> startManager(const std::string& script,
                                             const std::vector<std::string>& arguments) {
        std::vector<std::string> command{"/usr/bin/python3", script};
        command.insert(command.end(), arguments.begin(), arguments.end());
        auto fake = std::make_unique<PipedChild>(
            command, std::vector<std::string>{"DBUS_SYSTEM_BUS_ADDRESS=" + address_});
        if (fake->readLine() != "ready") return nullptr;
        return fake;
    }

private:
    PipedChild daemon_;
    std::string address_;
};

}  // namespace varnel::testing
