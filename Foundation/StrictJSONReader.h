#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "Foundation/Clock.h"
#include "Foundation/DecodingError.h"
#include "Foundation/RawText.h"
#include "Foundation/UUID.h"

namespace varnel {

/// Reads the fields of one JSON object strictly, for records that are read whole or not at all
/// (cached reports, stored places): a required field whose key is missing or null, or any field
/// whose value has the wrong JSON type or no value of the field, fails the record. The first
/// failure is kept and later reads change nothing, so a decoder reads every field and then asks
/// `failed()` once. A field into a std::optional is optional: absent when its key is missing or
/// null. Unknown keys are ignored.
///
/// It is the reading side of the writers of Foundation/JSONFieldWriters.h: a record's
/// `describe(record, visitor)` (found by argument-dependent lookup) hands each field to this
/// reader as it does to a writer, so one list of fields serves both directions. Instants are
/// numbers of seconds since 2001-01-01 00:00:00 UTC, identifiers the hyphenated UUID text in either
/// case, integers JSON numbers without a fractional part.
class StrictJSONReader {
public:
    using Json = nlohmann::ordered_json;

    /// A reader of `object`; fails at once with `notAnObject` when it is none. `path` prefixes the
    /// key of a failure ("hourly.3." for the fourth hour), so it names where in a document it lies.
    explicit StrictJSONReader(const Json& object, std::string path = {});

    /// The record that `value` holds, read through its `describe`.
    template <class Record>
    static std::expected<Record, DecodingError> read(const Json& value, std::string path = {}) {
        Record record{};
        StrictJSONReader reader(value, std::move(path));
        describe(record, reader);
        if (reader.failed()) return std::unexpected(reader.error());
        return record;
    }

    bool failed() const noexcept { return error_.has_value(); }
    /// The first failure; only meaningful when failed().
    const DecodingError& error() const { return *error_; }

    void number(std::string_view key, double& into);
    void number(std::string_view key, std::optional<double>& into);
    void integer(std::string_view key, int& into);
    void boolean(std::string_view key, bool& into);
    void text(std::string_view key, std::string& into);
    void text(std::string_view key, std::optional<std::string>& into);
    void date(std::string_view key, Date& into);
    void date(std::string_view key, std::optional<Date>& into);
    void uuid(std::string_view key, UUID& into);

    /// The case of `cases` whose raw text the string under `key` is, matched exactly.
    template <class Enum, std::size_t N>
    void enumeration(std::string_view key, Enum& into, const std::array<Enum, N>& cases) {
        std::optional<Enum> found;
        enumeration(key, found, cases);
        if (found)
            into = *found;
        else
            fail(DecodingProblem::missingValue, key);  // kept only when nothing failed before
    }

    template <class Enum, std::size_t N>
    void enumeration(std::string_view key, std::optional<Enum>& into, const std::array<Enum, N>& cases) {
        const auto text = textIn(member(key, false), key);
        if (!text) return;
        into = caseFromRawText(std::string_view(*text), cases);
        if (!into) fail(DecodingProblem::unknownCase, key);
    }

    /// The object under `key`, read into `into` through its `describe`.
    template <class Record>
    void object(std::string_view key, Record& into) {
        const Json* value = member(key, true);
        if (value == nullptr) return;
        take(read<Record>(*value, nestedPath(key)), into);
    }

    /// The array under `key`, each element read through its `describe`; one element that cannot be
    /// read fails the whole list.
    template <class Record>
    void list(std::string_view key, std::vector<Record>& into) {
        const Json* array = member(key, true);
        if (array == nullptr) return;
        if (!array->is_array()) return fail(DecodingProblem::wrongType, key);
        into.clear();
        into.reserve(array->size());
        const std::string path = nestedPath(key);
        for (std::size_t i = 0; i < array->size() && !failed(); ++i)
            take(read<Record>((*array)[i], path + std::to_string(i) + "."), into.emplace_back());
    }

private:
    // The value under `key`, or null when the key is missing or null (a failure when `required`)
    // or the reader has failed already.
    const Json* member(std::string_view key, bool required);
    void fail(DecodingProblem problem, std::string_view key);
    std::string nestedPath(std::string_view key) const;
    // The number, string or instant `value` holds, or nullopt when it is null (a missing key) or
    // of another type (a failure at `key`).
    std::optional<double> numberIn(const Json* value, std::string_view key);
    std::optional<std::string> textIn(const Json* value, std::string_view key);
    std::optional<Date> dateIn(const Json* value, std::string_view key);

    template <class Record>
    void take(std::expected<Record, DecodingError>&& read, Record& into) {
        if (read)
            into = std::move(*read);
        else if (!error_)
            error_ = std::move(read.error());
    }

    const Json& object_;
    std::string path_;
    std::optional<DecodingError> error_;
};

}  // namespace varnel
