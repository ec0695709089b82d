#pragma once

#include <QDBusConnection>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "Foundation/Diagnostics.h"

class QSocketNotifier;

namespace varnel {

/// Keeps the program to one run per user session. The first run owns the name
/// `com.ostrand.VarnelZuvuz` on the session bus (where there is none: an exclusive lock on a file in
/// `$XDG_RUNTIME_DIR`, with a socket beside it) and answers a later run's request by calling
/// `onOpenSettings`; a later run asks the first one and should end. With neither a bus nor a runtime
/// folder nothing is guarded. Main thread, with an event loop running for the requests.
class SingleInstance {
public:
    /// What `claim` found.
    enum class Outcome : std::uint8_t {
        /// This run is the one: it owns the name or the lock and answers requests.
        first,
        /// Another run owns them and was asked to open its settings window.
        handedOver,
        /// Another run owns them but did not answer (a line was written).
        noAnswer,
        /// Neither a session bus nor a runtime folder: every run goes on unguarded.
        unguarded,
    };

    /// The name on the session bus, the object path and the interface of the request.
    static constexpr std::string_view busName = "com.ostrand.VarnelZuvuz";
    static constexpr std::string_view objectPath = "/com/ostrand/VarnelZuvuz";
    static constexpr std::string_view method = "OpenSettings";
    /// The lock file's and the socket's names in the runtime folder.
    static constexpr std::string_view lockName = "com.ostrand.VarnelZuvuz.lock";
    static constexpr std::string_view socketName = "com.ostrand.VarnelZuvuz.socket";

    /// `bus`: the session bus, or none (not connected); `runtimeFolder`: `$XDG_RUNTIME_DIR`, or none.
    SingleInstance(std::optional<QDBusConnection> bus, std::optional<std::filesystem::path> runtimeFolder,
                   Diagnostics diagnostics);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    /// Takes the name (or the lock), or asks the run that has it to open its settings window,
    /// waiting at most `answerWithin` for its answer. One line on the diagnostics for every outcome
    /// but `first`.
    Outcome claim(std::chrono::milliseconds answerWithin = std::chrono::seconds(10));

    /// The session bus and the runtime folder of this process's environment.
    static std::optional<QDBusConnection> sessionBus();
    static std::optional<std::filesystem::path> runtimeFolder();

    /// Called on the main thread for each request of a later run, once this run is `first`.
    std::function<void()> onOpenSettings;

private:
    class BusObject;
    Outcome claimOnBus(std::chrono::milliseconds answerWithin);
    Outcome claimWithLock(std::chrono::milliseconds answerWithin);
    bool listen();
    void acceptRequests();
    void requested();

    std::optional<QDBusConnection> bus_;
    std::optional<std::filesystem::path> runtimeFolder_;
    Diagnostics diagnostics_;
    std::unique_ptr<BusObject> busObject_;
    bool ownsName_ = false;
    int lockFD_ = -1;
    int listenFD_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace varnel
