/*
 * Checks that a hardware profile's JSON becomes system values and device-tree nodes with the
 * expected bytes, and that malformed profiles fail with an error naming the entry at fault.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Simulated/SimulatedHardwareProfile.h"

namespace varnel {
namespace simulated_hardware_profile_tests {

// Reads through a 64-byte buffer, so a failed read and any value longer than that both come back
// empty here.
std::vector<std::uint8_t> readAll(SystemValueSource& source, const char* name) {
    std::array<std::uint8_t, 64> buffer{};
    const std::optional<std::size_t> size = source.read(name, buffer);
    if (!size) return {};
    return {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*size)};
}

TEST(SimulatedHardwareProfileTests, ValueEncodings) {
    // Each system-value form appears once: a string with an embedded zero, hex bytes, an int32, a
    // u32 array, a fill count and a string whose read fails. The three nodes cover a full node,
    // null fields and an empty object.
    auto profile = SimulatedHardwareProfile::fromJSON(R"({
        "systemValues": {"s": {"string": "P\u0000Q"}, "b": {"bytes": "00ff"}, "i": {"int32": -2},
                         "u": {"u32": [1, 256]}, "f": {"fill": 3}, "x": {"string": "a", "readFails": true}},
        "deviceTree": {"/n": [{"name": "a", "properties": {"z": {"bytes": "01"}, "a": {"bytes": "02"}}},
                              {"name": null, "properties": null}, {}]}})");
    ASSERT_TRUE(profile) << profile.error();
    SystemValueSource& values = profile->systemValues;
    EXPECT_EQ(readAll(values, "s"), (std::vector<std::uint8_t>{'P', 0, 'Q', 0}));
    EXPECT_EQ(readAll(values, "b"), (std::vector<std::uint8_t>{0x00, 0xFF}));
    // -2 as an int32 comes out little-endian two's complement: FE FF FF FF.
    EXPECT_EQ(readAll(values, "i"), (std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
    // Each u32 takes four little-endian bytes: 1 gives 01 00 00 00 and 256 gives 00 01 00 00.
    EXPECT_EQ(readAll(values, "u"), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(readAll(values, "f"), (std::vector<std::uint8_t>{'x', 'x', 'x'}));
    // The failing value still answers its size: "a" plus the terminating zero.
    EXPECT_EQ(values.size("x"), 2u);
    EXPECT_EQ(readAll(values, "x"), std::vector<std::uint8_t>{});
    std::array<std::uint8_t, 3> small{};
    // "s" is four bytes ('P', 0, 'Q', 0), so a three-byte buffer is too small.
    EXPECT_EQ(values.read("s", small), std::nullopt) << "a buffer smaller than the value fails";

    const auto nodes = profile->deviceTree.children("/n");
    ASSERT_TRUE(nodes);
    ASSERT_EQ(nodes->size(), 3u);
    EXPECT_EQ((*nodes)[0].name, "a");
    ASSERT_TRUE((*nodes)[0].properties);
    EXPECT_EQ((*nodes)[0].properties->front().first, "z") << "properties keep the file's order";
    // Null name or properties map to nullopt, while a node without a properties field gets an
    // empty list.
    EXPECT_EQ((*nodes)[1].name, std::nullopt);
    EXPECT_EQ((*nodes)[1].properties, std::nullopt);
    EXPECT_EQ((*nodes)[2].properties, (std::vector<std::pair<std::string, std::vector<std::uint8_t>>>{}));
    EXPECT_EQ(profile->deviceTree.children("/missing"), std::nullopt);
}

TEST(SimulatedHardwareProfileTests, ErrorsNameTheEntry) {
    // Each malformed text is paired with a piece its error must contain: three hex digits, an
    // unknown value form, a number where a value object belongs, and an object where a node array
    // belongs.
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "not a JSON object"},
        {R"({"systemValues": {"hw.model": {"bytes": "abc"}}})", "hw.model"},
        {R"({"systemValues": {"hw.model": {"text": "x"}}})", "hw.model"},
        {R"({"deviceTree": {"/cpus": [{"properties": {"cluster-type": 1}}]}})", "/cpus[0].cluster-type"},
        {R"({"deviceTree": {"/cpus": {}}})", "/cpus"},
    };
    for (const auto& [text, named] : cases) {
        const auto profile = SimulatedHardwareProfile::fromJSON(text);
        ASSERT_FALSE(profile) << text;
        EXPECT_NE(profile.error().find(named), std::string::npos) << profile.error();
    }
    // An unknown fixture name fails as well.
    EXPECT_FALSE(SimulatedHardwareProfile::profile("no-such-profile"));
}

}  // namespace simulated_hardware_profile_tests
}  // namespace varnel
