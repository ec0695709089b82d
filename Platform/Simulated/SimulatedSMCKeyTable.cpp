/*
 * Builds a table of simulated SMC keys from a JSON document, read from a file or from a named
 * fixture, and lets callers look up, replace, set by number and remove entries. Each element of
 * "keys" is decoded into a key, type, size, value bytes and optional result bytes. The first bad
 * element or repeated key aborts the whole load with a message naming that key. Entries keep their
 * document order in keys_, and every lookup is a linear scan.
 */
#include "Platform/Simulated/SimulatedSMCKeyTable.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "Platform/Simulated/SimulatedSMCEncoding.h"

namespace varnel {

namespace {

// Upper- and lower-case digits are both accepted.
std::optional<int> keyHexDigit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// Returns nullopt for an odd length or any non-hex character, and an empty vector for empty text;
// "0a1F" gives {0x0A, 0x1F}.
std::optional<std::vector<std::uint8_t>> hexBytes(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const std::optional<int> high = keyHexDigit(text[i]);
        const std::optional<int> low = keyHexDigit(text[i + 1]);
        if (!high || !low) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
    }
    return bytes;
}

// Has three outcomes. An absent field gives nullopt and leaves error untouched. A field that is
// not an unsigned integer of at most 255, such as a negative or fractional number, gives nullopt
// and sets error. Otherwise it returns the byte.
std::optional<std::uint8_t> resultByte(const nlohmann::json& entry, const char* name, std::string& error) {
    const auto found = entry.find(name);
    if (found == entry.end()) return std::nullopt;
    if (!found->is_number_unsigned() || found->get<std::uint64_t>() > 255) {
        error = std::string(name) + " is not a byte";
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(found->get<std::uint64_t>());
}

// When both are present, "bytes" wins over "value". The size is "size" if given, else the length
// of "bytes", else the type's natural size. For example, type "sp78" with value 40.5 gives size 2
// and bytes 0x28 0x80.
std::expected<SimulatedSMCKey, std::string> decodeKey(const nlohmann::json& entry) {
    if (!entry.is_object()) return std::unexpected("a key entry is not an object");
    const auto keyText = entry.find("key");
    const auto typeText = entry.find("type");
    if (keyText == entry.end() || !keyText->is_string()) return std::unexpected("a key entry has no \"key\"");
    const std::string name = keyText->get<std::string>();
    const std::optional<SMCKey> key = SMCKey::fromText(name);
    if (!key) return std::unexpected("\"" + name + "\" is not a key");
    if (typeText == entry.end() || !typeText->is_string()) return std::unexpected(name + ": no \"type\"");
    const std::optional<SMCDataType> type = SMCDataType::fromText(typeText->get<std::string>());
    if (!type) return std::unexpected(name + ": the type is not four characters");

    // The size starts at 0 and is filled in at the end, and both result overrides start empty.
    SimulatedSMCKey result{*key, {0, *type}, {}, std::nullopt, std::nullopt};
    std::optional<std::uint32_t> size = smcNaturalSize(*type);
    if (const auto bytes = entry.find("bytes"); bytes != entry.end()) {
        const std::optional<std::vector<std::uint8_t>> raw =
            bytes->is_string() ? hexBytes(bytes->get<std::string>()) : std::nullopt;
        // A non-string "bytes", bad hex, and more than SMCBytes::capacity bytes all give this same
        // message.
        if (!raw || raw->size() > SMCBytes::capacity) return std::unexpected(name + ": \"bytes\" is not hex");
        result.bytes = SMCBytes(*raw);
        size = static_cast<std::uint32_t>(raw->size());
    } else if (const auto value = entry.find("value"); value != entry.end()) {
        const std::optional<SMCBytes> encoded =
            value->is_number() ? encodeSMCValue(*type, value->get<double>()) : std::nullopt;
        if (!encoded) return std::unexpected(name + ": the value does not fit the type");
        result.bytes = *encoded;
    } else {
        return std::unexpected(name + ": neither \"value\" nor \"bytes\"");
    }
    if (const auto explicitSize = entry.find("size"); explicitSize != entry.end()) {
        // The size is taken as given, without comparing it to the length of the bytes.
        if (!explicitSize->is_number_unsigned()) return std::unexpected(name + ": \"size\" is not a number");
        size = static_cast<std::uint32_t>(explicitSize->get<std::uint64_t>());
    }
    if (!size) return std::unexpected(name + ": an unknown type needs \"size\"");
    result.info.size = *size;

    // Both fields are read before error is checked, so when both are bad the message names the
    // later one.
    std::string error;
    result.result = resultByte(entry, "result", error);
    result.readResult = resultByte(entry, "readResult", error);
    if (!error.empty()) return std::unexpected(name + ": " + error);
    return result;
}

}  // namespace

std::expected<SimulatedSMCKeyTable, std::string> SimulatedSMCKeyTable::fromJSON(std::string_view text) {
    // Parsing with exceptions off yields a discarded value for malformed text instead of throwing.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::unexpected("not a JSON object");
    SimulatedSMCKeyTable table;
    // "brand" and "model" are optional, and non-string values for them are ignored without error.
    if (const auto brand = document.find("brand"); brand != document.end() && brand->is_string())
        table.brand = brand->get<std::string>();
    if (const auto model = document.find("model"); model != document.end() && model->is_string())
        table.model = model->get<std::string>();
    const auto keys = document.find("keys");
    if (keys == document.end() || !keys->is_array()) return std::unexpected("no \"keys\" array");
    for (const nlohmann::json& entry : *keys) {
        std::expected<SimulatedSMCKey, std::string> key = decodeKey(entry);
        if (!key) return std::unexpected(key.error());
        // Repeated keys are rejected, which keeps every key unique in keys_ for find and set.
        if (table.find(key->key)) return std::unexpected(key->key.description() + " is listed twice");
        table.keys_.push_back(*key);
    }
    return table;
}

std::expected<SimulatedSMCKeyTable, std::string> SimulatedSMCKeyTable::fromFile(
    const std::filesystem::path& path) {
    // The whole file is read as bytes into one string, and any decoding error is prefixed with the
    // path.
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::unexpected("cannot open " + path.string());
    std::ostringstream text;
    text << file.rdbuf();
    std::expected<SimulatedSMCKeyTable, std::string> table = fromJSON(text.str());
    if (!table) return std::unexpected(path.string() + ": " + table.error());
    return table;
}

std::expected<SimulatedSMCKeyTable, std::string> SimulatedSMCKeyTable::profile(std::string_view name) {
    // The fixture directory comes from the VARNEL_SIMULATED_FIXTURES macro; name "x" reads
    // "<dir>/x.json".
    return fromFile(std::filesystem::path(VARNEL_SIMULATED_FIXTURES) / (std::string(name) + ".json"));
}

// Returns a pointer into keys_, which set (when it appends) or remove may invalidate.
const SimulatedSMCKey* SimulatedSMCKeyTable::find(SMCKey key) const noexcept {
    const auto found =
        std::find_if(keys_.begin(), keys_.end(), [key](const auto& e) { return e.key == key; });
    return found == keys_.end() ? nullptr : &*found;
}

SimulatedSMCKey* SimulatedSMCKeyTable::find(SMCKey key) noexcept {
    // Reuses the const lookup and casts the result back, which is allowed because *this is
    // non-const here.
    return const_cast<SimulatedSMCKey*>(std::as_const(*this).find(key));
}

// An existing key is replaced in place and keeps its position, so key-at-index answers stay
// stable; a new key goes at the end.
void SimulatedSMCKeyTable::set(const SimulatedSMCKey& entry) {
    const auto found =
        std::find_if(keys_.begin(), keys_.end(), [&entry](const auto& e) { return e.key == entry.key; });
    if (found == keys_.end()) {
        keys_.push_back(entry);
    } else {
        *found = entry;
    }
}

// The size is always the type's natural size, and any result overrides are cleared. An unknown
// type or an out-of-range value returns false and leaves the table unchanged.
bool SimulatedSMCKeyTable::setValue(SMCKey key, SMCDataType type, double value) {
    const std::optional<SMCBytes> bytes = encodeSMCValue(type, value);
    const std::optional<std::uint32_t> size = smcNaturalSize(type);
    if (!bytes || !size) return false;
    set({key, {*size, type}, *bytes, std::nullopt, std::nullopt});
    return true;
}

bool SimulatedSMCKeyTable::remove(SMCKey key) {
    // Entries after a removed key shift down one position.
    const auto count = std::erase_if(keys_, [key](const auto& e) { return e.key == key; });
    return count > 0;
}

}  // namespace varnel
