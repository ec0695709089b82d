/*
 * Drives SensorsBackends against a SimulatedSensorMachine to check that each facility can be
 * reached: hardware description, SMC, IOReport per kind, HID and calibration storage. It also
 * checks that failures map onto UnavailableReason values. The simulated machine has controls on
 * its parts (service presence, open return code, IOReport symbols and channels, null HID services)
 * and counts how often each facility is opened. Tests therefore change the machine between calls
 * on the same backends object and ask again.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Foundation/MemoryDefaults.h"
#include "Platform/Simulated/SimulatedSMCEncoding.h"
#include "Platform/Simulated/SimulatedSensorMachine.h"
#include "Sensors/Access/IOReportKind.h"
#include "Sensors/Access/SMCDecoder.h"
#include "Sensors/Access/SensorsBackends.h"

namespace varnel {
namespace sensors_backends_tests {

// A machine that cannot be built is recorded as a failed expectation carrying its error text.
SimulatedSensorMachine m5Max() {
    auto machine = SimulatedSensorMachine::m5Max();
    EXPECT_TRUE(machine) << machine.error();
    return std::move(*machine);
}

TEST(SensorsBackendsTests, SimulatedMachineReachesEveryFacility) {
    const SimulatedSensorMachine machine = m5Max();
    auto defaults = std::make_shared<MemoryDefaults>();
    const SensorsBackends backends = machine.backends(PSVRCalibrationStore::preferences(defaults));

    const HardwareDescription hardware = backends.hardware();
    EXPECT_EQ(hardware.modelIdentifier, "Mac17,6");

    auto smc = backends.smc();
    ASSERT_TRUE(smc);
    const std::optional<SMCKeyInfo> info = (*smc)->keyInfo(smcKey("FNum"));
    ASSERT_TRUE(info);
    EXPECT_EQ(SMCDecoder::decode(*(*smc)->read(smcKey("FNum"), *info), *info), 2);

    // For each kind, a reference must be taken before the simulated clock advances by one second.
    // readDelta then reports the energy since that reference, under a channel name chosen by the
    // kind.
    for (const IOReportKind kind : allIOReportKinds) {
        auto source = backends.ioReport(kind);
        ASSERT_TRUE(source) << toString(kind);
        ASSERT_TRUE((*source)->takeReference());
        machine.ioReport->advance(1.0);
        const auto delta = (*source)->readDelta();
        ASSERT_TRUE(delta);
        EXPECT_TRUE(delta->energy.contains(kind == IOReportKind::cpu ? "CPU Energy" : "GPU Energy"));
    }

    // HID is opened for a list of sensor names and then read for a subset. The NAND sensor answers
    // with two values.
    auto hid = backends.hid({"gas gauge battery", "NAND CH0 temp"});
    ASSERT_TRUE(hid);
    EXPECT_EQ((*hid)->readTemperatures({"NAND CH0 temp"}),
              (HIDTemperatures{{"NAND CH0 temp", {41.5, 43.0}}}));

    // Saving writes through the MemoryDefaults store under preferencesKey, so loading returns the
    // same calibration and the key is present.
    backends.calibration.save({"Mac17,6", {0.8}});
    EXPECT_EQ(backends.calibration.load(), (PSVRCalibration{"Mac17,6", {0.8}}));
    EXPECT_TRUE(defaults->data(PSVRCalibrationStore::preferencesKey));

    // Each request opens its facility once, so ioReport counts one open per kind visited by the
    // loop.
    EXPECT_EQ(machine.calls->hardware, 1u);
    EXPECT_EQ(machine.calls->smc, 1u);
    EXPECT_EQ(machine.calls->ioReport, 2u);
    EXPECT_EQ(machine.calls->hid, 1u);
}

TEST(SensorsBackendsTests, AbsentFacilitiesAreMissingAndUnusableAnswersUnexpected) {
    {
        // A machine without any of the facilities (as every Linux machine is without IOReport and HID).
        const SensorsBackends backends = SimulatedSensorMachine{}.backends(PSVRCalibrationStore::none());
        EXPECT_EQ(backends.hardware(), HardwareDescription{});
        EXPECT_EQ(backends.smc().error(), UnavailableReason::missing);
        EXPECT_EQ(backends.ioReport(IOReportKind::cpu).error(), UnavailableReason::missing);
        EXPECT_EQ(backends.ioReport(IOReportKind::gpu).error(), UnavailableReason::missing);
        EXPECT_EQ(backends.hid({"NAND CH0 temp"}).error(), UnavailableReason::missing);
        EXPECT_EQ(backends.calibration.load(), std::nullopt);
    }
    {
        // Each smc() call checks the machine again. No service, or a nonzero open return code,
        // gives missing. An open that succeeds but finds #KEY set to 20001 gives
        // unexpectedResponse and must leave no handle open.
        const SimulatedSensorMachine machine = m5Max();
        const SensorsBackends backends = machine.backends(PSVRCalibrationStore::none());
        machine.smc->setHasService(false);
        EXPECT_EQ(backends.smc().error(), UnavailableReason::missing);
        machine.smc->setHasService(true);
        machine.smc->setOpenReturnCode(-536870174);
        EXPECT_EQ(backends.smc().error(), UnavailableReason::missing);
        machine.smc->setOpenReturnCode(0);
        ASSERT_TRUE(machine.smc->table().setValue(smcKey("#KEY"), SMCDataType::uint32, 20001));
        EXPECT_EQ(backends.smc().error(), UnavailableReason::unexpectedResponse);
        EXPECT_TRUE(machine.smc->openHandles().empty());

        // Removing one IOReport symbol makes the gpu source missing. HID asked for no names, or
        // only for unknown names, is also missing, while a null services answer is
        // unexpectedResponse.
        machine.ioReport->removeSymbol("IOReportStateGetResidency");
        EXPECT_EQ(backends.ioReport(IOReportKind::gpu).error(), UnavailableReason::missing);
        EXPECT_EQ(backends.hid({}).error(), UnavailableReason::missing);
        EXPECT_EQ(backends.hid({"no such sensor"}).error(), UnavailableReason::missing);
        machine.hid->setServicesNull(true);
        EXPECT_EQ(backends.hid({"NAND CH0 temp"}).error(), UnavailableReason::unexpectedResponse);
    }
    {
        const SimulatedSensorMachine machine = m5Max();
        const SensorsBackends backends = machine.backends(PSVRCalibrationStore::none());
        // Renaming only the CPU energy channel makes the cpu source an unexpected response while
        // the gpu source still opens, so each kind checks its own channel.
        for (auto& channel : machine.ioReport->channels())
            if (channel.name == PropertyValue("CPU Energy")) channel.name = PropertyValue("CPU Energy 2");
        EXPECT_EQ(backends.ioReport(IOReportKind::cpu).error(), UnavailableReason::unexpectedResponse);
        EXPECT_TRUE(backends.ioReport(IOReportKind::gpu));
    }
}

}  // namespace sensors_backends_tests
}  // namespace varnel
