#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include "Foundation/SystemTimeZones.h"
#include "Weather/Places/CityMatch.h"
#include "Weather/Places/CityTableLength.h"

namespace varnel {

/// The local city index: one table of cities and regions, decoded whole into memory, searched by
/// name and by distance without the network.
///
/// The table is UTF-8 text, lines ending in a line feed. The city section runs up to the last empty
/// line (the whole text when there is none); the region section follows it. A city line has at
/// least 9 tab-separated fields: display names joined by "|" (the first one for "es"), their folded
/// keys joined by "|", country code, first-level region code, latitude, longitude, population,
/// elevation, zone identifier, and optionally the position of the name shown for every language
/// but "es". A region line is "CC.code", a tab, its first name (every language but "es") and
/// optionally a tab and its "es" name.
///
/// Nothing is indexed: a search is one pass over the bytes of the key field in place, a nearest-city
/// lookup one pass reading two coordinates per line, and only the lines returned are taken apart.
/// An index never changes once made, so it may be shared between threads (as
/// `std::shared_ptr<const CityIndex>`) and used from several at once without locks; every call
/// runs on the caller's thread. Making and searching it belongs in background work: a full scan
/// takes milliseconds.
class CityIndex {
public:
    /// The rank of a matching line: a key equal to the query, a key beginning with it, a word inside a
    /// key (after a space, apostrophe or hyphen) beginning with it.
    enum class Rank : std::uint8_t { exact, prefix, word };

    /// A line collected by `scanRows`: its bytes [start, end) and the index of its matched key.
    struct Row {
        std::size_t start = 0;
        std::size_t end = 0;
        std::size_t key = 0;
        friend bool operator==(const Row&, const Row&) = default;
    };

    /// The rows of each rank (indexed by `Rank`), in table order, at most `limit` each.
    using Buckets = std::array<std::vector<Row>, 3>;

    /// The city nearest to a point and its distance.
    struct Nearest {
        CityMatch city;
        double kilometres = 0;
        friend bool operator==(const Nearest&, const Nearest&) = default;
    };

    /// Where the shipped table lies: "Weather.resources/cities.lzfse" beside the running executable
    /// (/proc/self/exe); none when the executable's path cannot be read.
    static std::optional<std::filesystem::path> resourcePath();

    /// The index of the shipped table, or null when it is missing, unreadable or does not decode.
    static std::shared_ptr<const CityIndex> load(std::string language);

    /// The index of the compressed table in `file`, mapped into memory and decoded in one step into a
    /// buffer of `expectedLength` + 1 bytes; a table of another length takes the general decoder.
    /// Null when the file cannot be read or does not decode.
    static std::shared_ptr<const CityIndex> load(const std::filesystem::path& file, std::string language,
                                                 std::size_t expectedLength = cityTableDecodedLength);

    /// The index of a compressed table of unknown decoded length, or null when it does not decode.
    static std::shared_ptr<const CityIndex> fromCompressed(std::span<const std::uint8_t> compressed,
                                                           std::string language);

    /// The index of the decoded table `tsv`; always succeeds.
    CityIndex(std::string tsv, std::string language);

    /// The length of the decoded table in bytes.
    std::size_t byteCount() const noexcept { return data_.size(); }
    /// The offset where the city section ends: the second line feed of the last empty line, or the
    /// length of the text when it has none. The region section begins one byte later.
    std::size_t citiesEnd() const noexcept { return citiesEnd_; }
    /// The language code that chooses display names and region names.
    const std::string& language() const noexcept { return language_; }

    /// The normal form shared by queries and table keys (CityKeys::fold).
    static std::string fold(std::string_view text);

    /// Up to `limit` cities whose keys match `query` once folded, best rank first, table order
    /// within a rank. Empty for an empty folded query or a limit below 1.
    std::vector<CityMatch> search(std::string_view query, int limit) const;

    /// The city nearest to the point and its haversine distance on a sphere of radius 6371 km; of
    /// equally distant cities the first in the table. Lines whose coordinates are not plain decimals
    /// (`parseNumber`) or that cannot be taken apart are passed over. None for a point that is not
    /// finite or a table without cities.
    std::optional<Nearest> nearest(double latitude, double longitude) const;

    /// The zone of the nearest city when it lies within 1000 km and `zones` knows its zone, else
    /// `nauticalTimeZoneID(longitude)`. Never empty.
    std::string timeZoneID(double latitude, double longitude,
                           const SystemTimeZones& zones = SystemTimeZones::shared()) const;

    /// The fixed-offset zone of whole hours nearest to `longitude` / 15 (halves away from zero, −12
    /// to +12, 0 for a longitude that is not a number): "Etc/GMT-N" N hours east, "Etc/GMT+N" N hours
    /// west (the database's names invert the sign), "UTC" at 0 or when `zones` knows no such zone.
    static std::string nauticalTimeZoneID(double longitude,
                                          const SystemTimeZones& zones = SystemTimeZones::shared());

    // The steps of a search, for the tests.

    /// The matching lines of the folded query `query`, each bucket holding at most `limit`; the scan
    /// ends once the exact bucket is full.
    Buckets scanRows(std::string_view query, int limit) const;
    /// The first `limit` rows of the buckets in rank order, taken apart; rows that cannot be are left
    /// out.
    std::vector<CityMatch> matches(const Buckets& buckets, int limit) const;
    /// One city line taken apart, `matchedKey` being the index of the key that matched; none for
    /// invalid UTF-8, fewer than 9 fields, unreadable coordinates or no names.
    std::optional<CityMatch> parseRow(std::string_view line, std::size_t matchedKey) const;
    /// The name of region `code` of `country` in the index's language; `code` itself when the table
    /// has no such region, empty when `code` is.
    std::string regionName(std::string_view country, std::string_view code) const;
    /// A coordinate as the nearest-city scan reads it: an optional leading "-", then 1 to 15 decimal
    /// digits with at most one "." among them (or last), nothing else.
    static std::optional<double> parseNumber(std::string_view field) noexcept;
    /// The text of `compressed` when it decodes in one step to exactly `expectedSize` bytes.
    static std::optional<std::string> decompress(std::span<const std::uint8_t> compressed,
                                                 std::size_t expectedSize);

private:
    // parseRow without the region lookup, which cannot fail.
    std::optional<CityMatch> readRow(std::string_view line, std::size_t matchedKey) const;
    std::string_view cities() const noexcept { return std::string_view(data_).substr(0, citiesEnd_); }

    std::string data_;
    std::size_t citiesEnd_ = 0;
    std::string language_;
};

}  // namespace varnel
