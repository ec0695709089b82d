#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <thread>

typedef struct sd_bus sd_bus;

namespace varnel::test {

/// A private system bus (dbus-daemon on a socket in `folder`) with a stand-in for logind on it:
/// seat0's active session "1" of class "user", state "active", owned by `uid`. Point a process at
/// it with DBUS_SYSTEM_BUS_ADDRESS = `address()`.
class FakeLogind {
public:
    FakeLogind(const std::filesystem::path& folder, uid_t uid);
    ~FakeLogind();
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    const std::string& address() const noexcept { return address_; }
    /// Whether the bus runs and logind's name is taken.
    bool ready() const noexcept { return ready_; }

private:
    std::string address_;
    pid_t daemon_ = -1;
    sd_bus* bus_ = nullptr;
    int stop_ = -1;
    bool ready_ = false;
    std::thread thread_;
};

}  // namespace varnel::test
