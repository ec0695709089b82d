/*
 * Wraps each back end's own constructor and turns its result into the interface pointer the
 * factories return, passing failure reasons through.
 */
#include "Sensors/Access/SensorsBackends.h"

#include "Sensors/Access/HIDTemperatureReader.h"
#include "Sensors/Access/IOReportLibrary.h"
#include "Sensors/Access/IOReportReader.h"
#include "Sensors/Access/SMCConnection.h"

namespace varnel {

std::expected<std::shared_ptr<SMCBackend>, UnavailableReason> SensorsBackends::connectSMC(
    std::shared_ptr<SMCTransport> transport) {
    auto connection = SMCConnection::connect(std::move(transport));
    if (!connection) return std::unexpected(connection.error());
    // The concrete connection is converted to the `SMCBackend` interface pointer; on failure the
    // connection's own reason is kept.
    return std::shared_ptr<SMCBackend>(std::move(*connection));
}

std::expected<std::shared_ptr<IOReportSource>, UnavailableReason> SensorsBackends::openIOReport(
    const SymbolLibrary* library, IOReportKind kind, IOReportClock clock) {
    if (library == nullptr) return std::unexpected(UnavailableReason::missing);
    // A failed binding becomes `missing`, the same reason as having no library.
    auto bound = IOReportLibrary::bind(*library);
    if (!bound) return std::unexpected(UnavailableReason::missing);
    // The bound library is moved into a shared const copy that the reader keeps; the channel
    // groups and the required channels both come from `kind`.
    auto reader =
        IOReportReader::make(std::make_shared<const IOReportLibrary>(std::move(*bound)),
                             IOReportReader::groups(kind), IOReportReader::required(kind), std::move(clock));
    if (!reader) return std::unexpected(reader.error());
    return std::shared_ptr<IOReportSource>(std::move(*reader));
}

std::expected<std::shared_ptr<HIDTemperatureSource>, UnavailableReason> SensorsBackends::openHID(
    const SymbolLibrary* library, const HIDProductNames& productNames) {
    // The library pointer is handed on as given, nullptr included.
    auto reader = HIDTemperatureReader::make(library, productNames);
    if (!reader) return std::unexpected(reader.error());
    return std::shared_ptr<HIDTemperatureSource>(std::move(*reader));
}

}  // namespace varnel
