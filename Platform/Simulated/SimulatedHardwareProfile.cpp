#include "Platform/Simulated/SimulatedHardwareProfile.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace varnel {

namespace {

using Json = nlohmann::ordered_json;

std::optional<int> hexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

void appendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(word >> shift));
}

std::expected<std::vector<std::uint8_t>, std::string> decodeBytes(const Json& value,
                                                                  const std::string& where) {
    if (!value.is_object()) return std::unexpected(where + ": not an object");
    std::vector<std::uint8_t> bytes;
    if (const auto text = value.find("string"); text != value.end() && text->is_string()) {
        const std::string& s = text->get_ref<const std::string&>();
        bytes.assign(s.begin(), s.end());
        bytes.push_back(0);
    } else if (const auto hex = value.find("bytes"); hex != value.end() && hex->is_string()) {
        const std::string& s = hex->get_ref<const std::string&>();
        if (s.size() % 2 != 0) return std::unexpected(where + ": odd number of hex digits");
        for (std::size_t i = 0; i < s.size(); i += 2) {
            const std::optional<int> high = hexDigit(s[i]);
            const std::optional<int> low = hexDigit(s[i + 1]);
            if (!high || !low) return std::unexpected(where + ": not hex");
            bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
        }
    } else if (const auto integer = value.find("int32");
               integer != value.end() && integer->is_number_integer()) {
        appendLittleEndian(bytes, static_cast<std::uint32_t>(integer->get<std::int32_t>()));
    } else if (const auto words = value.find("u32"); words != value.end() && words->is_array()) {
        for (const Json& word : *words) {
            if (!word.is_number_unsigned()) return std::unexpected(where + ": \"u32\" holds a non-word");
            appendLittleEndian(bytes, word.get<std::uint32_t>());
        }
    } else if (const auto fill = value.find("fill"); fill != value.end() && fill->is_number_unsigned()) {
        bytes.assign(fill->get<std::size_t>(), static_cast<std::uint8_t>('x'));
    } else {
        return std::unexpected(where + ": no \"string\", \"bytes\", \"int32\", \"u32\" or \"fill\"");
    }
    return bytes;
}

std::expected<DeviceTreeNode, std::string> decodeNode(const Json& entry, const std::string& where) {
    if (!entry.is_object()) return std::unexpected(where + ": not an object");
    DeviceTreeNode node;
    if (const auto name = entry.find("name"); name != entry.end() && name->is_string()) {
        node.name = name->get<std::string>();
    }
    const auto properties = entry.find("properties");
    if (properties == entry.end()) {
        node.properties.emplace();
    } else if (properties->is_object()) {
        node.properties.emplace();
        for (const auto& [key, value] : properties->items()) {
            auto bytes = decodeBytes(value, where + "." + key);
            if (!bytes) return std::unexpected(bytes.error());
            node.properties->emplace_back(key, std::move(*bytes));
        }
    } else if (!properties->is_null()) {
        return std::unexpected(where + ": \"properties\" is not an object");
    }
    return node;
}

}  // namespace

std::expected<SimulatedHardwareProfile, std::string> SimulatedHardwareProfile::fromJSON(
    std::string_view text) {
    const Json document = Json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::unexpected("not a JSON object");
    SimulatedHardwareProfile profile;
    if (const auto values = document.find("systemValues"); values != document.end()) {
        if (!values->is_object()) return std::unexpected("\"systemValues\" is not an object");
        for (const auto& [name, value] : values->items()) {
            auto bytes = decodeBytes(value, name);
            if (!bytes) return std::unexpected(bytes.error());
            const auto fails = value.find("readFails");
            profile.systemValues.set(
                name, {std::move(*bytes), fails != value.end() && fails->is_boolean() && fails->get<bool>()});
        }
    }
    if (const auto tree = document.find("deviceTree"); tree != document.end()) {
        if (!tree->is_object()) return std::unexpected("\"deviceTree\" is not an object");
        for (const auto& [path, children] : tree->items()) {
            if (!children.is_array()) return std::unexpected(path + ": not an array");
            std::vector<DeviceTreeNode> nodes;
            for (std::size_t i = 0; i < children.size(); ++i) {
                auto node = decodeNode(children[i], path + "[" + std::to_string(i) + "]");
                if (!node) return std::unexpected(node.error());
                nodes.push_back(std::move(*node));
            }
            profile.deviceTree.setChildren(path, std::move(nodes));
        }
    }
    return profile;
}

std::expected<SimulatedHardwareProfile, std::string> SimulatedHardwareProfile::fromFile(
    const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::unexpected("cannot open " + path.string());
    std::ostringstream text;
    text << file.rdbuf();
    auto profile = fromJSON(text.str());
    if (!profile) return std::unexpected(path.string() + ": " + profile.error());
    return profile;
}

std::expected<SimulatedHardwareProfile, std::string> SimulatedHardwareProfile::profile(
    std::string_view name) {
    return fromFile(std::filesystem::path(VARNEL_SIMULATED_FIXTURES) / (std::string(name) + ".json"));
}

}  // namespace varnel
