/*
 * Decodes charge policy records from a keyed archive. decodeArchive follows the root reference to
 * an array, and decode turns each element instance into a PolicyRecord by checking its class name
 * and reading the "reason", "soclimit" and "terminated" fields. A field that is missing keeps its
 * default. A malformed reason or terminated field, or any element that fails, turns the whole
 * result into nullopt.
 */
#include "Core/Readers/PolicyRecord.h"

namespace varnel {

std::optional<PolicyRecord> PolicyRecord::decode(const KeyedArchive& archive, const DefaultsValue& instance) {
    // Only instances archived under the expected class name are read; their fields are then taken
    // as a dictionary.
    if (archive.className(instance) != archivedClassName) return std::nullopt;
    const DefaultsDictionary& fields = *instance.as<DefaultsDictionary>();
    PolicyRecord record;

    if (const auto reason = fields.find("reason"); reason != fields.end()) {
        // The reason is held as a reference to another archived object, not inline, so a value
        // that is not a reference refuses the record.
        const std::optional<std::uint64_t> number = KeyedArchive::reference(reason->second);
        if (!number) return std::nullopt;
        // The null reference stands for no reason: the reason stays absent and the record is still
        // accepted.
        if (*number != KeyedArchive::nullReference) {
            const DefaultsValue* object = archive.object(*number);
            const std::string* text = object ? object->as<std::string>() : nullptr;
            if (!text) return std::nullopt;
            record.reason = *text;
        }
    }
    if (const auto limit = fields.find("soclimit"); limit != fields.end()) {
        const std::int64_t* percent = limit->second.as<std::int64_t>();
        // A limit outside 1…100, or one that is not an integer, is ignored rather than refused: 0
        // or 150 leaves the limit absent while the record still decodes.
        if (percent && *percent >= 1 && *percent <= 100) record.limit = *percent;
    }
    if (const auto terminated = fields.find("terminated"); terminated != fields.end()) {
        // Accepts either a boolean or an integer; any nonzero integer counts as terminated.
        if (const bool* flag = terminated->second.as<bool>()) {
            record.terminated = *flag;
        } else if (const std::int64_t* number = terminated->second.as<std::int64_t>()) {
            record.terminated = *number != 0;
        } else {
            return std::nullopt;
        }
    }
    return record;
}

std::optional<std::vector<PolicyRecord>> PolicyRecord::decodeArchive(const KeyedArchive& archive) {
    const std::optional<std::uint64_t> root = archive.topReference(KeyedArchive::rootKey);
    const DefaultsValue* array = root ? archive.object(*root) : nullptr;
    const std::optional<std::vector<std::uint64_t>> elements =
        array ? archive.arrayElements(*array) : std::nullopt;
    if (!elements) return std::nullopt;
    std::vector<PolicyRecord> records;
    records.reserve(elements->size());
    for (const std::uint64_t element : *elements) {
        const DefaultsValue* instance = archive.object(element);
        std::optional<PolicyRecord> record = instance ? decode(archive, *instance) : std::nullopt;
        // A single element that fails refuses the whole archive instead of being skipped.
        if (!record) return std::nullopt;
        records.push_back(std::move(*record));
    }
    return records;
}

}  // namespace varnel
