// libFuzzer entry for the property-list readers, the keyed-archive frame and the charge policy
// decoder. The input is read three ways: as a property list in whichever form it starts like, as
// a keyed archive of policy records (the data a charging preferences file holds), and as a whole
// charging preferences file. Whatever the bytes, the readers must stay inside them (the
// sanitizers check every access) and within their bounds, and what they accept must keep their
// promises: containers nested at most `PropertyListLimits::depth` deep, no more values than the
// limit, every text and key valid UTF-8, and a policy's limit from 1 to 100.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "Core/Readers/ChargePolicy.h"
#include "Core/Readers/PolicyRecord.h"
#include "Foundation/KeyedArchive.h"
#include "Foundation/PropertyListReader.h"

namespace {

using namespace varnel;

[[noreturn]] void broken() { __builtin_trap(); }

bool isUTF8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80         ? 1
                                   : lead >> 5 == 0x6  ? 2
                                   : lead >> 4 == 0xE  ? 3
                                   : lead >> 3 == 0x1E ? 4
                                                       : 0;
        if (length == 0 || text.size() - i < length) return false;
        char32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next >> 6 != 0x2) return false;
            codePoint = codePoint << 6 | (next & 0x3F);
        }
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < smallest[length] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint < 0xE000))
            return false;
        i += length;
    }
    return true;
}

/// Checks `value` and what it holds; `depth` counts the containers around it. Returns the number
/// of values it counts.
std::size_t check(const DefaultsValue& value, std::size_t depth) {
    if (const auto* text = value.as<std::string>()) {
        if (!isUTF8(*text)) broken();
        return 1;
    }
    const auto* elements = value.as<DefaultsArray>();
    const auto* members = value.as<DefaultsDictionary>();
    if (!elements && !members) return 1;
    if (depth >= PropertyListLimits::depth) broken();
    std::size_t count = 1;
    if (elements)
        for (const DefaultsValue& element : *elements)
            count += check(element, depth + 1);
    if (members) {
        for (const auto& [key, member] : *members) {
            if (!isUTF8(key)) broken();
            count += 1 + check(member, depth + 1);
        }
    }
    if (count > PropertyListLimits::values) broken();
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<DefaultsValue> value = readPropertyList(bytes);
    if (value) {
        check(*value, 0);
        if (const std::optional<KeyedArchive> archive = KeyedArchive::read(*value)) {
            if (const auto records = PolicyRecord::decodeArchive(*archive)) {
                for (const PolicyRecord& record : *records)
                    if (record.limit && (*record.limit < 1 || *record.limit > 100)) broken();
            }
        }
    }
    const std::optional<ChargePolicy> policy = ChargePolicy::decode(bytes);
    if (policy && policy->limit && (*policy->limit < 1 || *policy->limit > 100)) broken();
    return 0;
}
