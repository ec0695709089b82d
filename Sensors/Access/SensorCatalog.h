#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Sensors/Access/ChipIdentity.h"
#include "Sensors/Access/FanPosition.h"
#include "Sensors/Access/SMCKey.h"
#include "Sensors/Access/TemperatureGroupDefinition.h"

namespace varnel {

/// The fixed knowledge of which SMC keys the sensors read on one machine: per temperature group
/// the keys, a membership test and the HID fallback names; the fans' positions; and the keys that
/// are the same everywhere. An immutable value once built; readable from any thread.
///
/// The processor and graphics groups (`cpu`, `gpu`) exist for the generation-5 Max chip, whose
/// tables are verified. On Linux they also apply to a chip whose brand text's first word is not
/// "Apple" (a PC processor): the Linux back ends publish their package, core and GPU temperatures
/// under those groups' keys. Apple chips keep the verified rule exactly.
class SensorCatalog {
public:
    ChipIdentity chip;
    /// At most one definition per group, in SensorGroup order.
    std::vector<TemperatureGroupDefinition> groups;
    /// One position per fan, by fan number; nullopt when the model is not in the table.
    std::optional<std::vector<FanPosition>> fanPositions;

    /// The catalogue of `chip` on the machine `modelIdentifier`. Never fails.
    SensorCatalog(ChipIdentity chip, std::optional<std::string_view> modelIdentifier);

    /// The first definition of `group`, or nullptr.
    const TemperatureGroupDefinition* definition(SensorGroup group) const noexcept;
    /// True when some definition's membership test accepts `key` (asked in order).
    bool isNamed(SMCKey key) const;
    /// True when the catalogue has the `cpu` group.
    bool hasVerifiedChipGroups() const noexcept;

    /// True for the chips that get the `cpu` and `gpu` groups: generation 5 and variant `max`,
    /// or a brand text whose first word is not "Apple" (and not empty).
    static bool getsChipGroups(const ChipIdentity& chip) noexcept;

    /// The fan positions of a model identifier, or nullptr.
    static const std::vector<FanPosition>* fanPositionsByModel(std::string_view modelIdentifier);

    // The keys that are the same on every machine.
    static constexpr SMCKey fanCountKey = smcKey("FNum");        // number of fans
    static constexpr SMCKey systemPowerKey = smcKey("PSTR");     // W
    static constexpr SMCKey adapterPowerKey = smcKey("PDTR");    // W, adapter input
    static constexpr SMCKey adapterVoltageKey = smcKey("VD0R");  // V
    static constexpr SMCKey adapterCurrentKey = smcKey("ID0R");  // A
    static constexpr SMCKey batteryPowerKey = smcKey("PPBR");    // W, signed
    static constexpr SMCKey displayPowerKey = smcKey("PDBR");    // W
    static constexpr SMCKey busVoltageKey = smcKey("VP0R");      // V
    static constexpr SMCKey powerRailKey = smcKey("PSVR");       // input of the CPU power estimate

    /// "F<n>md" then "F<n>Md", each only when it forms a key: none for fans 10 and above.
    static std::vector<SMCKey> fanModeKeys(int fan);

    /// The keys of the texts that form one (four printable bytes); the others are dropped.
    static std::vector<SMCKey> keysFromTexts(std::span<const std::string_view> texts);

    /// A membership test accepting keys whose first characters are `prefix` (at most four bytes;
    /// an empty prefix accepts every key).
    static std::function<bool(SMCKey)> prefixMatcher(std::string_view prefix);
    /// A membership test accepting exactly `keys`.
    static std::function<bool(SMCKey)> exactMatcher(std::span<const SMCKey> keys);

    /// Chips, groups and fan positions.
    friend bool operator==(const SensorCatalog&, const SensorCatalog&) = default;
};

}  // namespace varnel
