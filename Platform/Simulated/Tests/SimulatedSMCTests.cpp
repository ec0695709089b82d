/*
 * Exercises the simulated SMC: encoded values decoding back, key-table profiles opened through the
 * real connection, malformed profiles refused, and the backend's result codes, call counters,
 * failure plans and scripted values.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "Platform/Simulated/SimulatedSMCBackend.h"
#include "Platform/Simulated/SimulatedSMCDevice.h"
#include "Platform/Simulated/SimulatedSMCEncoding.h"
#include "Platform/Simulated/SimulatedSMCKeyTable.h"
#include "Sensors/Access/SMCConnection.h"
#include "Sensors/Access/SMCDecoder.h"

namespace varnel {
namespace simulated_smc_tests {

TEST(SimulatedSMCEncodingTests, EncodedValuesDecodeBack) {
    const std::pair<SMCDataType, double> cases[] = {
        {SMCDataType::float_, 25.0}, {SMCDataType::float_, -3.25}, {SMCDataType::sp78, 30.5},
        {SMCDataType::sp78, -0.5},   {SMCDataType::fpe2, 2000},    {SMCDataType::fpe2, 2000.25},
        {SMCDataType::uint8, 255},   {SMCDataType::sint8, -128},   {SMCDataType::uint16, 65535},
        {SMCDataType::sint16, -2},   {SMCDataType::uint32, 1e4},   {SMCDataType::flag, 1},
    };
    for (const auto& [type, value] : cases) {
        const std::optional<SMCBytes> bytes = encodeSMCValue(type, value);
        ASSERT_TRUE(bytes) << type.description() << ' ' << value;
        EXPECT_EQ(SMCDecoder::decode(*bytes, {*smcNaturalSize(type), type}), value) << type.description();
    }
    // Out-of-range values (256 in a uint8, a negative fpe2) and a type that has no numeric
    // encoding give nullopt.
    EXPECT_EQ(encodeSMCValue(SMCDataType::uint8, 256), std::nullopt);
    EXPECT_EQ(encodeSMCValue(SMCDataType::fpe2, -1), std::nullopt);
    EXPECT_EQ(encodeSMCValue(*SMCDataType::fromText("ch8*"), 1), std::nullopt);
    // sp78 is big-endian with 8 fraction bits: 30.5 × 256 = 7808 = 0x1E80. The float 25.0 is
    // 0x41C80000, stored little-endian.
    EXPECT_EQ(encodeSMCValue(SMCDataType::sp78, 30.5), (SMCBytes{0x1E, 0x80}));
    EXPECT_EQ(encodeSMCValue(SMCDataType::float_, 25.0), (SMCBytes{0x00, 0x00, 0xC8, 0x41}));
}

TEST(SimulatedSMCKeyTableTests, ProfilesLoadAndOpenThroughTheConnection) {
    struct Case {
        const char* profile;
        std::uint32_t keyCount;
        const char* brand;
    };
    // The expected key count is what the connection reports for each profile, which can differ
    // from the number of entries in the table.
    const Case cases[] = {
        {"m5-max", 1000, "Apple M5 Max"},
        {"m4-pro", 24, "Apple M4 Pro"},
        {"integer-fixed", 32, "Apple M1"},
        {"broken", 20, "Apple M5 Max"},
    };
    for (const Case& c : cases) {
        auto table = SimulatedSMCKeyTable::profile(c.profile);
        ASSERT_TRUE(table) << table.error();
        EXPECT_EQ(table->brand, c.brand);
        auto device = std::make_shared<SimulatedSMCDevice>(*table);
        auto connection = SMCConnection::open(device);
        ASSERT_TRUE(connection) << c.profile;
        EXPECT_EQ(connection->keyCount(), c.keyCount);
        // Key-at-index walks the table in its own order.
        EXPECT_EQ(connection->key(0), smcKey("#KEY"));
        // An index equal to the table's length is one past its last entry, so no key answers.
        EXPECT_EQ(connection->key(static_cast<std::uint32_t>(table->keys().size())), std::nullopt);
    }
}

TEST(SimulatedSMCKeyTableTests, ProfileValuesReadBackThroughTheWire) {
    auto table = SimulatedSMCKeyTable::profile("m5-max");
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(table->model, "Mac17,6");
    auto connection = SMCConnection::open(std::make_shared<SimulatedSMCDevice>(*table));
    ASSERT_TRUE(connection);
    // Reads a key as a provider would: key info first, then a read with that info, then decoding;
    // a failure at any step gives nullopt.
    const auto value = [&](const char* key) -> std::optional<double> {
        const std::optional<SMCKeyInfo> info = connection->keyInfo(*SMCKey::fromText(key));
        if (!info) return std::nullopt;
        const std::optional<SMCBytes> bytes = connection->read(*SMCKey::fromText(key), *info);
        return bytes ? SMCDecoder::decode(*bytes, *info) : std::nullopt;
    };
    EXPECT_EQ(value("FNum"), 2);
    EXPECT_EQ(value("TB0T"), 31.5);
    EXPECT_EQ(value("PPBR"), -3.25);
    EXPECT_EQ(value("Tz0u"), 47);
    // A key absent from the table already fails at key info.
    EXPECT_EQ(value("ZZZZ"), std::nullopt);
}

TEST(SimulatedSMCKeyTableTests, MalformedProfilesAreRefusedWithTheKeyNamed) {
    // Cases cover a key name too long, a value out of range for ui8, neither value nor bytes, an
    // unknown type, a bad hex digit, a result beyond one byte and a duplicate key.
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "not a JSON object"},
        {R"({"keys": 3})", "no \"keys\" array"},
        {R"({"keys": [{"key": "TOOLONG", "type": "ui8 ", "value": 1}]})", "TOOLONG"},
        {R"({"keys": [{"key": "TB0T", "type": "ui8 ", "value": 300}]})", "TB0T"},
        {R"({"keys": [{"key": "TB0T", "type": "ui8 "}]})", "TB0T"},
        {R"({"keys": [{"key": "TB0T", "type": "zzzz", "value": 1}]})", "TB0T"},
        {R"({"keys": [{"key": "TB0T", "type": "flt ", "bytes": "0g"}]})", "TB0T"},
        {R"({"keys": [{"key": "TB0T", "type": "ui8 ", "value": 1, "result": 256}]})", "TB0T"},
        {R"({"keys": [{"key": "TB0T", "type": "ui8 ", "value": 1}, {"key": "TB0T", "type": "ui8 ", "value": 2}]})",
         "twice"},
    };
    for (const auto& [text, named] : cases) {
        const auto table = SimulatedSMCKeyTable::fromJSON(text);
        ASSERT_FALSE(table) << text;
        EXPECT_NE(table.error().find(named), std::string::npos) << table.error();
    }
    // With "bytes" and a type that encodes no values, the size comes from the byte count: three
    // hex bytes give size 3.
    const auto raw =
        SimulatedSMCKeyTable::fromJSON(R"({"keys": [{"key": "KRAW", "type": "ch8*", "bytes": "414243"}]})");
    ASSERT_TRUE(raw) << raw.error();
    EXPECT_EQ(raw->keys()[0].info.size, 3U);
    EXPECT_EQ(raw->keys()[0].bytes, (SMCBytes{0x41, 0x42, 0x43}));
}

TEST(SimulatedSMCBackendTests, AnswersLikeAConnectionAndCounts) {
    auto table = SimulatedSMCKeyTable::profile("broken");
    ASSERT_TRUE(table) << table.error();
    SimulatedSMCBackend backend(*table);
    // The entry's result byte decides the lookup: 0x85 reports a failure, and 0x84 reports not
    // found, just like a key missing from the table.
    EXPECT_EQ(backend.lookUp(smcKey("PDTR")), SMCKeyLookup::failed());    // result 0x85
    EXPECT_EQ(backend.lookUp(smcKey("Tp0C")), SMCKeyLookup::notFound());  // result 0x84
    EXPECT_EQ(backend.lookUp(smcKey("ZZZZ")), SMCKeyLookup::notFound());
    EXPECT_EQ(backend.lookUp(smcKey("PSTR")), SMCKeyLookup::found({2, SMCDataType::uint16}));
    // The entry's read result 1 makes the read fail.
    EXPECT_EQ(backend.read(smcKey("F0Ac"), {4, SMCDataType::float_}), std::nullopt);  // read result 1
    // With size 0 the read fails, while the key's own size 2 succeeds.
    EXPECT_EQ(backend.read(smcKey("PSTR"), {0, SMCDataType::uint16}), std::nullopt);
    EXPECT_TRUE(backend.read(smcKey("PSTR"), {2, SMCDataType::uint16}));
    EXPECT_EQ(backend.key(1), smcKey("FNum"));
    // Counts are kept per key and per call kind, and failed calls count too: both PSTR reads, and
    // a total of 8 from four lookups, three reads and one key-at-index.
    EXPECT_EQ(backend.lookUpCount(smcKey("PDTR")), 1U);
    EXPECT_EQ(backend.readCount(smcKey("PSTR")), 2U);
    EXPECT_EQ(backend.keyAtIndexCount(), 1U);
    EXPECT_EQ(backend.totalCalls(), 8U);
}

TEST(SimulatedSMCBackendTests, FailurePlansAlwaysFirstCallsAndAtPass) {
    auto table = SimulatedSMCKeyTable::profile("m5-max");
    ASSERT_TRUE(table) << table.error();
    SimulatedSMCBackend backend(*table);
    const SMCKeyInfo sp78{2, SMCDataType::sp78};
    // firstCalls(2) fails the first two reads of TB0T, atPass(3) fails TB1T only while the pass is
    // 3, always fails every lookup of TB2T, and failKeyAtIndex(5) fails only index 5.
    backend.failRead(smcKey("TB0T"), SimulatedSMCBackend::FailurePlan::firstCalls(2));
    backend.failRead(smcKey("TB1T"), SimulatedSMCBackend::FailurePlan::atPass(3));
    backend.failLookUp(smcKey("TB2T"), SimulatedSMCBackend::FailurePlan::always());
    backend.failKeyAtIndex(5);

    std::vector<bool> tb0, tb1;
    // Each pass reads each key once, so TB0T's call count and the pass number line up.
    for (std::uint64_t pass = 0; pass < 5; ++pass) {
        backend.setPass(pass);
        tb0.push_back(backend.read(smcKey("TB0T"), sp78).has_value());
        tb1.push_back(backend.read(smcKey("TB1T"), sp78).has_value());
    }
    EXPECT_EQ(tb0, (std::vector<bool>{false, false, true, true, true}));
    EXPECT_EQ(tb1, (std::vector<bool>{true, true, true, false, true}));
    EXPECT_EQ(backend.lookUp(smcKey("TB2T")), SMCKeyLookup::failed());
    EXPECT_EQ(backend.key(5), std::nullopt);
    EXPECT_TRUE(backend.key(4));
}

TEST(SimulatedSMCBackendTests, ScriptsOverInstantsAndReads) {
    auto table = SimulatedSMCKeyTable::profile("m5-max");
    ASSERT_TRUE(table) << table.error();
    SimulatedSMCBackend backend(*table);
    const SMCKeyInfo flt{4, SMCDataType::float_};
    const auto decoded = [&](const char* key, SMCKeyInfo info) {
        const std::optional<SMCBytes> bytes = backend.read(*SMCKey::fromText(key), info);
        return bytes ? SMCDecoder::decode(*bytes, info) : std::nullopt;
    };
    using std::chrono::seconds;
    // The script is stepwise. Before its first instant the table's value answers; from each
    // instant on, that point's value holds until the next, so 9 s in still gives 5.0.
    const ContinuousInstant start{seconds(100)};
    backend.scriptOverTime(smcKey("PSVR"), {{start, 5.0}, {start + seconds(10), 7.5}});
    backend.setNow(start - seconds(1));
    EXPECT_EQ(decoded("PSVR", flt), 9.75);  // before the script: the table's value
    backend.setNow(start + seconds(9));
    EXPECT_EQ(decoded("PSVR", flt), 5.0);
    backend.setNow(start + seconds(10));
    EXPECT_EQ(decoded("PSVR", flt), 7.5);

    // Scripted reads answer their values in order, then keep repeating the last one.
    backend.scriptOverReads(smcKey("TB0T"), {30.0, 31.0});
    const SMCKeyInfo sp78{2, SMCDataType::sp78};
    EXPECT_EQ(decoded("TB0T", sp78), 30.0);
    EXPECT_EQ(decoded("TB0T", sp78), 31.0);
    EXPECT_EQ(decoded("TB0T", sp78), 31.0);
}

}  // namespace simulated_smc_tests
}  // namespace varnel
