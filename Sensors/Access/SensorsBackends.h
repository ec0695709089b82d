#pragma once

#include <expected>
#include <functional>
#include <memory>

#include "Sensors/Access/HIDTemperatureSource.h"
#include "Sensors/Access/HardwareDescription.h"
#include "Sensors/Access/IOReportClock.h"
#include "Sensors/Access/IOReportKind.h"
#include "Sensors/Access/IOReportSource.h"
#include "Sensors/Access/PSVRCalibrationStore.h"
#include "Sensors/Access/SMCBackend.h"
#include "Sensors/Access/SMCTransport.h"
#include "Sensors/Access/SourceStatus.h"
#include "Sensors/Access/SymbolLibrary.h"

namespace varnel {

/// The factories through which the sensors provider reaches the hardware; it never makes a
/// connection itself. Every factory runs on the calling thread (the sampling thread). A factory that
/// cannot give its source says why: `missing` when the facility is not there (no device, no library,
/// a missing symbol), `unexpectedResponse` when it answers in a form the readers cannot use.
struct SensorsBackends {
    using HardwareFactory = std::function<HardwareDescription()>;
    using SMCFactory = std::function<std::expected<std::shared_ptr<SMCBackend>, UnavailableReason>()>;
    using IOReportFactory =
        std::function<std::expected<std::shared_ptr<IOReportSource>, UnavailableReason>(IOReportKind)>;
    using HIDFactory = std::function<std::expected<std::shared_ptr<HIDTemperatureSource>, UnavailableReason>(
        const HIDProductNames&)>;

    /// Called once per provider, on its first pass.
    HardwareFactory hardware;
    /// Called whenever the provider has no SMC connection (at most once per pass instant).
    SMCFactory smc;
    /// Called when an IOReport state has no reader.
    IOReportFactory ioReport;
    /// Called with every HID product name of the catalogue when a group needs its HID fallback and
    /// the provider has no HID source.
    HIDFactory hid;
    /// Loaded when the model's calibration is first needed, saved after an accepted ratio.
    PSVRCalibrationStore calibration;

    /// An SMC connection through `transport` (see `SMCConnection::connect`).
    static std::expected<std::shared_ptr<SMCBackend>, UnavailableReason> connectSMC(
        std::shared_ptr<SMCTransport> transport);
    /// A reader of `kind`'s channel groups over `library` (nullptr: no library): `missing` without a
    /// library or when a symbol is missing (the binding error is dropped), else the reader's own
    /// reason (see `IOReportReader::make`). Binds the library afresh on every call.
    static std::expected<std::shared_ptr<IOReportSource>, UnavailableReason> openIOReport(
        const SymbolLibrary* library, IOReportKind kind, IOReportClock clock);
    /// A HID temperature reader of `productNames` over `library` (see `HIDTemperatureReader::make`).
    static std::expected<std::shared_ptr<HIDTemperatureSource>, UnavailableReason> openHID(
        const SymbolLibrary* library, const HIDProductNames& productNames);
};

}  // namespace varnel
