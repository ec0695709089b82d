/*
 * Tests creating HIDTemperatureReader on a simulated HID event system and reading temperatures
 * through it. Creation looks up six symbols in a fixed order, creates a client, sets a matching
 * dictionary and keeps only the services whose product text is one of the asked-for names. Each
 * read then asks those kept services for a value and groups the plausible ones by name. The
 * simulated system records every symbol lookup and counts live clients, so the tests can check
 * that binding stops at the first missing symbol and that the reader gives its client back. A last
 * test checks that the simulated system's JSON fixture parser refuses malformed input.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Platform/Simulated/SimulatedHIDEventSystem.h"
#include "Sensors/Access/HIDTemperatureReader.h"

namespace varnel {
namespace hid_temperature_reader_tests {

using Service = SimulatedHIDEventSystem::Service;

// The exact order in which make looks up its symbols; CreationFailuresAreReasons removes each one
// in turn and expects the lookups to end with the removed name.
const std::vector<std::string> boundOrder{
    "IOHIDEventSystemClientCreate",       "IOHIDEventSystemClientSetMatching",
    "IOHIDEventSystemClientCopyServices", "IOHIDServiceClientCopyProperty",
    "IOHIDServiceClientCopyEvent",        "IOHIDEventGetFloatValue"};

TEST(HIDTemperatureReaderTests, KeepsAskedForServicesInOrderAndReadsThem) {
    auto system = SimulatedHIDEventSystem::fixture("hid-services");
    ASSERT_TRUE(system) << system.error();
    // Two names are asked for; services carrying other names, such as "PMU tdie1", are dropped at
    // creation.
    const auto reader = HIDTemperatureReader::make(&*system, {"NAND CH0 temp", "gas gauge battery"});
    ASSERT_TRUE(reader);
    EXPECT_EQ(system->lookups(), boundOrder);
    // make sets exactly this two-key matching dictionary, with these values, before copying the
    // services.
    EXPECT_EQ(system->matching(), (PropertyDictionary{{"PrimaryUsagePage", PropertyValue(0xFF00)},
                                                      {"PrimaryUsage", PropertyValue(5)}}));
    // A non-text product and a service without one are never kept.
    EXPECT_EQ((*reader)->serviceNames(), (std::vector<std::string>{"NAND CH0 temp", "gas gauge battery",
                                                                   "NAND CH0 temp", "gas gauge battery"}));

    // The battery service without an event is skipped; the other one answers.
    EXPECT_EQ((*reader)->readTemperatures({"NAND CH0 temp", "gas gauge battery"}),
              (HIDTemperatures{{"NAND CH0 temp", {41.5, 43.0}}, {"gas gauge battery", {29.5}}}));
    // A query for a subset of the kept names returns only that subset, and a name read alone gives
    // the same value it gave in the larger query.
    EXPECT_EQ((*reader)->readTemperatures({"gas gauge battery"}),
              (HIDTemperatures{{"gas gauge battery", {29.5}}}));
    // A name not asked for at creation never answers, even though a service carries it.
    EXPECT_EQ((*reader)->readTemperatures({"PMU tdie1"}), HIDTemperatures{});
    // An empty query is not an error; it just gives an empty result.
    EXPECT_EQ((*reader)->readTemperatures({}), HIDTemperatures{});
}

TEST(HIDTemperatureReaderTests, KeepsOnlyPlausibleTemperatures) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // The plausible range is -20 to 150 inclusive: both ends are kept, while values just outside
    // them, both signed zeros, both infinities and NaN are dropped.
    const struct {
        double value;
        bool kept;
    } cases[] = {{41.5, true},       {-20, true},
                 {150, true},        {0, false},
                 {-0.0, false},      {-20.5, false},
                 {150.1, false},     {infinity, false},
                 {-infinity, false}, {std::numeric_limits<double>::quiet_NaN(), false}};
    for (const auto& c : cases) {
        // A fresh system and reader for each case, so no value carries over from the previous
        // case; a Service is a product value and a temperature.
        SimulatedHIDEventSystem system({Service{PropertyValue("NAND CH0 temp"), c.value}});
        const auto reader = HIDTemperatureReader::make(&system, {"NAND CH0 temp"});
        ASSERT_TRUE(reader);
        const HIDTemperatures expected =
            c.kept ? HIDTemperatures{{"NAND CH0 temp", {c.value}}} : HIDTemperatures{};
        EXPECT_EQ((*reader)->readTemperatures({"NAND CH0 temp"}), expected) << c.value;
    }
}

TEST(HIDTemperatureReaderTests, CreationFailuresAreReasons) {
    const std::vector<Service> services{{PropertyValue("NAND CH0 temp"), 40.0}};
    {
        SimulatedHIDEventSystem system(services);
        // An empty name set fails as missing before any symbol is looked up, and so does a null
        // system.
        EXPECT_EQ(HIDTemperatureReader::make(&system, {}).error(), UnavailableReason::missing);
        EXPECT_TRUE(system.lookups().empty()) << "an empty name set loads nothing";
        EXPECT_EQ(HIDTemperatureReader::make(nullptr, {"NAND CH0 temp"}).error(), UnavailableReason::missing);
    }
    // Removing symbol k fails creation, and the lookups are the first k + 1 names; for k = 2 that
    // is Create, SetMatching and CopyServices.
    for (std::size_t missing = 0; missing < boundOrder.size(); ++missing) {
        SimulatedHIDEventSystem system(services);
        system.removeSymbol(boundOrder[missing]);
        EXPECT_EQ(HIDTemperatureReader::make(&system, {"NAND CH0 temp"}).error(), UnavailableReason::missing);
        // Nothing after the first missing symbol is looked up.
        EXPECT_EQ(system.lookups(),
                  std::vector<std::string>(boundOrder.begin(), boundOrder.begin() + missing + 1));
    }
    {
        SimulatedHIDEventSystem system(services);
        // A client that cannot be created counts as missing, unlike a null service list below,
        // which counts as an unexpected response.
        system.setClientCreationFails(true);
        EXPECT_EQ(HIDTemperatureReader::make(&system, {"NAND CH0 temp"}).error(), UnavailableReason::missing);
    }
    {
        SimulatedHIDEventSystem system(services);
        system.setServicesNull(true);
        EXPECT_EQ(HIDTemperatureReader::make(&system, {"NAND CH0 temp"}).error(),
                  UnavailableReason::unexpectedResponse);
        // The failure releases the client it had already created, leaving no live client.
        EXPECT_EQ(system.liveClients(), 0) << "the client is released with the failed reader";
    }
    {
        SimulatedHIDEventSystem system(services);
        // The only service carries another name, so creation fails as missing rather than giving a
        // reader that can never answer.
        EXPECT_EQ(HIDTemperatureReader::make(&system, {"gas gauge battery"}).error(),
                  UnavailableReason::missing);
    }
}

// The reader holds exactly one client for its whole life, and each read asks the system again
// instead of reusing an earlier value.
TEST(HIDTemperatureReaderTests, ReaderHoldsItsClientAndSeesValueChanges) {
    SimulatedHIDEventSystem system({{PropertyValue("NAND CH0 temp"), 40.0}});
    {
        auto reader = HIDTemperatureReader::make(&system, {"NAND CH0 temp"});
        ASSERT_TRUE(reader);
        EXPECT_EQ(system.liveClients(), 1);
        // Taking service 0's value away makes its read empty; giving it a new value makes the next
        // read return that value.
        system.setValue(0, std::nullopt);
        EXPECT_EQ((*reader)->readTemperatures({"NAND CH0 temp"}), HIDTemperatures{});
        system.setValue(0, 44.0);
        EXPECT_EQ((*reader)->readTemperatures({"NAND CH0 temp"}),
                  (HIDTemperatures{{"NAND CH0 temp", {44.0}}}));
    }
    // Destroying the reader at the end of the block released its client.
    EXPECT_EQ(system.liveClients(), 0);
}

TEST(SimulatedHIDEventSystemTests, RejectsMalformedFixtures) {
    // Refused in turn: an array, an object without services, an entry that is not an object, an
    // entry without a value, a value that is not a number, and a product given as an array.
    for (const char* text :
         {"[]", "{}", R"({"services":[1]})", R"({"services":[{"product":"x"}]})",
          R"({"services":[{"value":"hot"}]})", R"({"services":[{"product":[1],"value":1}]})"})
        EXPECT_FALSE(SimulatedHIDEventSystem::fromJSON(text)) << text;
}

}  // namespace hid_temperature_reader_tests
}  // namespace varnel
