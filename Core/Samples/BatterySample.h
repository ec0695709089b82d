#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Foundation/Clock.h"
#include "Foundation/Hash.h"
#include "Foundation/RawText.h"

namespace varnel::sampling {

enum class BatteryState : std::uint8_t { charging, discharging, pluggedNotCharging, charged };

inline constexpr std::array<BatteryState, 4> allBatteryStates{
    BatteryState::charging, BatteryState::discharging, BatteryState::pluggedNotCharging,
    BatteryState::charged};

constexpr std::string_view toString(BatteryState state) noexcept {
    switch (state) {
        case BatteryState::charging:
            return "charging";
        case BatteryState::discharging:
            return "discharging";
        case BatteryState::pluggedNotCharging:
            return "pluggedNotCharging";
        case BatteryState::charged:
            return "charged";
    }
    return {};
}

/// The state whose raw text equals `text` exactly (case-sensitive), or nullopt.
constexpr std::optional<BatteryState> batteryStateFromString(std::string_view text) noexcept {
    return caseFromRawText(text, allBatteryStates);
}

/// Why a battery on external power is not charging.
struct ChargeHold {
    /// Charging stopped at a charge limit, in percent of full charge (absent without a figure).
    struct ChargeLimit {
        std::optional<std::int64_t> limit;
        friend bool operator==(const ChargeLimit&, const ChargeLimit&) = default;
    };
    /// The system's charge policy holds charging.
    struct OnHold {
        friend bool operator==(const OnHold&, const OnHold&) = default;
    };
    /// The battery reports a not-charging reason code and no charge policy is in force.
    struct Other {
        std::int64_t reason = 0;
        friend bool operator==(const Other&, const Other&) = default;
    };
    /// Not charging for no reported reason.
    struct Unknown {
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };

    std::variant<ChargeLimit, OnHold, Other, Unknown> value;

    static ChargeHold chargeLimit(std::optional<std::int64_t> limit) { return {ChargeLimit{limit}}; }
    static ChargeHold onHold() { return {OnHold{}}; }
    static ChargeHold other(std::int64_t reason) { return {Other{reason}}; }
    static ChargeHold unknown() { return {Unknown{}}; }

    friend bool operator==(const ChargeHold&, const ChargeHold&) = default;
};

/// The external power adapter.
struct PowerAdapter {
    std::optional<std::int64_t> watts;  ///< rated power as the adapter reports it
    std::optional<std::string> name;

    friend bool operator==(const PowerAdapter&, const PowerAdapter&) = default;
};

/// One reading of the battery module.
struct BatterySample {
    Date timestamp{};
    double charge = 0;  ///< fraction of full charge, 0…1
    BatteryState state = BatteryState::discharging;
    bool isOnExternalPower = false;
    std::optional<double> timeToEmpty;  ///< seconds; only while discharging with a positive estimate
    std::optional<double> timeToFull;   ///< seconds; only while charging with a positive estimate
    std::optional<std::int64_t> cycleCount;
    std::optional<std::int64_t> designCapacity;   ///< in the unit the battery reports
    std::optional<std::int64_t> nominalCapacity;  ///< present full-charge capacity, same unit
    std::optional<std::string> condition;         ///< health condition as the system words it
    std::optional<double> voltage;                ///< volts
    std::optional<double> amperage;               ///< amperes, signed as the battery reports it
    std::optional<double> batteryPower;           ///< watts, voltage × amperage; only when both exist
    std::optional<double> systemPower;            ///< watts of the whole system; only when above 0
    std::optional<PowerAdapter> adapter;          ///< only on external power with adapter details
    std::optional<ChargeHold> chargeHold;         ///< only in pluggedNotCharging

    /// nominalCapacity ÷ designCapacity when both exist and the design capacity is above 0; not
    /// capped, so a battery above its design capacity gives more than 1.
    std::optional<double> health() const noexcept {
        if (!nominalCapacity || !designCapacity || *designCapacity <= 0) return std::nullopt;
        return static_cast<double>(*nominalCapacity) / static_cast<double>(*designCapacity);
    }

    friend bool operator==(const BatterySample&, const BatterySample&) = default;
};

/// The value of the battery history. Equality and hashing cover charge and power only.
struct BatteryHistoryValue {
    double charge = 0;
    std::optional<double> power;  ///< watts; a sum while powerSamples > 1 inside span arithmetic
    std::uint16_t powerSamples = 0;

    BatteryHistoryValue() = default;
    BatteryHistoryValue(double charge_, std::optional<double> power_)
        : charge(charge_), power(power_), powerSamples(power_ ? 1 : 0) {}

    friend bool operator==(const BatteryHistoryValue& a, const BatteryHistoryValue& b) noexcept {
        return a.charge == b.charge && a.power == b.power;
    }
};

}  // namespace varnel::sampling

template <>
struct std::hash<varnel::sampling::ChargeHold> {
    std::size_t operator()(const varnel::sampling::ChargeHold& hold) const noexcept {
        std::size_t seed = hold.value.index();
        if (auto* limit = std::get_if<varnel::sampling::ChargeHold::ChargeLimit>(&hold.value)) {
            varnel::hashCombine(seed, limit->limit);
        } else if (auto* other = std::get_if<varnel::sampling::ChargeHold::Other>(&hold.value)) {
            varnel::hashCombine(seed, other->reason);
        }
        return seed;
    }
};
template <>
struct std::hash<varnel::sampling::PowerAdapter> {
    std::size_t operator()(const varnel::sampling::PowerAdapter& a) const noexcept {
        return varnel::hashValues(a.watts, a.name);
    }
};
template <>
struct std::hash<varnel::sampling::BatteryHistoryValue> {
    std::size_t operator()(const varnel::sampling::BatteryHistoryValue& v) const noexcept {
        return varnel::hashValues(v.charge, v.power);
    }
};
