#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace varnel {

class DefaultsValue;

/// Bytes stored under a key (the data kind).
struct DefaultsData {
    std::vector<std::uint8_t> bytes;

    friend bool operator==(const DefaultsData&, const DefaultsData&) = default;
};

/// An address stored under a key, kept as its text and never interpreted. It is a kind of its own:
/// text is not an address and an address is not text.
struct DefaultsURL {
    std::string text;

    friend bool operator==(const DefaultsURL&, const DefaultsURL&) = default;
};

/// A date stored under a key, to the millisecond (what the defaults file keeps of it). It is a kind
/// of its own: neither a number nor text is a date.
struct DefaultsDate {
    std::chrono::sys_time<std::chrono::milliseconds> time;

    /// `date` floored to its millisecond.
    static DefaultsDate from(std::chrono::system_clock::time_point date) {
        return {std::chrono::floor<std::chrono::milliseconds>(date)};
    }
    std::chrono::system_clock::time_point date() const {
        return std::chrono::time_point_cast<std::chrono::system_clock::duration>(time);
    }

    friend bool operator==(const DefaultsDate&, const DefaultsDate&) = default;
};

using DefaultsArray = std::vector<DefaultsValue>;
using DefaultsDictionary = std::map<std::string, DefaultsValue, std::less<>>;

/// One value of the user defaults: a boolean, a number (a whole number or a double), text, data,
/// an address, a date, an array or a dictionary with text keys.
///
/// The kinds stay apart: `true` is a boolean and not the number 1, the whole number 2 is not the
/// double 2.0, and two values are equal only when they are of one kind and hold equal contents
/// (the number readers of `Defaults` are where kinds meet).
class DefaultsValue {
public:
    using Storage = std::variant<bool, std::int64_t, double, std::string, DefaultsData, DefaultsURL,
                                 DefaultsDate, DefaultsArray, DefaultsDictionary>;

    DefaultsValue() = delete;
    DefaultsValue(bool value) : storage_(value) {}
    /// Any integer but `bool` is a whole number. Unsigned 64-bit integers are left out: they do not
    /// all fit.
    template <std::integral Integer>
    requires(!std::same_as<Integer, bool> && (std::is_signed_v<Integer> || sizeof(Integer) < 8))
        DefaultsValue(Integer value)
        : storage_(static_cast<std::int64_t>(value)) {}
    DefaultsValue(double value) : storage_(value) {}
    DefaultsValue(std::string value) : storage_(std::move(value)) {}
    DefaultsValue(std::string_view value) : storage_(std::string(value)) {}
    /// Text, never a boolean (a string literal would otherwise convert to `bool`).
    DefaultsValue(const char* value) : storage_(std::string(value)) {}
    DefaultsValue(DefaultsData value) : storage_(std::move(value)) {}
    DefaultsValue(DefaultsURL value) : storage_(std::move(value)) {}
    DefaultsValue(DefaultsDate value) : storage_(value) {}
    DefaultsValue(DefaultsArray value) : storage_(std::move(value)) {}
    DefaultsValue(DefaultsDictionary value) : storage_(std::move(value)) {}

    const Storage& storage() const { return storage_; }

    /// The value when it is of kind `T` (one of the `Storage` alternatives), else nullptr.
    template <class T>
    const T* as() const {
        return std::get_if<T>(&storage_);
    }

    friend bool operator==(const DefaultsValue&, const DefaultsValue&) = default;

private:
    Storage storage_;
};

}  // namespace varnel
