#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace varnel {

/// The program's own average CPU use as the settings show it.
class OwnCPUUseState {
public:
    /// The average in percent (100 is one full core) over `activeSeconds` of active time.
    struct Average {
        double percent = 0;
        double activeSeconds = 0;
        friend bool operator==(const Average&, const Average&) = default;
    };
    /// The program has not run long enough for a reliable average.
    struct NotYetReliable {
        friend bool operator==(const NotYetReliable&, const NotYetReliable&) = default;
    };

    static OwnCPUUseState average(double percent, double activeSeconds) {
        return OwnCPUUseState(Average{percent, activeSeconds});
    }
    static OwnCPUUseState notYetReliable() { return OwnCPUUseState(NotYetReliable{}); }

    /// The average, or none for `notYetReliable`.
    std::optional<Average> averageValue() const {
        if (const Average* value = std::get_if<Average>(&case_)) return *value;
        return std::nullopt;
    }
    bool isNotYetReliable() const { return std::holds_alternative<NotYetReliable>(case_); }

    /// Doubles compare by numeric value.
    friend bool operator==(const OwnCPUUseState&, const OwnCPUUseState&) = default;

private:
    explicit OwnCPUUseState(std::variant<Average, NotYetReliable> value) : case_(value) {}
    std::variant<Average, NotYetReliable> case_;
};

/// The text of an average CPU use of `percent` (100 is one core): "—" when negative or not
/// finite; from 0.01 on, 2 significant digits in `locale` (none: the current locale) with U+202F
/// before "%"; below that (0 included) the localised "Less than 0.01 %", whose number is in the
/// current locale.
std::string ownCPUUseText(double percent, std::optional<std::string_view> locale = std::nullopt);

/// The localised text the settings show for `notYetReliable`.
std::string ownCPUUseNotYetReliableText();

}  // namespace varnel
