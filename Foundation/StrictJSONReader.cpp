/*
 * Implements the strict reader's field reads. Each public method looks its key up through member,
 * converts the value with numberIn, textIn or dateIn, and reports problems through fail, which
 * keeps only the first. After any failure, member returns null for every key. Required targets
 * then stay as they were, while optional targets are set to nullopt.
 */
#include "Foundation/StrictJSONReader.h"

#include <limits>
#include "Foundation/JSONReading.h"
#include "Foundation/ReferenceDate.h"

namespace varnel {

StrictJSONReader::StrictJSONReader(const Json& object, std::string path)
    : object_(object), path_(std::move(path)) {
    if (!object_.is_object()) {
        // The record itself is at fault: its path without the separator that precedes a key.
        std::string where = path_;
        // A path like "hourly.3." becomes "hourly.3", so a non-object element is named by its own
        // location.
        if (where.ends_with('.')) where.pop_back();
        error_ = DecodingError{DecodingProblem::notAnObject, std::move(where)};
    }
}

void StrictJSONReader::fail(DecodingProblem problem, std::string_view key) {
    // A failure's location is the path plus the key, so path "hourly.3." and key "time" give
    // "hourly.3.time".
    if (!error_) error_ = DecodingError{problem, path_ + std::string(key)};
}

std::string StrictJSONReader::nestedPath(std::string_view key) const {
    return path_ + std::string(key) + ".";
}

const StrictJSONReader::Json* StrictJSONReader::member(std::string_view key, bool required) {
    if (failed()) return nullptr;
    const Json* value = jsonMember(object_, key);
    // A missing optional field is not a failure: callers see null either way and decide.
    if (value == nullptr && required) fail(DecodingProblem::missingValue, key);
    return value;
}

std::optional<double> StrictJSONReader::numberIn(const Json* value, std::string_view key) {
    if (value == nullptr) return std::nullopt;
    if (!value->is_number()) {
        fail(DecodingProblem::wrongType, key);
        return std::nullopt;
    }
    return value->get<double>();
}

std::optional<std::string> StrictJSONReader::textIn(const Json* value, std::string_view key) {
    if (value == nullptr) return std::nullopt;
    auto read = jsonString(*value);
    if (!read) fail(DecodingProblem::wrongType, key);
    return read;
}

std::optional<Date> StrictJSONReader::dateIn(const Json* value, std::string_view key) {
    const auto seconds = numberIn(value, key);
    if (!seconds) return std::nullopt;
    // A number that dateFromSecondsSinceReferenceDate rejects counts as an invalid value rather
    // than a wrong type.
    const auto read = dateFromSecondsSinceReferenceDate(*seconds);
    if (!read) fail(DecodingProblem::invalidValue, key);
    return read;
}

void StrictJSONReader::number(std::string_view key, double& into) {
    if (const auto read = numberIn(member(key, true), key)) into = *read;
}

void StrictJSONReader::number(std::string_view key, std::optional<double>& into) {
    // This assigns nullopt when the key is absent, when the type is wrong, or when an earlier read
    // already failed.
    into = numberIn(member(key, false), key);
}

void StrictJSONReader::integer(std::string_view key, int& into) {
    const Json* value = member(key, true);
    // numberIn rejects non-numbers as wrongType first. A number that jsonInteger refuses, or one
    // past int's range (3000000000 > 2147483647), is an invalidValue.
    if (!numberIn(value, key)) return;
    const auto read = jsonInteger(*value);
    if (!read || *read < std::numeric_limits<int>::min() || *read > std::numeric_limits<int>::max())
        return fail(DecodingProblem::invalidValue, key);
    into = static_cast<int>(*read);
}

void StrictJSONReader::boolean(std::string_view key, bool& into) {
    const Json* value = member(key, true);
    if (value == nullptr) return;
    const auto read = jsonBoolean(*value);
    // Booleans are checked by jsonBoolean directly, so a number such as 1 is a wrong type here.
    if (!read) return fail(DecodingProblem::wrongType, key);
    into = *read;
}

void StrictJSONReader::text(std::string_view key, std::string& into) {
    if (auto read = textIn(member(key, true), key)) into = std::move(*read);
}

void StrictJSONReader::text(std::string_view key, std::optional<std::string>& into) {
    into = textIn(member(key, false), key);
}

void StrictJSONReader::date(std::string_view key, Date& into) {
    if (const auto read = dateIn(member(key, true), key)) into = *read;
}

void StrictJSONReader::date(std::string_view key, std::optional<Date>& into) {
    into = dateIn(member(key, false), key);
}

void StrictJSONReader::uuid(std::string_view key, UUID& into) {
    // A non-string value fails as wrongType in textIn, and text that UUID::fromString cannot parse
    // fails as invalidValue.
    const auto text = textIn(member(key, true), key);
    if (!text) return;
    const auto read = UUID::fromString(*text);
    if (!read) return fail(DecodingProblem::invalidValue, key);
    into = *read;
}

}  // namespace varnel
