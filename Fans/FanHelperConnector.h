#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>

namespace varnel {

/// One open session with the fan helper. What a session offers belongs to fan control; closing
/// it is destroying it.
class FanHelperSession {
public:
    virtual ~FanHelperSession() = default;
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
    /// session closes from the helper's side; it is never called when connecting fails.
    virtual std::expected<std::unique_ptr<FanHelperSession>, FanHelperConnectError> connect(
        std::function<void()> onClose) = 0;
};

}  // namespace varnel
