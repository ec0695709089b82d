/*
 * Builds one machine's temperature group table from fixed key lists and membership tests, and
 * supplies the key helpers that table uses. The constructor picks a key column from the chip
 * identity, appends the groups in SensorGroup order, and copies the fan positions when the model
 * is known; `definition` and `isNamed` then search that list. The cpu, gpu and battery definitions
 * are built once into function-local statics and copied into each catalogue, while the SSD and
 * board groups are rebuilt each time because their keys depend on the column.
 */
#include "Sensors/Access/SensorCatalog.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_set>
#include <utility>

namespace varnel {

namespace {

// Definitions built from the group table. Each column is the keys of one chip family.
TemperatureGroupDefinition exactDefinition(SensorGroup group, std::span<const std::string_view> texts) {
    // Texts that do not form a key are dropped here, so the exact matcher accepts only the keys
    // that survive.
    std::vector<SMCKey> keys = SensorCatalog::keysFromTexts(texts);
    auto matcher = SensorCatalog::exactMatcher(keys);
    return {group, std::move(keys), std::move(matcher), {}};
}

// Built once on first call; the cpu and gpu membership tests are prefix matches, so they accept
// any key starting with "Tp0" or "Tg", not only the eight listed keys.
const std::vector<TemperatureGroupDefinition>& chipGroups() {
    static const std::vector<TemperatureGroupDefinition> groups = [] {
        constexpr std::array<std::string_view, 8> cpu{"Tp0C", "Tp00", "Tp08", "Tp0X",
                                                      "Tp0O", "Tp0p", "Tp0g", "Tp0G"};
        constexpr std::array<std::string_view, 8> gpu{"Tg6C", "Tg6I", "Tg76", "Tg70",
                                                      "Tg6L", "Tg7C", "Tg6w", "Tg63"};
        return std::vector<TemperatureGroupDefinition>{
            {SensorGroup::cpu, SensorCatalog::keysFromTexts(cpu), SensorCatalog::prefixMatcher("Tp0"), {}},
            {SensorGroup::gpu, SensorCatalog::keysFromTexts(gpu), SensorCatalog::prefixMatcher("Tg"), {}},
        };
    }();
    return groups;
}

const TemperatureGroupDefinition& batteryGroup() {
    static const TemperatureGroupDefinition group = [] {
        constexpr std::array<std::string_view, 3> texts{"TB0T", "TB1T", "TB2T"};
        std::vector<SMCKey> keys = SensorCatalog::keysFromTexts(texts);
        // The lambda holds its own copy of the keys, separate from the definition's key list.
        auto isMember = [keys](SMCKey key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
        return TemperatureGroupDefinition{SensorGroup::battery, keys, isMember, {"gas gauge battery"}};
    }();
    return group;
}

// The chip column lists three SSD keys and the other column only "TH0x"; either way membership is
// any key starting with "TH".
TemperatureGroupDefinition ssdGroup(bool chipColumn) {
    constexpr std::array<std::string_view, 3> chipKeys{"TH0x", "TH0a", "TH0b"};
    constexpr std::array<std::string_view, 1> otherKeys{"TH0x"};
    return {SensorGroup::ssd,
            chipColumn ? SensorCatalog::keysFromTexts(chipKeys) : SensorCatalog::keysFromTexts(otherKeys),
            SensorCatalog::prefixMatcher("TH"),
            {"NAND CH0 temp"}};
}

// Airflow and wifi keys are the same in both columns; only the Thunderbolt keys differ, and all
// four groups use exact membership.
std::vector<TemperatureGroupDefinition> boardGroups(bool chipColumn) {
    constexpr std::array<std::string_view, 2> airflow{"TaLP", "TaRF"};
    constexpr std::array<std::string_view, 1> wifi{"TW0P"};
    constexpr std::array<std::string_view, 1> leftChip{"TaLT"};
    constexpr std::array<std::string_view, 1> rightChip{"TaRT"};
    constexpr std::array<std::string_view, 1> leftOther{"TTLD"};
    constexpr std::array<std::string_view, 1> rightOther{"TTRD"};
    std::vector<TemperatureGroupDefinition> groups;
    groups.push_back(exactDefinition(SensorGroup::airflow, airflow));
    groups.push_back(exactDefinition(SensorGroup::wifi, wifi));
    groups.push_back(exactDefinition(SensorGroup::thunderboltLeft, chipColumn ? leftChip : leftOther));
    groups.push_back(exactDefinition(SensorGroup::thunderboltRight, chipColumn ? rightChip : rightOther));
    return groups;
}

}  // namespace

bool SensorCatalog::getsChipGroups(const ChipIdentity& chip) noexcept {
    if (chip.generation == 5 && chip.variant == ChipIdentity::Variant::max) return true;
    // Not an Apple chip: a processor the Linux back ends describe (an unreadable, empty brand
    // text keeps the verified rule).
    const std::string_view firstWord = chip.brandFirstWord();
    return !firstWord.empty() && firstWord != "Apple";
}

SensorCatalog::SensorCatalog(ChipIdentity chipIdentity, std::optional<std::string_view> modelIdentifier)
    : chip(std::move(chipIdentity)) {
    if (modelIdentifier) {
        // The table's vector is copied, so the catalogue does not point into the static table.
        if (const std::vector<FanPosition>* positions = fanPositionsByModel(*modelIdentifier))
            fanPositions = *positions;
    }
    // The verified chip's own column of the table is used only for that chip; a non-Apple chip
    // gets the processor and graphics groups with the other column.
    const bool chipColumn = chip.generation == 5 && chip.variant == ChipIdentity::Variant::max;
    // Assignment copies the cached cpu and gpu definitions; pushing the rest after them keeps the
    // list in SensorGroup order.
    if (getsChipGroups(chip)) groups = chipGroups();
    groups.push_back(batteryGroup());
    groups.push_back(ssdGroup(chipColumn));
    for (TemperatureGroupDefinition& definition : boardGroups(chipColumn))
        groups.push_back(std::move(definition));
}

// Linear search over at most eight definitions; the pointer is valid only while this catalogue's
// `groups` vector is unchanged.
const TemperatureGroupDefinition* SensorCatalog::definition(SensorGroup group) const noexcept {
    const auto found =
        std::find_if(groups.begin(), groups.end(), [group](const auto& d) { return d.group == group; });
    return found == groups.end() ? nullptr : &*found;
}

bool SensorCatalog::isNamed(SMCKey key) const {
    // A definition with an empty membership function is skipped instead of being called.
    return std::any_of(groups.begin(), groups.end(),
                       [key](const auto& d) { return d.isMember && d.isMember(key); });
}

// True whenever `getsChipGroups` held at construction, so a chip whose brand's first word is not
// "Apple" also reports true.
bool SensorCatalog::hasVerifiedChipGroups() const noexcept { return definition(SensorGroup::cpu) != nullptr; }

// The returned pointer refers to the function-local static table and stays valid for the rest of
// the program.
const std::vector<FanPosition>* SensorCatalog::fanPositionsByModel(std::string_view modelIdentifier) {
    static const std::vector<std::pair<std::string_view, std::vector<FanPosition>>> table{
        {"Mac17,6", {FanPosition::left, FanPosition::right}},
    };
    for (const auto& [model, positions] : table) {
        if (model == modelIdentifier) return &positions;
    }
    return nullptr;
}

std::vector<SMCKey> SensorCatalog::fanModeKeys(int fan) {
    std::array<char, 16> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), fan);
    // A conversion error gives no keys; a negative fan yields a text such as "F-1md", too long to
    // form a key.
    if (error != std::errc()) return {};
    const std::string number(digits.data(), end);
    const std::string texts[] = {"F" + number + "md", "F" + number + "Md"};
    std::vector<SMCKey> keys;
    for (const std::string& text : texts) {
        if (const std::optional<SMCKey> key = SMCKey::fromText(text)) keys.push_back(*key);
    }
    return keys;
}

std::vector<SMCKey> SensorCatalog::keysFromTexts(std::span<const std::string_view> texts) {
    std::vector<SMCKey> keys;
    keys.reserve(texts.size());
    for (std::string_view text : texts) {
        if (const std::optional<SMCKey> key = SMCKey::fromText(text)) keys.push_back(*key);
    }
    return keys;
}

std::function<bool(SMCKey)> SensorCatalog::prefixMatcher(std::string_view prefix) {
    // Example: "Tg" pads to "Tg  " and gives bits 16, so only the top two bytes of the codes are
    // compared; a longer prefix is cut to four characters, and one that forms no key compares
    // against code 0.
    std::string padded(prefix.substr(0, 4));
    padded.resize(4, ' ');
    const std::uint32_t code = SMCKey::fromText(padded).value_or(SMCKey(0)).code;
    const unsigned bits = 8 * static_cast<unsigned>(std::min<std::size_t>(prefix.size(), 4));
    // bits = 0 accepts every key; it must not become a shift by 32, which is undefined.
    return
        [code, bits](SMCKey key) { return bits == 0 || (key.code >> (32 - bits)) == (code >> (32 - bits)); };
}

std::function<bool(SMCKey)> SensorCatalog::exactMatcher(std::span<const SMCKey> keys) {
    std::unordered_set<SMCKey> members(keys.begin(), keys.end());
    // The set is moved into the lambda, so each matcher owns its members; duplicate keys collapse
    // to one entry.
    return [members = std::move(members)](SMCKey key) { return members.contains(key); };
}

}  // namespace varnel
