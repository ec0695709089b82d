/*
 * Checks SMCClient against SimulatedSMCDevice: opening and releasing the connection, building fan
 * key names, the bytes of a write request, how result bytes become write outcomes, key info and
 * reads, float decoding, and picking the highest valid temperature. The second suite tests the
 * simulator's own faults and its daemon mode, where values and the write log live in a shared
 * file. Client opens a client on a fresh device and clears the recorded calls, so each test counts
 * only its own exchanges.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FanHelper/SMCClient.h"
#include "FanHelper/Tests/Support/SimulatedFans.h"
#include "Platform/Simulated/SimulatedSMCDevice.h"
#include "Sensors/Access/SMCDataType.h"

namespace varnel {
namespace smc_client_tests {

// Members are built in declaration order, so device exists before client is opened on it.
struct Client {
    std::shared_ptr<SimulatedSMCDevice> device;
    std::unique_ptr<SMCClient> client;

    explicit Client(SimulatedSMCKeyTable table = test::threeFanTable())
        : device(std::make_shared<SimulatedSMCDevice>(std::move(table))), client(SMCClient::open(device)) {
        // Drops the exchanges made while opening, so call counts start at zero.
        device->clearCalls();
    }
};

// Lays the word out low byte first, so a test can give an exact bit pattern: 0x7FC00001 becomes 01
// 00 c0 7f.
SMCBytes raw(std::uint32_t word) {
    return SMCBytes{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                    static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

// Each failure mode (no service, a failing open, a zero connection) must give no client. In every
// case the service reference is given back right after opening, and leaving the scope closes the
// connection.
TEST(SMCClientTests, OpensOnlyAWorkingClientAndGivesTheServiceBack) {
    struct Case {
        const char* name;
        void (*knob)(SimulatedSMCDevice&);
        bool opens;
    };
    const Case cases[] = {
        {"working", [](SimulatedSMCDevice&) {}, true},
        {"no service", [](SimulatedSMCDevice& d) { d.setHasService(false); }, false},
        {"open fails", [](SimulatedSMCDevice& d) { d.setOpenReturnCode(-1); }, false},
        {"connection 0", [](SimulatedSMCDevice& d) { d.setOpensWithZeroHandle(true); }, false},
    };
    for (const Case& c : cases) {
        auto device = std::make_shared<SimulatedSMCDevice>(test::threeFanTable());
        c.knob(*device);
        {
            std::unique_ptr<SMCClient> client = SMCClient::open(device);
            EXPECT_EQ(client != nullptr, c.opens) << c.name;
            if (client) {
                EXPECT_NE(client->connection(), 0u);
            }
            EXPECT_EQ(device->servicesHeld(), 0) << c.name;
        }
        // Released, a client closes its connection; no other handle is left open.
        EXPECT_TRUE(device->openHandles().empty()) << c.name;
    }
}

// A fan key is F, one digit from 0 to 9, and a suffix of exactly two printable characters. Index
// 10 or -1, suffixes of one or three characters, a tab, or non-ASCII bytes give no key.
TEST(SMCClientTests, FanKeysFollowTheFourCharacterRule) {
    struct Case {
        int index;
        const char* suffix;
        std::optional<const char*> key;
    };
    const Case cases[] = {
        {0, "md", "F0md"},
        {9, "Tg", "F9Tg"},
        {3, "Mx", "F3Mx"},
        {10, "md", std::nullopt},
        {-1, "md", std::nullopt},
        {0, "m", std::nullopt},
        {0, "mdx", std::nullopt},
        {0, "\tm", std::nullopt},
        {0, "\xC3\xA9", std::nullopt},  // "é": two bytes outside 32…126
    };
    for (const Case& c : cases) {
        const std::optional<SMCKey> key = fanKey(c.index, c.suffix);
        if (c.key) {
            ASSERT_TRUE(key) << c.index << c.suffix;
            EXPECT_EQ(key->description(), *c.key);
        } else {
            EXPECT_EQ(key, std::nullopt) << c.index << ' ' << c.suffix;
        }
    }
}

// Sizes 0 and 33 are turned down before any exchange: read gives nullopt, write gives callFailed,
// and the device records no call.
TEST(SMCClientTests, SizesOutsideOneToThirtyTwoMakeNoExchange) {
    Client c;
    for (const std::uint32_t size : {0u, 33u}) {
        EXPECT_EQ(c.client->read(smcKey("F0Tg"), {size, SMCDataType::float_}), std::nullopt);
        EXPECT_EQ(c.client->write(smcKey("F0Tg"), size, floatBytes(1000)), SMCWriteOutcome::callFailed());
    }
    EXPECT_TRUE(c.device->calls().empty());
    EXPECT_TRUE(c.device->writes().empty());
    // Sizes 1 and 32 do make one.
    c.client->read(smcKey("F0Tg"), {1, SMCDataType::float_});
    c.client->read(smcKey("F0Tg"), {32, SMCDataType::float_});
    EXPECT_EQ(c.device->calls().size(), 2u);
}

// A write goes out with selector 2. prefix(n) prints n bytes as space-separated hex pairs, capped
// at 32 bytes, hence 32 × 3 − 1 = 95 characters.
TEST(SMCClientTests, WriteSendsTheExactRequestBytes) {
    Client c;
    const SMCBytes value = floatBytes(1000.0f);
    EXPECT_EQ(value.prefix(4), "00 00 7a 44");
    EXPECT_EQ(value.prefix(0), "");
    EXPECT_EQ(value.prefix(99).size(), 32u * 3 - 1);  // at most the 32 bytes
    ASSERT_EQ(c.client->write(smcKey("F0Tg"), 4, value), SMCWriteOutcome::accepted());
    ASSERT_EQ(c.device->calls().size(), 1u);
    EXPECT_EQ(c.device->calls()[0].selector, 2u);

    SMCCallStructure::Bytes expected{};
    // Key "F0Tg" = 0x46305467 little-endian, size 4 at 28, type 0, command 6 at 42, value at 48.
    for (const auto& [offset, byte] : std::vector<std::pair<std::size_t, std::uint8_t>>{
             {0, 0x67}, {1, 0x54}, {2, 0x30}, {3, 0x46}, {28, 4}, {42, 6}, {50, 0x7a}, {51, 0x44}})
        expected[offset] = byte;
    // Every byte not set above must be zero, so the whole raw structure is compared.
    EXPECT_EQ(c.device->calls()[0].input.raw(), expected);

    // The value is stored and reads back; the read sends the key's type.
    c.device->clearCalls();
    const std::optional<SMCBytes> back = c.client->read(smcKey("F0Tg"), {4, SMCDataType::float_});
    ASSERT_TRUE(back);
    EXPECT_EQ(floatValue(*back, {4, SMCDataType::float_}), 1000.0f);
    // A read is command 5, and unlike the write it sends the key's size and type.
    EXPECT_EQ(c.device->calls()[0].input.command(), 5);
    EXPECT_EQ(c.device->calls()[0].input.keyInfoType(), SMCDataType::float_.code);
    EXPECT_EQ(c.device->calls()[0].input.keyInfoSize(), 4u);
}

// The outcome separates a refusal, which carries the result byte, from a failed call. An unknown
// key is refused with 0x84, and a size that does not match the key gets the simulator's
// mismatchResult. A failing call, or an answer of the wrong size, is callFailed even when the
// simulator stored the value.
TEST(SMCClientTests, WriteOutcomesCarryTheResultByte) {
    struct Case {
        const char* name;
        const char* key;
        std::uint32_t size;
        void (*knob)(SimulatedSMCDevice&);
        SMCWriteOutcome outcome;
        bool stored;
    };
    const Case cases[] = {
        {"accepted", "F1md", 1, [](SimulatedSMCDevice&) {}, SMCWriteOutcome::accepted(), true},
        {"unknown key", "F7md", 1, [](SimulatedSMCDevice&) {}, SMCWriteOutcome::refused(0x84), false},
        {"size does not fit", "F1md", 4, [](SimulatedSMCDevice&) {},
         SMCWriteOutcome::refused(SimulatedSMCDevice::mismatchResult), false},
        {"refused by fault", "F1md", 1,
         [](SimulatedSMCDevice& d) { d.setFault(smcKey("F1md"), {.refuseWrites = 0x84}); },
         SMCWriteOutcome::refused(0x84), false},
        {"call fails", "F1md", 1, [](SimulatedSMCDevice& d) { d.setCallReturnCode(-1); },
         SMCWriteOutcome::callFailed(), false},
        // The controller wrote, but an answer of 79 bytes cannot tell the client so.
        {"79 bytes back", "F1md", 1, [](SimulatedSMCDevice& d) { d.setOutputSize(79); },
         SMCWriteOutcome::callFailed(), true},
    };
    for (const Case& c : cases) {
        Client client;
        c.knob(*client.device);
        // SMCBytes{1} is one byte of value 1, written with the case's size.
        EXPECT_EQ(client.client->write(*SMCKey::fromText(c.key), c.size, SMCBytes{1}), c.outcome) << c.name;
        EXPECT_EQ(client.device->writes().size(), c.stored ? 1u : 0u) << c.name;
    }
}

// keyInfo is command 9 and gives the size, the type and a zero. It still works for a key whose
// reads end with result 0x85, but a read of that key gives nullopt, so only a zero result yields
// bytes. A failing call gives no info.
TEST(SMCClientTests, KeyInfoAndReadNeedResultZero) {
    Client c;
    EXPECT_EQ(c.client->keyInfo(smcKey("F0Tg")), (FanSMCKeyInfo{4, SMCDataType::float_, 0}));
    EXPECT_EQ(c.client->keyInfo(smcKey("F0md")), (FanSMCKeyInfo{1, SMCDataType::uint8, 0}));
    EXPECT_EQ(c.client->keyInfo(smcKey("F5md")), std::nullopt);
    EXPECT_EQ(c.device->calls().back().input.command(), 9);

    SimulatedSMCKey broken = *c.device->table().find(smcKey("Tp0C"));
    broken.readResult = 0x85;
    c.device->table().set(broken);
    EXPECT_TRUE(c.client->keyInfo(smcKey("Tp0C")));
    EXPECT_EQ(c.client->read(smcKey("Tp0C"), {4, SMCDataType::float_}), std::nullopt);
    c.device->setCallReturnCode(-1);
    EXPECT_EQ(c.client->keyInfo(smcKey("F0Tg")), std::nullopt);
}

// Only a four-byte float with a finite value converts. Both infinities, two different NaN
// patterns, a size of 2 and a uint8 type all give nullopt; negative values pass.
TEST(SMCClientTests, FloatValueOnlyForFiniteFourByteFloats) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        SMCBytes bytes;
        SMCKeyInfo info;
        std::optional<float> value;
    };
    const Case cases[] = {
        {floatBytes(1000), {4, SMCDataType::float_}, 1000.0f},
        {floatBytes(-3.5f), {4, SMCDataType::float_}, -3.5f},
        {floatBytes(inf), {4, SMCDataType::float_}, std::nullopt},
        {floatBytes(-inf), {4, SMCDataType::float_}, std::nullopt},
        {floatBytes(std::nanf("")), {4, SMCDataType::float_}, std::nullopt},
        {raw(0x7FC00001), {4, SMCDataType::float_}, std::nullopt},  // another not-a-number
        {floatBytes(1000), {2, SMCDataType::float_}, std::nullopt},
        {floatBytes(1000), {4, SMCDataType::uint8}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(floatValue(c.bytes, c.info), c.value) << c.bytes.prefix(4) << ' ' << c.info.size;
}

// A valid reading lies from −20 to 150 °C inclusive and is not 0. −20.5, 150.5, 0 and NaN are
// skipped, and with no valid reading, or no keys, the result is nullopt.
TEST(SMCClientTests, MaximumTemperatureKeepsTheHighestValidReading) {
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::vector<float> readings;
        std::optional<float> highest;
    };
    const Case cases[] = {
        {"highest of mixed", {45, 0, 71.5f, 70}, 71.5f},
        {"invalid only", {0, -20.5f, 150.5f, nan}, std::nullopt},
        {"bounds count", {-20, 150}, 150.0f},
        {"lower bound alone", {-20, 0}, -20.0f},
        {"negative", {-5, -10}, -5.0f},
        {"none", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SimulatedSMCKeyTable table;
        std::vector<SMCKey> keys;
        for (std::size_t i = 0; i < c.readings.size(); ++i) {
            // Names Tx00, Tx01 and so on, which stay four characters long while there are fewer
            // than ten readings.
            keys.push_back(*SMCKey::fromText("Tx0" + std::to_string(i)));
            table.set({keys.back(),
                       {4, SMCDataType::float_},
                       floatBytes(c.readings[i]),
                       std::nullopt,
                       std::nullopt});
        }
        Client client(table);
        EXPECT_EQ(client.client->maximumTemperature(keys), c.highest) << c.name;
    }

    // A key whose info says "ui8 " of size 4 is skipped whatever it holds; so are missing and
    // unreadable keys. The reads send data type 0.
    SimulatedSMCKeyTable table;
    // The fifth field is the read result; Ta02's nonzero one makes its read fail.
    table.set({smcKey("Ta00"), {4, SMCDataType::uint8}, floatBytes(100), std::nullopt, std::nullopt});
    table.set({smcKey("Ta01"), {4, SMCDataType::float_}, floatBytes(60), std::nullopt, std::nullopt});
    table.set({smcKey("Ta02"), {4, SMCDataType::float_}, floatBytes(90), std::nullopt, 0x85});
    table.set({smcKey("Ta03"), {2, SMCDataType::float_}, floatBytes(95), std::nullopt, std::nullopt});
    Client client(table);
    const SMCKey keys[] = {smcKey("Ta00"), smcKey("Ta01"), smcKey("Ta02"), smcKey("Ta03"), smcKey("Ta99")};
    EXPECT_EQ(client.client->maximumTemperature(keys), 60.0f);
    // Every read in the scan sends data type 0, whatever the key's info says.
    for (const auto& call : client.device->calls()) {
        if (call.input.command() == 5) {
            EXPECT_EQ(call.input.keyInfoType(), 0u);
        }
    }
}

// Each fault on F0Tg traced through the client: a read-back offset, stale reads, a type change
// after some writes, and the device vanishing after some calls.
TEST(SimulatedSMCDeviceFaultTests, EachFaultGivesItsOutcome) {
    const SMCKeyInfo target{4, SMCDataType::float_};
    const auto readTarget = [&](Client& c) {
        return floatValue(c.client->read(smcKey("F0Tg"), target).value_or(SMCBytes{}), target);
    };

    {  // Read back off by Δ.
        Client c;
        c.device->setFault(smcKey("F0Tg"), {.readBackOffset = 0.6f});
        EXPECT_EQ(c.client->write(smcKey("F0Tg"), 4, floatBytes(1000)), SMCWriteOutcome::accepted());
        EXPECT_EQ(readTarget(c), 1000.6f);
        // The log keeps what was sent.
        EXPECT_EQ(c.device->writes().at(0).bytes, floatBytes(1000));
    }
    {  // The old value for the next k reads, then the new one.
        Client c;
        c.device->setFault(smcKey("F0Tg"), {.staleReads = 2});
        c.client->write(smcKey("F0Tg"), 4, floatBytes(3000));
        // 2000 is what the table held in F0Tg before the write; it comes back for the two stale
        // reads.
        EXPECT_EQ(readTarget(c), 2000.0f);
        EXPECT_EQ(readTarget(c), 2000.0f);
        EXPECT_EQ(readTarget(c), 3000.0f);
        EXPECT_EQ(readTarget(c), 3000.0f);
    }
    {  // Another type after N writes.
        Client c;
        c.device->setFault(smcKey("F0Tg"),
                           {.changeInfoAfterWrites = 2, .changedInfo = {1, SMCDataType::uint8}});
        c.client->write(smcKey("F0Tg"), 4, floatBytes(2500));
        EXPECT_EQ(c.client->keyInfo(smcKey("F0Tg")), (FanSMCKeyInfo{4, SMCDataType::float_, 0}));
        c.client->write(smcKey("F0Tg"), 4, floatBytes(2600));
        // After the second write the key reports a one-byte uint8, so a four-byte write no longer
        // matches and is refused with mismatchResult.
        EXPECT_EQ(c.client->keyInfo(smcKey("F0Tg")), (FanSMCKeyInfo{1, SMCDataType::uint8, 0}));
        EXPECT_EQ(c.client->write(smcKey("F0Tg"), 4, floatBytes(2700)),
                  SMCWriteOutcome::refused(SimulatedSMCDevice::mismatchResult));
    }
    {  // The device vanishes after N calls: every later exchange fails.
        Client c;
        c.device->setVanishAfterCalls(2);
        EXPECT_TRUE(c.client->keyInfo(smcKey("F0Tg")));
        EXPECT_EQ(c.client->write(smcKey("F0md"), 1, SMCBytes{1}), SMCWriteOutcome::accepted());
        EXPECT_EQ(c.client->keyInfo(smcKey("F0Tg")), std::nullopt);
        EXPECT_EQ(c.client->write(smcKey("F0md"), 1, SMCBytes{0}), SMCWriteOutcome::callFailed());
        // The first two exchanges succeed and the two after them fail, yet all four are counted.
        EXPECT_EQ(c.device->exchangeCount(), 4u);
    }
}

// Daemon mode keeps values, the write log and the exchange count in a file that a second mapping
// can read and change. mkstemp creates the file under a unique name, and the descriptor is closed
// because the device opens the file by path.
TEST(SimulatedSMCDeviceFaultTests, DaemonModeSharesValuesAndTheWriteLog) {
    char path[] = "/tmp/varnel-smc-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    Client c;
    ASSERT_TRUE(c.device->shareThrough(path));
    std::unique_ptr<SimulatedSMCSharedFile> other = SimulatedSMCSharedFile::map(path, false);
    ASSERT_TRUE(other);

    // A value set from outside is what the device reads next.
    ASSERT_TRUE(other->setValue(smcKey("Tp0C"), floatBytes(88)));
    const SMCKey temperatures[] = {smcKey("Tp0C")};
    EXPECT_EQ(c.client->maximumTemperature(temperatures), 88.0f);

    c.client->write(smcKey("F2md"), 1, SMCBytes{1});
    c.client->write(smcKey("F0Tg"), 4, floatBytes(1000));
    // The last field, 3 and 4, lines up with the running exchange count, which is 4 after both
    // writes.
    const std::vector<SimulatedSMCDevice::WriteRecord> expected{{smcKey("F2md"), 1, SMCBytes{1}, 3},
                                                                {smcKey("F0Tg"), 4, floatBytes(1000), 4}};
    EXPECT_EQ(other->writes(), expected);
    EXPECT_EQ(other->value(*other->position(smcKey("F0Tg"))), floatBytes(1000));
    EXPECT_EQ(other->exchanges(), 4u);
    // Nothing is recorded in memory in daemon mode.
    EXPECT_TRUE(c.device->calls().empty());

    // A later device of the same table goes on from the file: the fan left manual stays so.
    Client later;
    ASSERT_TRUE(later.device->resumeFrom(path));
    EXPECT_EQ(later.client->read(smcKey("F2md"), {1, SMCDataType::uint8}), SMCBytes{1});
    EXPECT_EQ(later.device->writes(), expected);
    // A table of other keys, or a file that is missing, is not taken up.
    EXPECT_FALSE(Client(SimulatedSMCKeyTable::profile("m5-max").value()).device->resumeFrom(path));
    ::unlink(path);
    EXPECT_FALSE(Client().device->resumeFrom(path));
}

}  // namespace smc_client_tests
}  // namespace varnel
