#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "FanHelperProtocol/FanHelperReply.h"
#include "FanHelperProtocol/FanHelperRequest.h"

namespace varnel {

/// Why a request got no reply: the session could not carry it, or the reply did not decode.
enum class FanHelperTransportFailure : std::uint8_t { failed };

/// One open session with the fan helper, shared by reference: the controller holds the open one,
/// and holds it across a send, since a send that fails at once may close it. Main thread only.
class FanHelperSession {
public:
    using Result = std::expected<FanHelperReply, FanHelperTransportFailure>;

    /// Why the application closes a session, whatever made it: the same text every time.
    static constexpr const char* closeReason = "no fan in manual";

    virtual ~FanHelperSession() = default;
    /// Sends; `reply` runs exactly once on the main thread (before `send` returns when the send
    /// itself fails).
    virtual void send(const FanHelperRequest& request, std::function<void(Result)> reply) = 0;
    /// Sends and blocks the caller for at most 1 s; none on a timeout or any failure.
    virtual std::optional<FanHelperReply> sendAndWait(const FanHelperRequest& request) = 0;
    /// Cancels the session; `onClose` follows later on the main thread.
    virtual void close() = 0;
};

/// Why no session could be opened.
enum class FanHelperConnectError : std::uint8_t {
    unavailable,  ///< no helper can be reached at all
    refused,      ///< the helper answered but would not open a session
};

/// Opens sessions with the fan helper. Main thread only.
class FanHelperConnector {
public:
    virtual ~FanHelperConnector() = default;

    /// A new session, or why there is none. `onClose` runs on the main thread when an opened
    /// session ends, `close()` included; it is never called when connecting fails.
    virtual std::expected<std::shared_ptr<FanHelperSession>, FanHelperConnectError> connect(
        std::function<void()> onClose) = 0;
};

}  // namespace varnel
