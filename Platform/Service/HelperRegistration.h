#pragma once

#include <coroutine>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace varnel {

/// Where a helper's registration stands, as both helpers' controllers read it: `requiresApproval`
/// waits for an answer, `denied` was refused; `unknown` is what the system reported beyond these
/// (fan control reads it as notRegistered, the energy controller ignores it).
enum class HelperServiceStatus : std::uint8_t {
    notRegistered = 0,
    enabled = 1,
    requiresApproval = 2,
    notFound = 3,
    unknown = 4,
    denied = 5
};

/// The error codes of a refused registration the controllers tell apart; any other code only
/// means that it failed.
namespace HelperRegistrationError {
/// The system that starts the helpers could not be reached, or answered nothing we read.
inline constexpr std::int64_t unreachable = 1;
/// The units, or the executable they name, are not files root alone can change.
inline constexpr std::int64_t invalidSignature = 3;
/// An administrator refused, or the request for one was dismissed.
inline constexpr std::int64_t deniedByUser = 11;
}  // namespace HelperRegistrationError

/// The registration of the privileged helpers with what starts them (systemd, or the supervisor
/// where systemd is not running), one object for both helpers, each named by its service name.
/// The application never writes unit files: the package ships them. Main thread only.
class HelperRegistration {
public:
    using Outcome = std::expected<void, std::int64_t>;

    virtual ~HelperRegistration() = default;

    virtual HelperServiceStatus status(const std::string& service) = 0;
    /// Registers the helper: the system may ask an administrator.
    virtual Outcome registerService(const std::string& service) = 0;
    virtual Outcome unregister(const std::string& service) = 0;
    /// Unregisters the helper; `done` runs on the main executor once the system has let the
    /// helper go (it ended, and what runs after its end ran).
    virtual void unregisterAndWait(const std::string& service, std::function<void(Outcome)> done) = 0;
    /// Asks for the approval again, without waiting; the next `status` reads the outcome.
    virtual void openSystemSettings(const std::string& service) = 0;
    /// Whether root approves on a command line (the supervisor's), where no one is asked when a
    /// helper registers; false where the system asks an administrator itself (systemd's polkit).
    virtual bool approvesOnCommandLine() const { return false; }
    /// Root's command line that approves `service`, word by word, as it runs on this machine;
    /// empty where nobody approves on a command line.
    virtual std::vector<std::string> approveCommand(const std::string& service) {
        (void)service;
        return {};
    }
};

/// `co_await HelperUnregistered{&registration, &service}` in a task on the main executor: resumes
/// once `unregisterAndWait` has finished, whatever its outcome. Trivially destructible: a temporary
/// awaiter with a destructor is destroyed twice by this compiler's coroutines.
struct HelperUnregistered {
    HelperRegistration* registration;
    const std::string* service;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        registration->unregisterAndWait(*service, [handle](HelperRegistration::Outcome) { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

}  // namespace varnel
