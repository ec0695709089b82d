/*
 * Tests SMCConnection against a simulated SMC device that logs each call's selector and raw input
 * structure, and whose faults can be scripted. Most tests open a connection on a fresh device,
 * clear the calls made while opening, make one request and compare the logged input with a zeroed
 * array that has only the expected bytes set. The other tests set per-key result overrides, call
 * return codes, output sizes, service presence, open return codes or zero handles. They then check
 * what lookUp, read, key and open answer, and that no handle or service is left held afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Simulated/SimulatedSMCDevice.h"
#include "Sensors/Access/SMCConnection.h"

namespace varnel {
namespace smc_connection_tests {

using Bytes = SMCCallStructure::Bytes;

// An SMC with a valid key count and a few keys of each kind the tests ask for.
SimulatedSMCKeyTable smallTable(double keyCount = 3) {
    SimulatedSMCKeyTable table;
    // The count must be one open accepts (1 to 20000 as a (4, uint32) key, per the open test), or
    // open returns null and every test using this table stops at its first ASSERT_TRUE.
    table.setValue(smcKey("#KEY"), SMCDataType::uint32, keyCount);
    table.setValue(smcKey("TB0T"), SMCDataType::sp78, 30.5);
    table.setValue(smcKey("PSTR"), SMCDataType::float_, 18.5);
    return table;
}

// Keeps the device next to the connection so a test can inspect the call log and the handle counts
// after opening.
struct Opened {
    std::shared_ptr<SimulatedSMCDevice> device;
    std::shared_ptr<SMCConnection> connection;
};

// open already calls the device while checking "#KEY", which is why the tests run clearCalls
// before counting calls.
Opened openOn(SimulatedSMCKeyTable table) {
    auto device = std::make_shared<SimulatedSMCDevice>(std::move(table));
    auto connection = SMCConnection::open(device);
    return {device, connection};
}

// Every expected input starts from this, so each comparison also checks that all the bytes a test
// does not set are zero.
Bytes zeroBytes() { return Bytes{}; }

// A key-info lookup makes one call with selector 2; its input holds nothing but the key in bytes 0
// to 3 and the command in byte 42.
TEST(SMCConnectionTests, KeyInfoInputIsTheKeyAndCommandNineOnly) {
    Opened smc = openOn(smallTable());
    ASSERT_TRUE(smc.connection);
    smc.device->clearCalls();
    smc.connection->lookUp(smcKey("#KEY"));
    ASSERT_EQ(smc.device->calls().size(), 1U);
    EXPECT_EQ(smc.device->calls()[0].selector, 2U);
    Bytes expected = zeroBytes();
    expected[0] = 0x59;
    expected[1] = 0x45;
    expected[2] = 0x4B;
    expected[3] = 0x23;
    // 9 is the command byte for keyInfo, as the call test below also shows.
    expected[42] = 9;
    EXPECT_EQ(smc.device->calls()[0].input.raw(), expected);
}

// A read puts the requested size in byte 28 and command 5 in byte 42, and leaves the type byte
// zero even though sp78 is passed.
TEST(SMCConnectionTests, ReadSendsTheSizeButNeverTheType) {
    Opened smc = openOn(smallTable());
    ASSERT_TRUE(smc.connection);
    smc.device->clearCalls();
    const std::optional<SMCBytes> bytes = smc.connection->read(smcKey("TB0T"), {2, SMCDataType::sp78});
    ASSERT_EQ(smc.device->calls().size(), 1U);
    Bytes expected = zeroBytes();
    expected[0] = 0x54;  // "TB0T" (54 42 30 54) as a little-endian number
    expected[1] = 0x30;
    expected[2] = 0x42;
    expected[3] = 0x54;
    expected[28] = 2;
    expected[42] = 5;
    EXPECT_EQ(smc.device->calls()[0].input.raw(), expected);
    ASSERT_TRUE(bytes);
    // These are the two bytes the simulator stores for the table's 30.5 as sp78.
    EXPECT_EQ(*bytes, (SMCBytes{0x1E, 0x80}));
}

// key(index) sends command 8 with the 32-bit index in bytes 44 to 47, lowest byte first:
// 0x01020304 lands as 04 03 02 01.
TEST(SMCConnectionTests, KeyAtIndexSendsTheIndexAtFortyFour) {
    Opened smc = openOn(smallTable());
    ASSERT_TRUE(smc.connection);
    smc.device->clearCalls();
    // An index beyond the table still costs one call, as the count of two below shows, but yields
    // no key.
    EXPECT_EQ(smc.connection->key(0x01020304), std::nullopt);  // beyond the table
    // Index 1 yields TB0T, the second key set in smallTable, so this simulator indexes keys in the
    // order they were added.
    EXPECT_EQ(smc.connection->key(1), smcKey("TB0T"));
    ASSERT_EQ(smc.device->calls().size(), 2U);
    Bytes expected = zeroBytes();
    expected[42] = 8;
    expected[44] = 0x04;
    expected[45] = 0x03;
    expected[46] = 0x02;
    expected[47] = 0x01;
    EXPECT_EQ(smc.device->calls()[0].input.raw(), expected);
}

// call replaces whatever command byte the input carries (0x77 here) with the one for the given
// command and keeps the key; PSTR's info comes back as size 4 and the float code.
TEST(SMCConnectionTests, CallOverwritesTheCommandByteAndKeepsTheRest) {
    Opened smc = openOn(smallTable());
    ASSERT_TRUE(smc.connection);
    smc.device->clearCalls();
    SMCCallStructure input;
    input.setKey(smcKey("PSTR"));
    input.setCommand(std::uint8_t{0x77});
    const std::optional<SMCCallStructure> output = smc.connection->call(SMCCommand::keyInfo, input);
    ASSERT_TRUE(output);
    EXPECT_EQ(smc.device->calls()[0].input.command(), 9);
    EXPECT_EQ(smc.device->calls()[0].input.key(), smcKey("PSTR"));
    EXPECT_EQ(output->keyInfoSize(), 4U);
    EXPECT_EQ(output->keyInfoType(), SMCDataType::float_.code);
}

// Only result 0x84 means notFound; 0x85, any other nonzero result, an output size other than 80,
// or a nonzero call return code all mean failed.
TEST(SMCConnectionTests, LookUpResultsAndFailedCalls) {
    struct Case {
        const char* name;
        std::optional<std::uint8_t> result;  // the key's result override
        std::int32_t callReturnCode;
        std::size_t outputSize;
        SMCKeyLookup expected;
    };
    const SMCKeyLookup found = SMCKeyLookup::found({4, SMCDataType::float_});
    const Case cases[] = {
        {"answered", std::nullopt, 0, 80, found},
        {"0x84", 0x84, 0, 80, SMCKeyLookup::notFound()},
        {"0x85", 0x85, 0, 80, SMCKeyLookup::failed()},
        {"0x01", 0x01, 0, 80, SMCKeyLookup::failed()},
        {"output size 79", std::nullopt, 0, 79, SMCKeyLookup::failed()},
        {"call error", std::nullopt, -536870212, 80, SMCKeyLookup::failed()},
    };
    for (const Case& c : cases) {
        Opened smc = openOn(smallTable());
        ASSERT_TRUE(smc.connection) << c.name;
        // The entry is copied out, changed and written back with set, so only PSTR's result
        // override differs from smallTable.
        SimulatedSMCKey entry = *smc.device->table().find(smcKey("PSTR"));
        entry.result = c.result;
        smc.device->table().set(entry);
        smc.device->setCallReturnCode(c.callReturnCode);
        smc.device->setOutputSize(c.outputSize);
        EXPECT_EQ(smc.connection->lookUp(smcKey("PSTR")), c.expected) << c.name;
        // The same faults make read and key answer nothing.
        const bool healthy = c.expected == found;
        // read succeeds exactly when the lookup in the same case found the key, so every fault
        // that spoils lookUp spoils read too.
        EXPECT_EQ(smc.connection->read(smcKey("PSTR"), {4, SMCDataType::float_}).has_value(), healthy)
            << c.name;
        // The result override belongs to PSTR, while key(0) asks about the first key, so key is
        // only checked in the cases with device-wide faults.
        if (!c.result) {
            EXPECT_EQ(smc.connection->key(0).has_value(), healthy) << c.name;
        }
    }
    Opened smc = openOn(smallTable());
    // A key missing from the table is notFound, not failed.
    EXPECT_EQ(smc.connection->lookUp(smcKey("ZZZZ")), SMCKeyLookup::notFound());
}

// Sizes 0 and 33 are refused before any call; 1 and 32 each make a call and return bytes, even
// though PSTR holds 4, so read does not compare the size with the key's info.
TEST(SMCConnectionTests, ReadOfSizeZeroOrAboveThirtyTwoMakesNoCall) {
    Opened smc = openOn(smallTable());
    ASSERT_TRUE(smc.connection);
    smc.device->clearCalls();
    EXPECT_EQ(smc.connection->read(smcKey("PSTR"), {0, SMCDataType::float_}), std::nullopt);
    EXPECT_EQ(smc.connection->read(smcKey("PSTR"), {33, SMCDataType::float_}), std::nullopt);
    EXPECT_TRUE(smc.device->calls().empty());
    EXPECT_TRUE(smc.connection->read(smcKey("PSTR"), {32, SMCDataType::float_}));
    EXPECT_TRUE(smc.connection->read(smcKey("PSTR"), {1, SMCDataType::float_}));
    EXPECT_EQ(smc.device->calls().size(), 2U);
}

// open reads "#KEY" and accepts it only as a (4, uint32) count from 1 to 20000. In every case the
// device is opened once and closed once, and no service stays held.
TEST(SMCConnectionTests, OpenAcceptsOnlyAPlausibleKeyCountAndLeavesNothingOpen) {
    struct Case {
        const char* name;
        SimulatedSMCKey countKey;
        bool opens;
    };
    const auto count = [](std::uint32_t size, SMCDataType type, SMCBytes bytes) {
        // The fourth field overrides the lookup result as in the lookUp test; the "unreadable"
        // case sets the fifth instead.
        return SimulatedSMCKey{smcKey("#KEY"), {size, type}, bytes, std::nullopt, std::nullopt};
    };
    const Case cases[] = {
        {"one key", count(4, SMCDataType::uint32, {0, 0, 0, 1}), true},
        {"20000 keys", count(4, SMCDataType::uint32, {0, 0, 0x4E, 0x20}), true},
        {"20001 keys", count(4, SMCDataType::uint32, {0, 0, 0x4E, 0x21}), false},
        {"no keys", count(4, SMCDataType::uint32, {0, 0, 0, 0}), false},
        {"(4, ui16)", count(4, SMCDataType::uint16, {0, 0, 0, 5}), false},
        {"(2, ui32)", count(2, SMCDataType::uint32, {0, 5}), false},
        {"not found", {smcKey("#KEY"), {4, SMCDataType::uint32}, {0, 0, 0, 5}, 0x84, std::nullopt}, false},
        {"unreadable", {smcKey("#KEY"), {4, SMCDataType::uint32}, {0, 0, 0, 5}, std::nullopt, 0x85}, false},
    };
    for (const Case& c : cases) {
        SimulatedSMCKeyTable table = smallTable();
        table.set(c.countKey);
        auto device = std::make_shared<SimulatedSMCDevice>(table);
        std::shared_ptr<SMCConnection> connection = SMCConnection::open(device);
        EXPECT_EQ(connection != nullptr, c.opens) << c.name;
        // The service is released whether or not open succeeded.
        EXPECT_EQ(device->servicesHeld(), 0) << c.name;
        EXPECT_EQ(device->openCount(), 1) << c.name;
        if (c.opens) {
            EXPECT_NE(connection->connection(), 0U);
            EXPECT_EQ(device->openHandles().size(), 1U) << c.name;
            // Dropping the only reference closes the handle, so the close count is 1 at the end of
            // both branches.
            connection.reset();
        }
        EXPECT_TRUE(device->openHandles().empty()) << c.name;
        EXPECT_EQ(device->closeCount(), 1) << c.name;
    }
}

// None of these failures leaves a handle open, a service held or a call logged; a missing service
// or a null device also gives null.
TEST(SMCConnectionTests, OpenFailsWithoutServiceOnErrorAndOnZeroHandle) {
    struct Case {
        const char* name;
        bool hasService;
        std::int32_t openReturnCode;
        bool zeroHandle;
    };
    const Case cases[] = {
        {"no service", false, 0, false},
        {"open refused", true, -536870174, false},
        {"zero handle", true, 0, true},
    };
    for (const Case& c : cases) {
        auto device = std::make_shared<SimulatedSMCDevice>(smallTable());
        device->setHasService(c.hasService);
        device->setOpenReturnCode(c.openReturnCode);
        device->setOpensWithZeroHandle(c.zeroHandle);
        EXPECT_EQ(SMCConnection::open(device), nullptr) << c.name;
        EXPECT_TRUE(device->openHandles().empty()) << c.name;
        EXPECT_EQ(device->servicesHeld(), 0) << c.name;
        EXPECT_TRUE(device->calls().empty()) << c.name;
    }
    EXPECT_EQ(SMCConnection::open(nullptr), nullptr);
}

// keyCount reports the "#KEY" value read during open; the handle is closed only when the last
// shared_ptr to the connection goes.
TEST(SMCConnectionTests, KeyCountAndReleaseClosesTheHandle) {
    auto device = std::make_shared<SimulatedSMCDevice>(smallTable(1000));
    std::shared_ptr<SMCConnection> connection = SMCConnection::open(device);
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->keyCount(), 1000U);
    std::shared_ptr<SMCConnection> second = connection;
    connection.reset();
    EXPECT_EQ(device->closeCount(), 0);
    second.reset();
    EXPECT_EQ(device->closeCount(), 1);
    EXPECT_TRUE(device->openHandles().empty());
}

}  // namespace smc_connection_tests
}  // namespace varnel
