/*
 * Combines the batteries and adapters listed under the power_supply folder into one
 * BatteryReading, reading every attribute afresh on each read call. readBatteryFiles gathers a
 * battery's raw micro-unit figures into a BatteryFiles, whose helpers derive volts, signed and
 * absolute amperes, and watts. fillLevelAndTimes, fillCapacities and fillElectrical then each fill
 * their part of the reading, working over either the energy or the charge attributes through a
 * Family of member pointers. External power is taken from the adapters' online attribute, or
 * inferred from the batteries when no adapter reports one. chargePolicy answers from a configured
 * policy file when one was given, and otherwise from the charge behaviour or end threshold the
 * batteries expose.
 */
#include "Platform/Linux/LinuxBatterySource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Linux/KeptOpenFile.h"
#include "Platform/Linux/PowerSupplyFolders.h"

namespace varnel {

namespace {

// Power supply figures are in micro-units, and this factor turns them into whole units.
constexpr double micro = 1e-6;
constexpr double secondsPerHour = 3600;

/// The sum of `values`; nullopt when any is absent, there are none, or the sum does not fit.
std::optional<std::int64_t> sumOfAll(std::span<const std::optional<std::int64_t>> values) {
    // One missing figure spoils the sum, so {5, nullopt} gives nullopt and a total never covers
    // only some of the batteries.
    if (values.empty()) return std::nullopt;
    std::int64_t sum = 0;
    for (const std::optional<std::int64_t>& value : values) {
        // __builtin_add_overflow both adds and reports overflow, so a sum beyond the int64 range
        // becomes nullopt.
        if (!value || __builtin_add_overflow(sum, *value, &sum)) return std::nullopt;
    }
    return sum;
}

/// One battery's attributes as the driver gives them (µWh, µAh, µV, µA, µW, seconds).
struct BatteryFiles {
    std::optional<std::string> status;
    std::optional<std::int64_t> capacity;
    std::optional<std::int64_t> energyNow, energyFull, energyFullDesign;
    std::optional<std::int64_t> chargeNow, chargeFull, chargeFullDesign;
    std::optional<std::int64_t> voltageNow, currentNow, powerNow;
    std::optional<std::int64_t> timeToEmptyNow, timeToFullNow;
    std::optional<std::int64_t> cycleCount;
    std::optional<std::string> health;

    // Statuses are compared exactly, so "Full", "Not charging" or a missing status is neither
    // charging nor discharging.
    bool isCharging() const { return status == "Charging"; }
    bool isDischarging() const { return status == "Discharging"; }

    std::optional<double> volts() const {
        if (!voltageNow) return std::nullopt;
        return static_cast<double>(*voltageNow) * micro;
    }

    /// Amperes, negative while discharging; from the current, or the power over the voltage.
    std::optional<double> amperes() const {
        double value = 0;
        if (currentNow) {
            value = static_cast<double>(*currentNow) * micro;
        } else if (powerNow && voltageNow && *voltageNow > 0) {
            // Microwatts over microvolts cancel straight to amperes: 15,000,000 µW over 12,000,000
            // µV gives 1.25 A.
            value = static_cast<double>(*powerNow) / static_cast<double>(*voltageNow);
        } else {
            return std::nullopt;
        }
        // The status decides the sign whatever sign the driver reported, and with neither status
        // the driver's own sign is kept.
        if (isDischarging()) return -std::abs(value);
        if (isCharging()) return std::abs(value);
        return value;
    }

    /// Watts flowing in or out, whatever the direction.
    std::optional<double> watts() const {
        // power_now wins when present; otherwise the power is volts times amperes.
        if (powerNow) return std::abs(static_cast<double>(*powerNow) * micro);
        const std::optional<double> v = volts();
        const std::optional<double> i = amperes();
        if (v && i) return std::abs(*v * *i);
        return std::nullopt;
    }

    /// Amperes flowing in or out, whatever the direction.
    std::optional<double> absoluteAmperes() const {
        const std::optional<double> i = amperes();
        if (!i) return std::nullopt;
        return std::abs(*i);
    }
};

BatteryFiles readBatteryFiles(const std::string& supply) {
    BatteryFiles b;
    b.status = powerSupplyAttribute(supply, "status");
    b.capacity = powerSupplyInteger(supply, "capacity");
    b.energyNow = powerSupplyInteger(supply, "energy_now");
    b.energyFull = powerSupplyInteger(supply, "energy_full");
    b.energyFullDesign = powerSupplyInteger(supply, "energy_full_design");
    b.chargeNow = powerSupplyInteger(supply, "charge_now");
    b.chargeFull = powerSupplyInteger(supply, "charge_full");
    b.chargeFullDesign = powerSupplyInteger(supply, "charge_full_design");
    b.voltageNow = powerSupplyInteger(supply, "voltage_now");
    b.currentNow = powerSupplyInteger(supply, "current_now");
    b.powerNow = powerSupplyInteger(supply, "power_now");
    b.timeToEmptyNow = powerSupplyInteger(supply, "time_to_empty_now");
    b.timeToFullNow = powerSupplyInteger(supply, "time_to_full_now");
    b.cycleCount = powerSupplyInteger(supply, "cycle_count");
    b.health = powerSupplyAttribute(supply, "health");
    return b;
}

/// Which of a battery's figure families the combined figures are taken from.
enum class Unit { energy, charge };

// Member pointers let the same level and time code run over either the energy_* or the charge_*
// attributes.
struct Family {
    std::optional<std::int64_t> BatteryFiles::*now;
    std::optional<std::int64_t> BatteryFiles::*full;
    std::optional<std::int64_t> BatteryFiles::*design;
    /// The rate of flow in the family's unit per hour (µW for µWh, µA for µAh).
    std::optional<double> (BatteryFiles::*rate)() const;
    // Brings the rate helper's whole units back to the stored micro-units, so 10 W becomes
    // 10,000,000 µW per hour of flow.
    double rateScale;
};

// Energy pairs with watts and charge with absolute amperes, and both scale by 1e6 because the rate
// helpers return whole units.
Family family(Unit unit) {
    if (unit == Unit::energy)
        return {&BatteryFiles::energyNow, &BatteryFiles::energyFull, &BatteryFiles::energyFullDesign,
                &BatteryFiles::watts, 1e6};
    return {&BatteryFiles::chargeNow, &BatteryFiles::chargeFull, &BatteryFiles::chargeFullDesign,
            &BatteryFiles::absoluteAmperes, 1e6};
}

// Collects one field of every battery, in battery order, for sumOfAll.
std::vector<std::optional<std::int64_t>> column(const std::vector<BatteryFiles>& batteries,
                                                std::optional<std::int64_t> BatteryFiles::*field) {
    std::vector<std::optional<std::int64_t>> values;
    for (const BatteryFiles& b : batteries)
        values.push_back(b.*field);
    return values;
}

// A full figure of 0 or less counts as no level.
bool hasLevel(const BatteryFiles& b, const Family& f) { return b.*f.now && b.*f.full && *(b.*f.full) > 0; }

/// Seconds until the stored amount (`amount` in the family's unit) runs through at the summed rate
/// of the batteries `flowing` picks; nullopt without a rate above 0.
template <typename Flowing>
std::optional<double> estimate(const std::vector<BatteryFiles>& batteries, const Family& f, double amount,
                               Flowing flowing) {
    double rate = 0;
    for (const BatteryFiles& b : batteries) {
        if (!flowing(b)) continue;
        // A battery that is not flowing the chosen way, or that gives no rate, adds nothing.
        if (const std::optional<double> r = (b.*f.rate)()) rate += *r * f.rateScale;
    }
    // The negated test also rejects a NaN rate.
    if (!(rate > 0)) return std::nullopt;
    // For example, 40,000,000 µWh at 10 W is a rate of 10,000,000 per hour, which gives 4 hours or
    // 14,400 seconds.
    return amount / rate * secondsPerHour;
}

void fillLevelAndTimes(const std::vector<BatteryFiles>& batteries, BatteryReading& reading) {
    // The energy family is tried first, and charge is used only when some battery lacks an energy
    // level or the energy sums overflow.
    for (const Unit unit : {Unit::energy, Unit::charge}) {
        const Family f = family(unit);
        // Every battery must have a level in the family, so figures in different units are never
        // added together.
        if (!std::all_of(batteries.begin(), batteries.end(), [&](const auto& b) { return hasLevel(b, f); }))
            continue;
        reading.currentCapacity = sumOfAll(column(batteries, f.now));
        reading.maxCapacity = sumOfAll(column(batteries, f.full));
        // Both sums are dropped together, so a level is never half energy and half charge.
        if (!reading.currentCapacity || !reading.maxCapacity) {
            reading.currentCapacity.reset();
            reading.maxCapacity.reset();
            continue;
        }
        const auto now = static_cast<double>(*reading.currentCapacity);
        const auto full = static_cast<double>(*reading.maxCapacity);
        reading.timeToEmpty =
            estimate(batteries, f, now, [](const BatteryFiles& b) { return b.isDischarging(); });
        // Time to full uses the room left, full minus now, at the summed rate of the charging
        // batteries.
        reading.timeToFull =
            estimate(batteries, f, full - now, [](const BatteryFiles& b) { return b.isCharging(); });
        break;
    }
    // Without a level in either family, the capacity percentages are summed against 100 per
    // battery: batteries at 80 and 60 give 140 of 200.
    if (!reading.currentCapacity && std::all_of(batteries.begin(), batteries.end(),
                                                [](const auto& b) { return b.capacity.has_value(); })) {
        reading.currentCapacity = sumOfAll(column(batteries, &BatteryFiles::capacity));
        reading.maxCapacity = 100 * static_cast<std::int64_t>(batteries.size());
    }
    if (batteries.size() == 1) {
        // The driver's own estimate, when it gives one, wins over a rate that may jump about.
        // (0 is what some drivers give when they have no estimate.)
        const BatteryFiles& b = batteries.front();
        // The driver's own figure is taken only with a single battery, since only then does it
        // speak for the whole.
        if (b.timeToEmptyNow && *b.timeToEmptyNow > 0)
            reading.timeToEmpty = static_cast<double>(*b.timeToEmptyNow);
        if (b.timeToFullNow && *b.timeToFullNow > 0)
            reading.timeToFull = static_cast<double>(*b.timeToFullNow);
    }
}

void fillCapacities(const std::vector<BatteryFiles>& batteries, BatteryReading& reading) {
    // A battery counts as reporting energy when it gives any energy figure; if one does not,
    // charge figures are used for all of them.
    const bool energy = std::all_of(batteries.begin(), batteries.end(), [](const BatteryFiles& b) {
        return b.energyFull || b.energyFullDesign || b.energyNow;
    });
    const Family f = family(energy ? Unit::energy : Unit::charge);
    // Either sum is nullopt when any battery lacks that figure.
    reading.designCapacity = sumOfAll(column(batteries, f.design));
    reading.nominalCapacity = sumOfAll(column(batteries, f.full));
}

void fillElectrical(const std::vector<BatteryFiles>& batteries, BatteryReading& reading) {
    const BatteryFiles* active = nullptr;
    // The battery with the largest current in either direction supplies voltage and current, and
    // starting at -1 lets a battery reading exactly 0 A still be chosen.
    double largest = -1;
    for (const BatteryFiles& b : batteries) {
        const std::optional<double> i = b.amperes();
        if (i && std::abs(*i) > largest) {
            largest = std::abs(*i);
            active = &b;
        }
    }
    if (active != nullptr) {
        reading.voltage = active->volts();
        reading.amperage = active->amperes();
    } else {
        // When no battery gives a current, the first voltage found is used and the amperage stays
        // unset.
        for (const BatteryFiles& b : batteries) {
            if ((reading.voltage = b.volts())) break;
        }
    }
    // System power is reported only on battery power, as the sum of the discharging batteries'
    // watts, and it stays nullopt when none of them gives a figure.
    if (!reading.isOnExternalPower) {
        std::optional<double> total;
        for (const BatteryFiles& b : batteries) {
            if (!b.isDischarging()) continue;
            if (const std::optional<double> w = b.watts()) total = total.value_or(0) + *w;
        }
        reading.systemPower = total;
    }
}

/// The first online adapter's details; nullopt when none gives a name or a wattage.
std::optional<sampling::PowerAdapter> adapterDetails(const std::vector<std::string>& online) {
    for (const std::string& supply : online) {
        sampling::PowerAdapter adapter;
        const std::optional<std::int64_t> microvolts = powerSupplyInteger(supply, "voltage_max");
        const std::optional<std::int64_t> microamperes = powerSupplyInteger(supply, "current_max");
        if (microvolts && microamperes && *microvolts > 0 && *microamperes > 0) {
            // For example, 20,000,000 µV and 3,250,000 µA give 65 W, which is stored rounded.
            const double watts =
                static_cast<double>(*microvolts) * micro * static_cast<double>(*microamperes) * micro;
            if (watts < 1e9) adapter.watts = std::llround(watts);  // beyond that, a corrupt figure
        }
        adapter.name = powerSupplyAttribute(supply, "model_name");
        // An adapter with neither a name nor a wattage is passed over for the next online one.
        if (adapter.watts || adapter.name) return adapter;
    }
    return std::nullopt;
}

/// The option in brackets of a choice attribute ("auto [inhibit-charge] force-discharge"), or the
/// whole text when it is a single word.
std::optional<std::string> activeChoice(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::size_t open = text->find('[');
    // Without brackets, a single word such as "auto" is taken whole, while several words with none
    // marked give nullopt.
    if (open == std::string::npos) {
        if (text->find_first_of(" \t\n") != std::string::npos) return std::nullopt;
        return text;
    }
    const std::size_t close = text->find(']', open);
    // Empty brackets "[]" or an unclosed one give nullopt; otherwise "auto [inhibit-charge]
    // force-discharge" gives "inhibit-charge".
    if (close == std::string::npos || close == open + 1) return std::nullopt;
    return text->substr(open + 1, close - open - 1);
}

}  // namespace

LinuxBatterySource::LinuxBatterySource(std::string root, std::optional<std::string> chargePolicyFile)
    : folder_(pathUnderRoot(root, "sys/class/power_supply")),
      chargePolicyFile_(std::move(chargePolicyFile)) {}

// Lists the folder afresh on every call.
bool LinuxBatterySource::batteryExists() { return !listPowerSupplies(folder_).batteries.empty(); }

std::optional<BatteryReading> LinuxBatterySource::read() {
    // Listing again on every read follows batteries and adapters that appear or go away.
    PowerSupplyFolders found = listPowerSupplies(folder_);
    std::vector<BatteryFiles> batteries;
    for (const std::string& supply : found.batteries)
        batteries.push_back(readBatteryFiles(supply));
    if (batteries.empty()) return std::nullopt;

    BatteryReading reading;
    const auto any = [&](auto test) { return std::any_of(batteries.begin(), batteries.end(), test); };
    reading.isCharging = any([](const BatteryFiles& b) { return b.isCharging(); });
    // isCharged needs every battery to report "Full", so a missing or different status on any one
    // makes it false.
    reading.isCharged = std::all_of(batteries.begin(), batteries.end(),
                                    [](const BatteryFiles& b) { return b.status == "Full"; });

    bool anyAdapterKnown = false;
    std::vector<std::string> online;
    for (std::string& supply : found.adapters) {
        const std::optional<std::int64_t> state = powerSupplyInteger(supply, "online");
        // An adapter whose online attribute gives no integer is passed over as if absent.
        if (!state) continue;
        anyAdapterKnown = true;
        // Adapter paths are moved into online, and found.adapters is not read after this loop.
        if (*state != 0) online.push_back(std::move(supply));
    }
    // When any adapter reported its state, that decides; with none, the machine counts as on
    // external power unless some battery is discharging.
    reading.isOnExternalPower =
        anyAdapterKnown ? !online.empty() : !any([](const BatteryFiles& b) { return b.isDischarging(); });
    if (reading.isOnExternalPower) reading.adapter = adapterDetails(online);

    // isOnExternalPower is set before fillElectrical, which reads it to decide whether to fill
    // systemPower.
    fillLevelAndTimes(batteries, reading);
    fillCapacities(batteries, reading);
    fillElectrical(batteries, reading);
    for (const BatteryFiles& b : batteries) {
        // The first battery with a cycle count above 0 and the first with a health other than
        // "Unknown" supply these values, and later batteries do not replace them.
        if (!reading.cycleCount && b.cycleCount && *b.cycleCount > 0) reading.cycleCount = b.cycleCount;
        if (!reading.health && b.health && *b.health != "Unknown") reading.health = b.health;
    }
    return reading;
}

std::optional<ChargePolicy> LinuxBatterySource::chargePolicy() {
    // A configured policy file takes precedence over what the batteries report.
    if (chargePolicyFile_) return ChargePolicy::load(*chargePolicyFile_);
    for (const std::string& supply : listPowerSupplies(folder_).batteries) {
        // Batteries are checked in order, and the first whose behaviour is other than "auto", or
        // whose end threshold lies in 1…99, decides.
        if (std::optional<std::string> behaviour =
                activeChoice(powerSupplyAttribute(supply, "charge_behaviour"));
            behaviour && *behaviour != "auto") {
            return ChargePolicy(std::move(behaviour), std::nullopt);
        }
        const std::optional<std::int64_t> threshold =
            powerSupplyInteger(supply, "charge_control_end_threshold");
        // A threshold of 100, or any value outside 1…99, is not reported as a charge limit.
        if (threshold && *threshold >= 1 && *threshold < 100)
            return ChargePolicy(std::string(ChargePolicy::manualChargeLimitReason), threshold);
    }
    return std::nullopt;
}

}  // namespace varnel
