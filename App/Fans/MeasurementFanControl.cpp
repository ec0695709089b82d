#include "App/Fans/MeasurementFanControl.h"

namespace varnel::MeasurementFanControl {

Task<void> NoRegistration::unregisterAndWait() { co_return; }

std::expected<std::shared_ptr<FanHelperSession>, FanHelperConnectError> NoConnector::connect(
    std::function<void()> onClose) {
    (void)onClose;  // dropped unread: no session ever opens, so none can close
    return std::unexpected(FanHelperConnectError::unavailable);
}

}  // namespace varnel::MeasurementFanControl
