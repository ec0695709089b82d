#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "Foundation/Clock.h"
#include "Foundation/ReferenceDate.h"
#include "Foundation/UUID.h"

// Two writers of the stored forms that StrictJSONReader reads, driven by one list of fields per
// record: a record type provides `describe(record, visitor)`, found by argument-dependent lookup,
// which hands each field in stored order to the writer (and, with a record to fill, to the reader).
// JSONValueWriter builds an nlohmann::ordered_json object (keys in that order); JSONTextWriter writes the
// same object straight as compact JSON text, without building the value first. Both write instants as seconds
// since 2001-01-01 00:00:00 UTC, identifiers as upper-case UUID text, and leave optional values out
// when absent (never null). A number that is not finite is written as null, as nlohmann writes it.

namespace varnel {

/// Builds the ordered_json object of a record.
class JSONValueWriter {
public:
    using Json = nlohmann::ordered_json;

    Json value = Json::object();

    void number(std::string_view key, double number) { value[std::string(key)] = number; }
    void number(std::string_view key, const std::optional<double>& number) {
        if (number) this->number(key, *number);
    }
    void integer(std::string_view key, int number) { value[std::string(key)] = number; }
    void boolean(std::string_view key, bool flag) { value[std::string(key)] = flag; }
    void text(std::string_view key, std::string_view text) { value[std::string(key)] = std::string(text); }
    void date(std::string_view key, Date date) { number(key, secondsSinceReferenceDate(date)); }
    void date(std::string_view key, const std::optional<Date>& date) {
        if (date) this->date(key, *date);
    }
    void uuid(std::string_view key, const UUID& id) { text(key, id.text()); }
    /// An enumeration case as its raw text (`toString`, found by argument-dependent lookup).
    template <class Enum, class Cases>
    void enumeration(std::string_view key, Enum which, const Cases& /*cases*/) {
        text(key, toString(which));
    }

    template <class Record>
    void object(std::string_view key, const Record& record) {
        value[std::string(key)] = valueOf(record);
    }

    template <class Record>
    void list(std::string_view key, const std::vector<Record>& records) {
        Json array = Json::array();
        for (const Record& record : records)
            array.push_back(valueOf(record));
        value[std::string(key)] = std::move(array);
    }

    /// The object of `record`.
    template <class Record>
    static Json valueOf(const Record& record) {
        JSONValueWriter writer;
        describe(record, writer);
        return std::move(writer.value);
    }
};

/// Writes a record as compact JSON text.
class JSONTextWriter {
public:
    /// A writer whose text starts with room for `expectedBytes`.
    explicit JSONTextWriter(std::size_t expectedBytes = 0) { text_.reserve(expectedBytes); }

    void number(std::string_view key, double number);
    void number(std::string_view key, const std::optional<double>& number) {
        if (number) this->number(key, *number);
    }
    void integer(std::string_view key, int number);
    void boolean(std::string_view key, bool flag);
    /// Writes `text` escaped; bytes that are no UTF-8 are written as U+FFFD.
    void text(std::string_view key, std::string_view text);
    void date(std::string_view key, Date date) { number(key, secondsSinceReferenceDate(date)); }
    void date(std::string_view key, const std::optional<Date>& date) {
        if (date) this->date(key, *date);
    }
    void uuid(std::string_view key, const UUID& id);
    /// An enumeration case as its raw text (`toString`, found by argument-dependent lookup).
    template <class Enum, class Cases>
    void enumeration(std::string_view key, Enum which, const Cases& /*cases*/) {
        text(key, toString(which));
    }

    template <class Record>
    void object(std::string_view key, const Record& record) {
        this->key(key);
        write(record);
    }

    template <class Record>
    void list(std::string_view key, const std::vector<Record>& records) {
        this->key(key);
        text_ += '[';
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (i > 0) text_ += ',';
            write(records[i]);
        }
        text_ += ']';
    }

    /// Writes `record` as one object.
    template <class Record>
    void write(const Record& record) {
        text_ += '{';
        first_ = true;
        describe(record, *this);
        text_ += '}';
        first_ = false;
    }

    /// Whether a number that is not finite was written (as null, which no reader of the stored
    /// forms takes back).
    bool wroteNonFinite() const noexcept { return wroteNonFinite_; }

    /// The text written so far.
    const std::string& text() const& noexcept { return text_; }
    std::string text() && noexcept { return std::move(text_); }

private:
    // Writes the separator and `"key":`. Keys are the stored forms' own ASCII names.
    void key(std::string_view key);

    std::string text_;
    bool first_ = true;
    bool wroteNonFinite_ = false;
};

}  // namespace varnel
