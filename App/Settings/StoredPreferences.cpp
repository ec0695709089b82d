/*
 * Keeps the user's preferences as one JSON document in the defaults store and moves it between
 * stored bytes and the preferences view model. Reading goes from bytes through decode to fromJSON,
 * with strict checks on the basic keys and lenient reading of the module and notch lists; apply
 * then pushes the result into the model. snapshot reads the model back for save, which writes only
 * when the stored document decodes to something different. At launch each migration runs once per
 * domain, its id recorded first, before load reads the migrated document. Hidden sensor rows live
 * under their own key as a sorted string array.
 */
#include "App/Settings/StoredPreferences.h"

#include <nlohmann/json.hpp>
#include "Foundation/JSONReading.h"

#include <algorithm>
#include <cmath>

#include "Foundation/JSONText.h"
#include "UI/ViewModels/PreferencesViewModel.h"

namespace varnel {
namespace {

using Json = nlohmann::ordered_json;

// An empty key stands for the document as a whole.
std::unexpected<DecodingError> failure(DecodingProblem problem, std::string_view key) {
    return std::unexpected(DecodingError{problem, std::string(key)});
}

// A required member: present and not null.
std::expected<const Json*, DecodingError> required(const Json& object, std::string_view key) {
    // A null result from jsonMember is reported as missingValue under the key asked for.
    const Json* member = jsonMember(object, key);
    if (member == nullptr) return failure(DecodingProblem::missingValue, key);
    return member;
}

// A JSON number (never a boolean) as a double.
std::optional<double> jsonDouble(const Json& value) {
    // nlohmann's is_number is false for booleans, so true is not read as 1; integer and unsigned
    // numbers are widened to double.
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

// The result type comes from what `read` returns, an optional, so one template serves doubles and
// booleans. A missing member keeps the missingValue error from `required`. A present member that
// `read` rejects becomes wrongType under `key`.
template <class Read>
auto requiredValue(const Json& object, std::string_view key, Read&& read)
    -> std::expected<typename decltype(read(object))::value_type, DecodingError> {
    const auto member = required(object, key);
    if (!member) return std::unexpected(member.error());
    auto value = read(**member);
    if (!value) return failure(DecodingProblem::wrongType, key);
    return *value;
}

template <class Enum, std::size_t N>
std::expected<Enum, DecodingError> requiredCase(const Json& object, std::string_view key,
                                                const std::array<Enum, N>& cases) {
    const auto member = required(object, key);
    if (!member) return std::unexpected(member.error());
    // Two failures are kept apart here: a non-string member is wrongType, while a string matching
    // none of `cases` is unknownCase.
    if (!(*member)->is_string()) return failure(DecodingProblem::wrongType, key);
    const auto value = jsonCase(**member, cases);
    if (!value) return failure(DecodingProblem::unknownCase, key);
    return *value;
}

// An optional member: absent or null is none; present, it must decode.
template <class Read>
auto optionalValue(const Json& object, std::string_view key, Read&& read)
    -> std::expected<std::optional<typename decltype(read(object))::value_type>, DecodingError> {
    // Unlike requiredValue there is no missingValue case: no member gives a successful result
    // holding an empty optional, so absence never fails the document.
    const Json* member = jsonMember(object, key);
    if (member == nullptr) return std::nullopt;
    auto value = read(*member);
    if (!value) return failure(DecodingProblem::wrongType, key);
    return std::optional(std::move(*value));
}

// Uses exact floating equality, so only a value equal to one of popoverIntervalOptions passes;
// anything else makes apply fall back to 2 seconds.
bool isPopoverIntervalOption(double seconds) {
    const auto& options = PreferencesViewModel::popoverIntervalOptions;
    return std::find(options.begin(), options.end(), seconds) != options.end();
}

// The number of Unicode code points of UTF-8 text (bytes that start a sequence).
std::size_t codePointCount(std::string_view text) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so every other byte starts a code point.
    // For example, a two-byte é counts 1 and "ab" counts 2.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U;
    }));
}

// Returns none when the key holds no data or the bytes do not decode. Because save and migrate
// compare against this, an undecodable stored document always counts as different.
std::optional<StoredPreferences> storedDocument(const Defaults& defaults) {
    const std::optional<DefaultsData> data = defaults.data(StoredPreferences::documentKey);
    if (!data) return std::nullopt;
    auto decoded = StoredPreferences::decode(data->bytes);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

// For CPU and memory entries, resets the whole menu-bar settings to the kind's defaults, carrying
// over only the colored flag.
void labeledCPUMemory(StoredPreferences& document) {
    for (ModuleSettings& entry : document.modules.wrappedValue) {
        if (entry.kind != ModuleKind::cpu && entry.kind != ModuleKind::memory) continue;
        const bool colored = entry.menuBar.colored;
        entry.menuBar = ModuleSettings::defaults(entry.kind).menuBar;
        entry.menuBar.colored = colored;
    }
}

// Memory entries switch to labeled text showing pressure. Disk entries switch to labeled text and
// drop any chosen volume. Other kinds are untouched.
void memoryPressureSSD(StoredPreferences& document) {
    for (ModuleSettings& entry : document.modules.wrappedValue) {
        if (entry.kind == ModuleKind::memory) {
            entry.menuBar.text = MenuBarText::labeled;
            entry.menuBar.memoryValue = MemoryBarValue::pressure;
        } else if (entry.kind == ModuleKind::disks) {
            entry.menuBar.text = MenuBarText::labeled;
            entry.menuBar.diskVolume = std::nullopt;
        }
    }
}

// Turns on the process list for every network entry, whatever was stored.
void networkProcessList(StoredPreferences& document) {
    for (ModuleSettings& entry : document.modules.wrappedValue)
        if (entry.kind == ModuleKind::network) entry.showsProcesses = true;
}

// An absent interval or one of exactly 1 second becomes 2; any other stored value stays.
void popoverTwoSeconds(StoredPreferences& document) {
    if (!document.popoverInterval || *document.popoverInterval == 1) document.popoverInterval = 2;
}

// These run in array order. Each id is recorded on its own, so an id must not be renamed: a
// renamed id runs again on domains that recorded the old one.
const std::array<StoredPreferences::Migration, 4> allMigrations{{
    {"2026-10-29-labeled-cpu-memory", labeledCPUMemory},
    {"2026-10-29-memory-pressure-ssd", memoryPressureSSD},
    {"2026-11-02-network-process-list", networkProcessList},
    {"2026-11-01-popover-2s", popoverTwoSeconds},
}};

}  // namespace

Json KnownModules::toJSON() const {
    Json array = Json::array();
    for (const ModuleSettings& settings : wrappedValue)
        array.push_back(varnel::toJSON(settings));
    return array;
}

// Fails only on structure: a non-array, a non-object element, or a missing or non-string "kind".
// An element whose kind string names no known kind is dropped without failing the document.
std::expected<KnownModules, DecodingError> KnownModules::fromJSON(const Json& value) {
    if (!value.is_array()) return failure(DecodingProblem::wrongType, "modules");
    KnownModules modules;
    for (const Json& element : value) {
        if (!element.is_object()) return failure(DecodingProblem::notAnObject, "modules");
        const Json* kind = jsonMember(element, "kind");
        // Errors about an element's kind are keyed "kind", not "modules".
        if (kind == nullptr) return failure(DecodingProblem::missingValue, "kind");
        if (!kind->is_string()) return failure(DecodingProblem::wrongType, "kind");
        if (!jsonCase(*kind, allModuleKinds)) continue;
        auto settings = moduleSettingsFromJSON(element);
        // With a known kind the module settings' own reading cannot fail; skip defensively if it does.
        if (settings) modules.wrappedValue.push_back(std::move(*settings));
    }
    return modules;
}

// Yields an empty array for none. The document's toJSON calls this only when a list is present, so
// none and an empty list stay distinct on disk.
Json KnownKinds::toJSON() const {
    Json array = Json::array();
    if (wrappedValue)
        for (ModuleKind kind : *wrappedValue)
            array.push_back(std::string(toString(kind)));
    return array;
}

std::expected<KnownKinds, DecodingError> KnownKinds::fromJSON(const Json& value) {
    if (value.is_null()) return KnownKinds{};
    const auto strings = jsonStringArray(value);
    if (!strings) return failure(DecodingProblem::wrongType, "notchModules");
    std::vector<ModuleKind> kinds;
    for (const std::string& text : *strings)
        if (const auto kind = moduleKindFromString(text)) kinds.push_back(*kind);
    // Only a non-empty array with no known kind becomes none; [] reaches the next line and stays
    // an empty list.
    if (!strings->empty() && kinds.empty()) return KnownKinds{};
    return KnownKinds{std::move(kinds)};
}

// The span views a namespace-scope array, so it stays valid for the program's life.
std::span<const StoredPreferences::Migration> StoredPreferences::migrations() { return allMigrations; }

StoredPreferences StoredPreferences::snapshot(const PreferencesViewModel& model) {
    StoredPreferences document;
    document.modules.wrappedValue = model.modules();
    document.updateInterval = model.updateInterval();
    document.appearance = model.appearance();
    document.launchAtLogin = model.launchAtLogin();
    document.networkUnit = model.networkUnit();
    document.barPrecision = model.barPrecision();
    document.lookUpPublicAddress = model.lookUpPublicAddress();
    document.cpuSplitClusters = model.cpuSplitClusters();
    document.popoverInterval = model.popoverInterval();
    document.weather = model.weather();
    document.sensors = model.sensors();
    // The flag is set only when true and otherwise stays none, so the key is not written and
    // snapshots compare equal to a stored document without it.
    if (model.launchAtLoginNeedsReenabling()) document.launchAtLoginNeedsReenabling = true;
    document.barMode = model.barMode();
    document.notchModules.wrappedValue = model.notchModules();
    return document;
}

// Modules are set first so the weather fallback at the end can read the weather module's enabled
// flag.
void StoredPreferences::apply(PreferencesViewModel& model) const {
    std::vector<ModuleSettings> list = modules.wrappedValue;
    for (ModuleKind kind : allModuleKinds) {
        const bool present = std::any_of(list.begin(), list.end(),
                                         [kind](const ModuleSettings& entry) { return entry.kind == kind; });
        // Missing kinds are appended with their defaults after the stored entries. Entries already
        // present, duplicates included, keep their stored order.
        if (!present) list.push_back(ModuleSettings::defaults(kind));
    }
    model.setModules(std::move(list));

    // An interval not among intervalOptions leaves the model's current value in place rather than
    // setting a default.
    const auto& intervals = PreferencesViewModel::intervalOptions;
    if (std::find(intervals.begin(), intervals.end(), updateInterval) != intervals.end())
        model.setUpdateInterval(updateInterval);

    model.setAppearance(appearance);
    model.setLaunchAtLogin(launchAtLogin);
    // The flag applies only while launch at login is off; a stored true alongside launchAtLogin on
    // is cleared in the model.
    model.setLaunchAtLoginNeedsReenabling(!launchAtLogin && launchAtLoginNeedsReenabling == true);
    model.setNetworkUnit(networkUnit);
    model.setBarPrecision(barPrecision);
    // A document without barMode means per-module bars.
    model.setBarMode(barMode.value_or(BarMode::perModule));
    model.setNotchModules(notchModules.wrappedValue);
    model.setLookUpPublicAddress(lookUpPublicAddress);
    model.setCPUSplitClusters(cpuSplitClusters);
    // An absent or unlisted popover interval becomes 2.0 seconds.
    model.setPopoverInterval(popoverInterval && isPopoverIntervalOption(*popoverInterval) ? *popoverInterval
                                                                                          : 2.0);

    // Stored or default, with its bar validated: one assignment, so observers hear of it once.
    SensorsPreferences sensorsValue = sensors.value_or(SensorsPreferences{});
    sensorsValue.bar = sensorsValue.bar.validated();
    model.setSensors(std::move(sensorsValue));

    // With no stored weather, the fresh settings copy the enabled flag of the weather module just
    // set through setModules, so the two agree.
    if (weather) {
        model.setWeather(*weather);
    } else {
        WeatherSettings fresh = WeatherSettings::initial();
        fresh.isEnabled = model.settings(ModuleKind::weather).isEnabled;
        model.setWeather(std::move(fresh));
    }
}

// A decode failure applies nothing, leaves the model as it was, and leaves the stored document in
// place.
std::optional<StoredPreferences> StoredPreferences::load(Defaults& defaults, PreferencesViewModel& model) {
    const std::optional<DefaultsData> data = defaults.data(documentKey);
    if (!data) return std::nullopt;
    auto decoded = decode(data->bytes);
    if (decoded) {
        decoded->apply(model);
        return std::move(*decoded);
    }
    // The copy is skipped when the unreadable key already holds identical data, so later launches
    // do not rewrite it.
    if (defaults.data(unreadableKey) != data) (void)defaults.setObject(unreadableKey, DefaultsValue(*data));
    return std::nullopt;
}

bool StoredPreferences::save(Defaults& defaults) const {
    // Skips the write when the stored bytes decode to an equal document, even if the bytes differ
    // in spacing or key order.
    if (storedDocument(defaults) == *this) return false;
    auto bytes = encoded();
    // A non-finite interval cannot be encoded, so nothing is written and false is returned.
    if (!bytes) return false;
    return defaults.setObject(documentKey, DefaultsValue(DefaultsData{std::move(*bytes)}));
}

// The id is recorded before the change runs, so it is not retried later when there is no document
// yet or the document does not decode.
void StoredPreferences::migrate(const Migration& migration, Defaults& defaults) {
    // An absent key counts as no migrations done.
    std::vector<std::string> done = defaults.stringArray(migrationsKey).value_or(std::vector<std::string>{});
    if (std::find(done.begin(), done.end(), migration.id) != done.end()) return;
    done.emplace_back(migration.id);
    DefaultsArray recorded;
    // Rebuilds the whole list, old ids plus the new one, so it is written back in a single
    // setObject.
    recorded.reserve(done.size());
    for (std::string& id : done)
        recorded.emplace_back(std::move(id));
    (void)defaults.setObject(migrationsKey, DefaultsValue(std::move(recorded)));

    const std::optional<StoredPreferences> stored = storedDocument(defaults);
    if (!stored) return;
    StoredPreferences changed = *stored;
    // A migration without a change function only records its id.
    if (migration.change) migration.change(changed);
    // Saves only a real change, and save compares with the stored document once more.
    if (changed != *stored) (void)changed.save(defaults);
}

// ordered_json keeps insertion order, so the eight basic keys come first in this order, followed
// by the optional keys that hold a value.
Json StoredPreferences::toJSON() const {
    Json json;
    json["modules"] = modules.toJSON();
    json["updateInterval"] = updateInterval;
    json["appearance"] = std::string(varnel::toString(appearance));
    json["launchAtLogin"] = launchAtLogin;
    json["networkUnit"] = std::string(varnel::toString(networkUnit));
    json["barPrecision"] = std::string(varnel::toString(barPrecision));
    json["lookUpPublicAddress"] = lookUpPublicAddress;
    json["cpuSplitClusters"] = cpuSplitClusters;
    if (popoverInterval) json["popoverInterval"] = *popoverInterval;
    if (weather) json["weather"] = varnel::toJSON(*weather);
    if (sensors) json["sensors"] = varnel::toJSON(*sensors);
    if (launchAtLoginNeedsReenabling) json["launchAtLoginNeedsReenabling"] = *launchAtLoginNeedsReenabling;
    if (barMode) json["barMode"] = std::string(varnel::toString(*barMode));
    if (notchModules.wrappedValue) json["notchModules"] = notchModules.toJSON();
    return json;
}

std::optional<std::vector<std::uint8_t>> StoredPreferences::encoded() const {
    // A non-finite interval has no JSON form (it would be written as null and never read back).
    if (!std::isfinite(updateInterval) || (popoverInterval && !std::isfinite(*popoverInterval)))
        return std::nullopt;
    const std::string text = jsonText(toJSON());
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::expected<StoredPreferences, DecodingError> StoredPreferences::fromJSON(const Json& value) {
    // A top-level value that is not an object fails with an empty key.
    if (!value.is_object()) return failure(DecodingProblem::notAnObject, "");
    StoredPreferences document;

    // Basic members are read in a fixed order and the first failure is returned. For example, a
    // document lacking both "modules" and "updateInterval" reports "modules" as missingValue.
    const auto modulesMember = required(value, "modules");
    if (!modulesMember) return std::unexpected(modulesMember.error());
    auto modulesValue = KnownModules::fromJSON(**modulesMember);
    if (!modulesValue) return std::unexpected(modulesValue.error());
    document.modules = std::move(*modulesValue);

    // Any JSON number is accepted here, so an integer 2 reads as 2.0; range checks are left to
    // apply.
    auto update = requiredValue(value, "updateInterval", jsonDouble);
    if (!update) return std::unexpected(update.error());
    document.updateInterval = *update;
    auto appearanceValue = requiredCase(value, "appearance", allAppearancePreferences);
    if (!appearanceValue) return std::unexpected(appearanceValue.error());
    document.appearance = *appearanceValue;
    auto login = requiredValue(value, "launchAtLogin", jsonBoolean<Json>);
    if (!login) return std::unexpected(login.error());
    document.launchAtLogin = *login;
    auto unit = requiredCase(value, "networkUnit", allNetworkUnits);
    if (!unit) return std::unexpected(unit.error());
    document.networkUnit = *unit;
    auto precision = requiredCase(value, "barPrecision", allBarPrecisions);
    if (!precision) return std::unexpected(precision.error());
    document.barPrecision = *precision;
    auto lookUp = requiredValue(value, "lookUpPublicAddress", jsonBoolean<Json>);
    if (!lookUp) return std::unexpected(lookUp.error());
    document.lookUpPublicAddress = *lookUp;
    auto split = requiredValue(value, "cpuSplitClusters", jsonBoolean<Json>);
    if (!split) return std::unexpected(split.error());
    document.cpuSplitClusters = *split;

    // An absent optional member stays none. A present one its reader rejects fails the whole
    // document as wrongType.
    auto popover = optionalValue(value, "popoverInterval", jsonDouble);
    if (!popover) return std::unexpected(popover.error());
    document.popoverInterval = *popover;
    // Turns the nested decoder's result into an optional, dropping its own error, so optionalValue
    // reports wrongType under "weather".
    auto weatherValue = optionalValue(value, "weather", [](const Json& member) {
        auto read = weatherSettingsFromJSON(member);
        return read ? std::optional(std::move(*read)) : std::nullopt;
    });
    if (!weatherValue) return std::unexpected(weatherValue.error());
    document.weather = std::move(*weatherValue);
    auto sensorsValue = optionalValue(value, "sensors", [](const Json& member) {
        auto read = sensorsPreferencesFromJSON(member);
        return read ? std::optional(std::move(*read)) : std::nullopt;
    });
    if (!sensorsValue) return std::unexpected(sensorsValue.error());
    document.sensors = std::move(*sensorsValue);
    auto reenabling = optionalValue(value, "launchAtLoginNeedsReenabling", jsonBoolean<Json>);
    if (!reenabling) return std::unexpected(reenabling.error());
    document.launchAtLoginNeedsReenabling = *reenabling;

    // Read by hand rather than through optionalValue, so an unknown string is reported as
    // unknownCase rather than wrongType.
    if (const Json* mode = jsonMember(value, "barMode")) {
        if (!mode->is_string()) return failure(DecodingProblem::wrongType, "barMode");
        const auto read = jsonCase(*mode, allBarModes);
        if (!read) return failure(DecodingProblem::unknownCase, "barMode");
        document.barMode = *read;
    }
    // A present member goes through KnownKinds::fromJSON, which itself reads JSON null as none.
    if (const Json* notch = jsonMember(value, "notchModules")) {
        auto read = KnownKinds::fromJSON(*notch);
        if (!read) return std::unexpected(read.error());
        document.notchModules = std::move(*read);
    }
    return document;
}

std::expected<StoredPreferences, DecodingError> StoredPreferences::decode(
    std::span<const std::uint8_t> bytes) {
    // Invalid UTF-8 and trailing bytes fail the parse; no exception escapes.
    const Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    // Any parse failure is reported as wrongType with an empty key.
    if (value.is_discarded()) return failure(DecodingProblem::wrongType, "");
    return fromJSON(value);
}

// Migrations run before load so that load reads and applies the migrated document.
std::optional<StoredPreferences> migrateAndLoadPreferences(Defaults& defaults, PreferencesViewModel& model) {
    for (const StoredPreferences::Migration& migration : StoredPreferences::migrations())
        StoredPreferences::migrate(migration, defaults);
    return StoredPreferences::load(defaults, model);
}

std::set<std::string> loadHiddenSensorRows(const Defaults& defaults) {
    const std::vector<std::string> entries =
        defaults.stringArray(StoredPreferences::hiddenSensorRowsKey).value_or(std::vector<std::string>{});
    std::set<std::string> ids;
    // Only the first 256 entries are looked at, so a 300-entry array yields at most 256 ids.
    // Over-long ids are dropped rather than cut, and duplicates fold into one.
    const std::size_t considered = std::min<std::size_t>(entries.size(), 256);
    for (std::size_t index = 0; index < considered; ++index)
        if (codePointCount(entries[index]) <= 64) ids.insert(entries[index]);
    return ids;
}

void saveHiddenSensorRows(const std::set<std::string>& ids, Defaults& defaults) {
    // An empty set removes the key instead of storing an empty array. Write results are ignored
    // here.
    if (ids.empty()) {
        (void)defaults.removeObject(StoredPreferences::hiddenSensorRowsKey);
        return;
    }
    // A std::set of UTF-8 texts is in byte order, which is the order of their code points.
    DefaultsArray sorted(ids.begin(), ids.end());
    (void)defaults.setObject(StoredPreferences::hiddenSensorRowsKey, DefaultsValue(std::move(sorted)));
}

}  // namespace varnel
