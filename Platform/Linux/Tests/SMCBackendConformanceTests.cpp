// The rules every SMC back end keeps, run against each: the Linux one over captured sysfs trees and
// the simulated one over its machine profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/Linux/LinuxSMCBackend.h"
#include "Platform/Linux/LinuxSensorMap.h"
#include "Platform/Linux/Tests/Support/FixtureTree.h"
#include "Platform/Simulated/SimulatedSMCBackend.h"
#include "Platform/Simulated/SimulatedSMCKeyTable.h"

namespace varnel {
namespace smc_backend_conformance_tests {

/// A back end with what it reads from kept alive beside it.
struct Machine {
    // Declared before backend, so it is destroyed after the back end built from its root.
    std::unique_ptr<test::FixtureTree> tree;
    // Null when a simulated profile is unknown; SetUp fails the test in that case.
    std::unique_ptr<SMCBackend> backend;
};

struct BackendCase {
    // Also the suffix of each instantiated test's name.
    std::string name;
    std::function<Machine()> make;
};

// Maps the sensors found under the fixture tree's root and builds a Linux back end from that map.
// The tree is kept in the Machine for as long as the back end is.
Machine linuxMachine(const char* fixture) {
    Machine machine;
    machine.tree = std::make_unique<test::FixtureTree>(fixture);
    machine.backend = LinuxSMCBackend::make(mapLinuxSensors(machine.tree->root()));
    return machine;
}

// Needs no tree: the simulated back end holds its key table itself. An unknown profile leaves
// backend null.
Machine simulatedMachine(const char* profile) {
    Machine machine;
    if (auto table = SimulatedSMCKeyTable::profile(profile))
        machine.backend = std::make_unique<SimulatedSMCBackend>(std::move(*table));
    return machine;
}

class SMCBackendConformance : public ::testing::TestWithParam<BackendCase> {
protected:
    void SetUp() override {
        // make is called for every test, so each test gets a fresh back end.
        machine_ = GetParam().make();
        // An ASSERT in SetUp stops the test before its body can dereference a null back end.
        ASSERT_NE(machine_.backend, nullptr) << GetParam().name;
    }
    SMCBackend& backend() { return *machine_.backend; }
    /// The keys listed from index 0 up to the first index without one.
    std::vector<SMCKey> listed() {
        std::vector<SMCKey> keys;
        // The 100,000 cap ends the loop if a back end never stops answering.
        for (std::uint32_t index = 0; index < 100'000; ++index) {
            const std::optional<SMCKey> key = backend().key(index);
            if (!key) break;
            keys.push_back(*key);
        }
        return keys;
    }

private:
    Machine machine_;
};

// Key codes must be distinct. Indexes at the count, just past it and at UINT32_MAX return nothing,
// and a second listing matches the first index by index.
TEST_P(SMCBackendConformance, ListsDistinctKeysThenNothing) {
    const std::vector<SMCKey> keys = listed();
    ASSERT_FALSE(keys.empty());
    std::set<std::uint32_t> codes;
    for (const SMCKey key : keys)
        EXPECT_TRUE(codes.insert(key.code).second) << key.description() << " is listed twice";
    const auto count = static_cast<std::uint32_t>(keys.size());
    EXPECT_EQ(backend().key(count), std::nullopt);
    EXPECT_EQ(backend().key(count + 1), std::nullopt);
    EXPECT_EQ(backend().key(UINT32_MAX), std::nullopt);
    // Listing again gives the same keys in the same order.
    EXPECT_EQ(listed().size(), keys.size());
    for (std::uint32_t index = 0; index < count; ++index)
        EXPECT_EQ(backend().key(index), keys[index]) << index;
}

// Each listed key must look up as found, with a size from 1 to 32 bytes, and keyInfo must agree
// with what lookUp reports.
TEST_P(SMCBackendConformance, EveryListedKeyIsFoundWithAUsableSize) {
    for (const SMCKey key : listed()) {
        const SMCKeyLookup lookup = backend().lookUp(key);
        ASSERT_EQ(lookup.kind(), SMCKeyLookup::Kind::found) << key.description();
        const SMCKeyInfo info = *lookup.info();
        EXPECT_GE(info.size, 1u) << key.description();
        EXPECT_LE(info.size, 32u) << key.description();
        EXPECT_EQ(backend().keyInfo(key), info) << key.description();
    }
}

// Probe keys a back end does list are skipped. For the rest, lookUp must say not found and keyInfo
// must give nothing. A read must give nothing even with a real key's info, borrowed from the first
// listed key.
TEST_P(SMCBackendConformance, AKeyItLacksIsNotFoundAndReadsNothing) {
    const std::vector<SMCKey> keys = listed();
    for (const char* text : {"ZZZZ", "zz0!", "    "}) {
        const SMCKey key = *SMCKey::fromText(text);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        EXPECT_EQ(backend().lookUp(key), SMCKeyLookup::notFound()) << text;
        EXPECT_EQ(backend().keyInfo(key), std::nullopt) << text;
        // Needed before keys.front() is taken.
        ASSERT_FALSE(keys.empty());
        const SMCKeyInfo borrowed = *backend().keyInfo(keys.front());
        EXPECT_EQ(backend().read(key, borrowed), std::nullopt) << text;
    }
}

// Every test runs against each of the four back ends, named by BackendCase::name.
INSTANTIATE_TEST_SUITE_P(
    Backends, SMCBackendConformance,
    ::testing::Values(BackendCase{"LinuxIntelLaptop", [] { return linuxMachine("sensors-intel-laptop"); }},
                      BackendCase{"LinuxAMDDesktop", [] { return linuxMachine("sensors-amd-desktop"); }},
                      BackendCase{"SimulatedM5Max", [] { return simulatedMachine("m5-max"); }},
                      BackendCase{"SimulatedM4Pro", [] { return simulatedMachine("m4-pro"); }}),
    [](const ::testing::TestParamInfo<BackendCase>& backend) { return backend.param.name; });

}  // namespace smc_backend_conformance_tests
}  // namespace varnel
