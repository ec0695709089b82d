#pragma once

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "App/Settings/SettingsKeys.h"
#include "Foundation/DecodingError.h"
#include "Foundation/Defaults.h"
#include "UI/Sensors/SensorsPreferences.h"
#include "UI/Values/AppearancePreference.h"
#include "UI/Values/BarMode.h"
#include "UI/Values/BarPrecision.h"
#include "UI/Values/ModuleKind.h"
#include "UI/Values/ModuleSettings.h"
#include "UI/Values/NetworkUnit.h"
#include "Weather/WeatherSettings.h"

namespace varnel {

class PreferencesViewModel;

/// The module list of the settings document, read leniently: an element whose "kind" names no
/// module kind is skipped, every other element yields module settings (falling back to the
/// kind's defaults key by key). Elements of one kind are all kept, in document order.
struct KnownModules {
    std::vector<ModuleSettings> wrappedValue;

    /// A plain array of module settings objects, in list order.
    nlohmann::ordered_json toJSON() const;
    /// Fails when `value` is no array, or one element is no object with a string "kind".
    static std::expected<KnownModules, DecodingError> fromJSON(const nlohmann::ordered_json& value);

    friend bool operator==(const KnownModules&, const KnownModules&) = default;
};

/// The optional list of module kinds of the settings document ("notchModules").
struct KnownKinds {
    std::optional<std::vector<ModuleKind>> wrappedValue;

    /// A plain array of kind strings; none is not written at all (the caller leaves the key out).
    nlohmann::ordered_json toJSON() const;
    /// Null reads as none. Otherwise an array of strings (anything else fails); strings that are
    /// no module kind are skipped; a non-empty array without a known kind reads as none, an empty
    /// array as an empty list.
    static std::expected<KnownKinds, DecodingError> fromJSON(const nlohmann::ordered_json& value);

    friend bool operator==(const KnownKinds&, const KnownKinds&) = default;
};

/// The user's preferences as one document, stored as compact UTF-8 JSON data under "preferences.v1"
/// of the user defaults, with the preferences view model as its live form. Every member is for
/// the main thread; the store keeps no state of its own beyond the defaults.
struct StoredPreferences {
    static constexpr std::string_view documentKey = SettingsKeys::preferencesDocument.name;
    static constexpr std::string_view unreadableKey = SettingsKeys::unreadablePreferences.name;
    static constexpr std::string_view migrationsKey = SettingsKeys::migrations.name;
    static constexpr std::string_view hiddenSensorRowsKey = SettingsKeys::hiddenSensorRows.name;

    KnownModules modules;
    double updateInterval = 2;
    AppearancePreference appearance = AppearancePreference::system;
    bool launchAtLogin = false;
    NetworkUnit networkUnit = NetworkUnit::bytes;
    BarPrecision barPrecision = BarPrecision::stable;
    bool lookUpPublicAddress = false;
    bool cpuSplitClusters = true;
    std::optional<double> popoverInterval;
    std::optional<WeatherSettings> weather;
    std::optional<SensorsPreferences> sensors;
    /// Only ever true or none, so the key is written only when true.
    std::optional<bool> launchAtLoginNeedsReenabling;
    std::optional<BarMode> barMode;
    KnownKinds notchModules;

    /// One dated change of stored documents, run once per defaults domain.
    struct Migration {
        std::string_view id;
        std::function<void(StoredPreferences&)> change;
    };

    /// The four migrations, in the order they run (not the order of their dates).
    static std::span<const Migration> migrations();

    /// The snapshot of `model`.
    static StoredPreferences snapshot(const PreferencesViewModel& model);

    /// Writes the document into `model`: the module list completed with the defaults of the kinds
    /// it lacks, then each setting in a fixed order, out-of-range intervals falling back, absent
    /// settings taking their defaults, and the weather settings last.
    void apply(PreferencesViewModel& model) const;

    /// Reads "preferences.v1" and, when it decodes, applies it to `model` and returns it. An
    /// undecodable document is copied to "preferences.v1.unreadable" unless that already holds the
    /// same bytes; nothing is applied. No document, or a value that is not data: none.
    static std::optional<StoredPreferences> load(Defaults& defaults, PreferencesViewModel& model);

    /// Writes the document under "preferences.v1" unless the stored document decodes to an equal
    /// one. Returns whether it wrote (false also when the document could not be encoded or the
    /// defaults refused the write).
    [[nodiscard]] bool save(Defaults& defaults) const;

    /// Runs `migration` unless its id is recorded in "preferences.migrations". The id is recorded
    /// before anything else, also when there is no document or it cannot be decoded; a changed
    /// document is saved.
    static void migrate(const Migration& migration, Defaults& defaults);

    /// The document's JSON: the eight basic keys and the optional ones that hold a value.
    nlohmann::ordered_json toJSON() const;
    /// The compact UTF-8 bytes of toJSON, or none when a number is not finite (JSON has no form for
    /// it).
    std::optional<std::vector<std::uint8_t>> encoded() const;
    /// Decodes a document with explicit type checks: a missing basic key, a value of the wrong JSON
    /// type or an unknown raw value fails the whole document; unknown keys are ignored.
    static std::expected<StoredPreferences, DecodingError> fromJSON(const nlohmann::ordered_json& value);
    /// Decodes stored bytes: they must be one JSON value (UTF-8) that fromJSON accepts.
    static std::expected<StoredPreferences, DecodingError> decode(std::span<const std::uint8_t> bytes);

    friend bool operator==(const StoredPreferences&, const StoredPreferences&) = default;
};

/// The launch's preference steps outside measurement runs: the four migrations in order, then
/// `StoredPreferences::load`. Returns what load returned.
std::optional<StoredPreferences> migrateAndLoadPreferences(Defaults& defaults, PreferencesViewModel& model);

/// The hidden sensor rows: the first 256 entries of "preferences.sensors.hidden" (absent or not an
/// array of strings: none), without the ids longer than 64 characters (Unicode code points).
std::set<std::string> loadHiddenSensorRows(const Defaults& defaults);

/// Stores `ids` sorted ascending under "preferences.sensors.hidden", or removes the key when
/// `ids` is empty.
void saveHiddenSensorRows(const std::set<std::string>& ids, Defaults& defaults);

}  // namespace varnel
