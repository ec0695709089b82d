#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace varnel {

/// What `buildCityTable` reads: GeoNames' `cities500` dump (tab-separated, one place per line:
/// geonameid, name, ASCII name, alternate names, latitude, longitude, feature class, feature code,
/// country, other countries, first-level region code, three lower region codes, population,
/// elevation, DEM, time zone, modification date), the first-level region names as a JSON array of
/// {"code": "CC.code", "name": …}, and the root of the time-zone database the zones must be in.
struct CityTableSources {
    std::string_view cities;
    std::string_view regionsJSON;
    std::filesystem::path zoneinfo = "/usr/share/zoneinfo";
};

/// The table text and what went into it.
struct CityTable {
    std::string text;
    std::size_t cities = 0;
    std::size_t regions = 0;
    std::size_t leftOut = 0;  // places that are no city (by feature code) or cannot be written
};

/// The city index's table: one line per city, by population, largest first (equal populations by
/// geonameid), each "name, key, country, region code, latitude, longitude, population, elevation,
/// zone" separated by tabs, the key being `CityKeys::fold` of the name and the elevation the
/// GeoNames elevation, else the DEM unless it is −9999, else empty. Then one empty line and the
/// region lines "CC.code\tname" ordered by key. Every line ends with a line feed and the text never
/// ends with an empty line, which would move the section boundary past the regions.
///
/// Left out: feature codes PPLX (sections), PPLH (historical), PPLQ (abandoned), PPLW (destroyed),
/// PPLCH (historical capitals) and STLMT (Israeli settlements, kept apart from their places), and
/// places whose name is empty, holds a tab, "|" or a line break, folds to nothing, or whose
/// coordinates are not plain decimals within range. An error names the line: a row with fewer than
/// 18 fields, a zone that is not a TZif file under `zoneinfo`, a malformed region list, or two
/// regions under one key with different names.
std::expected<CityTable, std::string> buildCityTable(const CityTableSources& sources);

/// Whether `zone` is a zone of the database under `root`: a relative name of segments made of
/// letters, digits, "_", "+" and "-" joined by "/", naming a file that begins with "TZif".
bool zoneIsKnown(const std::filesystem::path& root, std::string_view zone);

}  // namespace varnel
