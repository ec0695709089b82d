#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include "Foundation/Hash.h"

namespace varnel {

/// Why a plugged-in battery does not charge: it reached its charge limit (in percent, when
/// known), charging is on hold, another reason, or an unknown one. Equal by case and, for the
/// limit, by the limit (two absent limits are equal); hashed the same way.
class BatteryChargeHold {
public:
    struct ChargeLimit {
        std::optional<std::int64_t> percent{};
        friend bool operator==(const ChargeLimit&, const ChargeLimit&) = default;
    };
    struct OnHold {
        friend bool operator==(const OnHold&, const OnHold&) = default;
    };
    struct Other {
        friend bool operator==(const Other&, const Other&) = default;
    };
    struct Unknown {
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };
    using Case = std::variant<ChargeLimit, OnHold, Other, Unknown>;

    BatteryChargeHold(ChargeLimit value) : case_(value) {}
    BatteryChargeHold(OnHold value) : case_(value) {}
    BatteryChargeHold(Other value) : case_(value) {}
    BatteryChargeHold(Unknown value) : case_(value) {}

    static BatteryChargeHold chargeLimit(std::optional<std::int64_t> percent = std::nullopt) {
        return ChargeLimit{percent};
    }
    static BatteryChargeHold onHold() { return OnHold{}; }
    static BatteryChargeHold other() { return Other{}; }
    static BatteryChargeHold unknown() { return Unknown{}; }

    const Case& value() const noexcept { return case_; }

    /// The localised line shown for a hold: "Charged to 80 % Limit" (catalog key
    /// "Charged to %@ Limit"; the percentage as VNFormat shows it), "Charged to Limit" without a
    /// known limit, "Charging on Hold", and "Plugged in, not charging" for other, unknown and no
    /// hold.
    static std::string text(const std::optional<BatteryChargeHold>& hold);

    friend bool operator==(const BatteryChargeHold&, const BatteryChargeHold&) = default;

private:
    Case case_;
};

}  // namespace varnel

template <>
struct std::hash<varnel::BatteryChargeHold> {
    std::size_t operator()(const varnel::BatteryChargeHold& hold) const noexcept {
        const auto* limit = std::get_if<varnel::BatteryChargeHold::ChargeLimit>(&hold.value());
        return varnel::hashValues(hold.value().index(), limit ? limit->percent : std::nullopt);
    }
};
