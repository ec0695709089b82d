/*
 * Builds the city table text from a tab-separated cities list, a JSON region list and a zoneinfo
 * directory. buildCityTable splits the list into rows and drops, while counting them, rows with
 * left-out feature codes or unusable names, coordinates, country or region fields. A short row, an
 * unknown zone or a bad region list fails the whole build. Each kept row becomes one tab-separated
 * line, and the lines are sorted by population, then id. Region lines, sorted by code, follow
 * after one empty line, and ZoneCheck remembers each zone's answer so it is looked up on disk
 * once.
 */
#include "Tools/varnel-city-table/CityTable.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include "Foundation/DecimalText.h"
#include "Weather/Places/CityKeys.h"

namespace varnel {
namespace {

// Fields of a cities500 row.
enum Column : std::size_t {
    geonameID = 0,
    name = 1,
    latitude = 4,
    longitude = 5,
    featureCode = 7,
    country = 8,
    region = 10,
    population = 14,
    elevation = 15,
    dem = 16,
    zone = 17,
};
// Index 17 (zone) is the highest column read, so a row needs 18 fields before every fields[...]
// lookup is in range.
constexpr std::size_t requiredColumns = 18;

// Rows with any of these feature codes are counted in leftOut and never written.
constexpr std::array<std::string_view, 6> leftOutFeatures = {"PPLX", "PPLH",  "PPLQ",
                                                             "PPLW", "PPLCH", "STLMT"};

// Always yields at least one piece: "" gives {""}, and "a\tb\t" gives {"a", "b", ""}, which is why
// buildCityTable skips empty rows.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return pieces;
        text.remove_prefix(at + 1);
    }
}

// The coordinate form the index's nearest-city scan reads: an optional "-", then 1 to 15 digits
// with at most one "." among or after them.
bool isPlainDecimal(std::string_view text) {
    // A lone "-" leaves no digits and is refused; exponents, "+" and a second "." are refused by
    // the loop.
    if (text.starts_with('-')) text.remove_prefix(1);
    int digits = 0;
    bool point = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits >= 1 && digits <= 15;
}

// Checks the plain form before parsing, then the range, so "90" passes for latitude but "90.5" and
// "1e1" do not.
std::optional<double> coordinate(std::string_view text, double limit) {
    if (!isPlainDecimal(text)) return std::nullopt;
    const std::optional<double> value = decimalNumber(text);
    if (!value || *value < -limit || *value > limit) return std::nullopt;
    return value;
}

// A tab or line break would split a field or a line of the output.
bool fitsOneField(std::string_view text) { return text.find_first_of("\t\n\r") == std::string_view::npos; }

struct CityLine {
    std::int64_t population = 0;
    std::int64_t id = 0;
    std::string line;
};

class ZoneCheck {
public:
    explicit ZoneCheck(std::filesystem::path root) : root_(std::move(root)) {}
    // The first query of a zone inserts false and then stores the real answer; later queries only
    // read the map.
    bool known(std::string_view zone) {
        const auto [found, inserted] = known_.try_emplace(std::string(zone), false);
        if (inserted) found->second = zoneIsKnown(root_, zone);
        return found->second;
    }

private:
    std::filesystem::path root_;
    std::map<std::string, bool, std::less<>> known_;
};

// Sets count only when it returns lines; a code seen twice with the same name is kept once, and
// with two different names it is an error.
std::expected<std::string, std::string> regionLines(std::string_view json, std::size_t& count) {
    const nlohmann::json regions = nlohmann::json::parse(json, nullptr, false);
    if (!regions.is_array()) return std::unexpected("the region list is no JSON array");
    std::map<std::string, std::string> byKey;
    for (const nlohmann::json& entry : regions) {
        const auto code = entry.find("code");
        const auto title = entry.find("name");
        if (!entry.is_object() || code == entry.end() || title == entry.end() || !code->is_string() ||
            !title->is_string()) {
            return std::unexpected("a region is no object with a \"code\" and a \"name\" text: " +
                                   entry.dump());
        }
        const std::string& key = code->get_ref<const std::string&>();
        const std::string& text = title->get_ref<const std::string&>();
        // The code must contain a '.', and neither it nor the name may hold a tab or line break.
        if (key.find('.') == std::string::npos || !fitsOneField(key) || text.empty() || !fitsOneField(text)) {
            return std::unexpected("the region " + entry.dump() + " cannot be written as a line");
        }
        const auto [found, inserted] = byKey.emplace(key, text);
        if (!inserted && found->second != text) {
            return std::unexpected("the region " + key + " has two names: " + found->second + ", " + text);
        }
    }
    // Iterating the std::map writes the lines sorted by code.
    std::string lines;
    for (const auto& [key, text] : byKey)
        lines += key + '\t' + text + '\n';
    count = byKey.size();
    return lines;
}

}  // namespace

// Refuses empty names and names with a leading, trailing or doubled '/' before touching the disk.
bool zoneIsKnown(const std::filesystem::path& root, std::string_view zone) {
    if (zone.empty() || zone.starts_with('/') || zone.ends_with('/') ||
        zone.find("//") != std::string_view::npos) {
        return false;
    }
    // '.' is not allowed, so no path component can be "." or "..".
    const bool allowed = std::ranges::all_of(zone, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '+' || c == '-' || c == '/';
    });
    if (!allowed) return false;
    // Only a file whose first four bytes are "TZif", the compiled zone file header, counts; a
    // missing or short file fails the read.
    std::ifstream file(root / std::filesystem::path(zone), std::ios::binary);
    std::array<char, 4> magic{};
    return file.read(magic.data(), magic.size()) && std::string_view(magic.data(), magic.size()) == "TZif";
}

std::expected<CityTable, std::string> buildCityTable(const CityTableSources& sources) {
    CityTable table;
    ZoneCheck zones(sources.zoneinfo);
    std::vector<CityLine> cities;
    std::size_t lineNumber = 0;
    for (std::string_view row : split(sources.cities, '\n')) {
        ++lineNumber;
        if (row.empty()) continue;  // the line feed that ends the file
        const std::vector<std::string_view> fields = split(row, '\t');
        // A lambda, so the line-number prefix is built only when an error needs it.
        const auto where = [&] { return "cities line " + std::to_string(lineNumber) + ": "; };
        if (fields.size() < requiredColumns) return std::unexpected(where() + "fewer than 18 fields");
        if (std::ranges::find(leftOutFeatures, fields[featureCode]) != leftOutFeatures.end()) {
            ++table.leftOut;
            continue;
        }
        const std::string_view placeName = fields[name];
        const std::string key = CityKeys::fold(placeName);
        if (placeName.empty() || !fitsOneField(placeName) || placeName.find('|') != std::string_view::npos ||
            key.empty() || !coordinate(fields[latitude], 90) || !coordinate(fields[longitude], 180) ||
            !fitsOneField(fields[country]) || !fitsOneField(fields[region])) {
            ++table.leftOut;
            continue;
        }
        // Unlike a bad name or coordinate, an unknown zone stops the whole build.
        if (!zones.known(fields[zone])) {
            return std::unexpected(where() + "the zone \"" + std::string(fields[zone]) + "\" of " +
                                   std::string(placeName) + " is not in " + sources.zoneinfo.string());
        }
        // A missing or unreadable population counts as 0, and a negative one is clamped to 0
        // below.
        const std::int64_t people = decimalInteger(fields[population]).value_or(0);
        std::string_view height = fields[elevation];
        // Elevation "" with dem "312" gives "312"; with dem "-9999" it gives "", and any height
        // that still does not parse is written empty.
        if (height.empty() || !decimalNumber(height)) height = fields[dem] != "-9999" ? fields[dem] : "";
        if (!decimalNumber(height)) height = "";

        CityLine city{people < 0 ? 0 : people, decimalInteger(fields[geonameID]).value_or(0), {}};
        std::string& line = city.line;
        // Field order of a line: name, folded key, country, region, latitude, longitude, then
        // population, height and zone.
        for (const std::string_view part : {placeName, std::string_view(key), fields[country], fields[region],
                                            fields[latitude], fields[longitude]}) {
            line += part;
            line += '\t';
        }
        line += std::to_string(city.population);
        line += '\t';
        line += height;
        line += '\t';
        line += fields[zone];
        line += '\n';
        cities.push_back(std::move(city));
    }
    // Most populous first; equal populations are ordered by ascending id, so id 3 comes before id
    // 7.
    std::ranges::sort(cities, [](const CityLine& a, const CityLine& b) {
        return a.population != b.population ? a.population > b.population : a.id < b.id;
    });

    const auto regions = regionLines(sources.regionsJSON, table.regions);
    if (!regions) return std::unexpected(regions.error());
    // The extra byte is the '\n' of the empty line that separates cities from regions.
    std::size_t size = regions->size() + 1;
    for (const CityLine& city : cities)
        size += city.line.size();
    table.text.reserve(size);
    for (const CityLine& city : cities)
        table.text += city.line;
    // With no regions, the text ends with the last city line and has no separator.
    if (!regions->empty()) {
        table.text += '\n';
        table.text += *regions;
    }
    table.cities = cities.size();
    return table;
}

}  // namespace varnel
