/*
 * Searches and reads a table of cities held as one decompressed text: tab-separated city lines
 * first, then, after a blank line, region lines that give region names. Loading maps the
 * compressed resource read-only and decodes it, and the constructor finds where the city lines
 * end. A search folds the query and sorts matching lines into exact, prefix and word buckets while
 * scanning; only the kept lines are then taken apart and given region names. Nearest-city and
 * time-zone lookups scan the same city lines by their coordinates.
 */
#include "Weather/Places/CityIndex.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>
#include "Foundation/DecimalText.h"
#include "Foundation/LZFSE.h"
#include "Foundation/UTF8.h"
#include "Weather/Places/CityKeys.h"

namespace varnel {

namespace {

// Separates the names of field 0 and the folded keys of field 1 on a city line.
constexpr char nameSeparator = '|';

// The pieces of `text` between the separators, empty ones kept.
std::vector<std::string_view> split(std::string_view text, char separator) {
    // Each separator gives a piece on either side, so "a||b" gives "a", "", "b" and an empty text
    // gives one empty piece.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

// A decimal in the standard text form: an optional sign, digits with an optional decimal point and
// an optional exponent, the whole field. std::from_chars reads all of it but a leading "+", which
// is taken off first; its words for infinity and not-a-number are no decimal and are refused.
std::optional<double> readDecimal(std::string_view field) {
    const bool plus = field.starts_with('+');
    if (plus) field.remove_prefix(1);
    // A '-' counts only when no '+' came before it, so "+-3" fails the lead check below; a field
    // that is only a sign is refused as too short.
    const std::size_t first = !plus && field.starts_with('-') ? 1 : 0;
    if (field.size() <= first) return std::nullopt;
    const char lead = field[first];
    if (lead != '.' && (lead < '0' || lead > '9')) return std::nullopt;
    double value = 0;
    const auto [end, error] =
        std::from_chars(field.data(), field.data() + field.size(), value, std::chars_format::general);
    if (error != std::errc{} || end != field.data() + field.size()) return std::nullopt;
    return value;
}

// The offset of the next `byte` in [from, to) of `text`, or `to`.
std::size_t findByte(std::string_view text, std::size_t from, std::size_t to, char byte) noexcept {
    if (from >= to) return to;
    const void* found = std::memchr(text.data() + from, byte, to - from);
    return found == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

// Whether `query` follows a space, apostrophe or hyphen inside `key` and fits within it.
bool matchesWord(std::string_view key, std::string_view query) noexcept {
    // Example: for key "san jose" and query "jo", the space at i = 3 is followed by "jo", so the
    // key matches; the loop bound keeps the compared bytes inside the key.
    for (std::size_t i = 0; i + 1 + query.size() <= key.size(); ++i) {
        const char c = key[i];
        if ((c == ' ' || c == '\'' || c == '-') &&
            std::memcmp(key.data() + i + 1, query.data(), query.size()) == 0)
            return true;
    }
    return false;
}

// The rank of `key` for `query`, or none; ranks worse than `worst` are not looked for.
std::optional<CityIndex::Rank> rankOf(std::string_view key, std::string_view query,
                                      CityIndex::Rank worst) noexcept {
    using Rank = CityIndex::Rank;
    if (key.size() < query.size()) return std::nullopt;
    if (worst == Rank::exact) {
        if (key.size() == query.size() && std::memcmp(key.data(), query.data(), query.size()) == 0)
            return Rank::exact;
        return std::nullopt;
    }
    // Example with query "san": key "san" is exact, "santiago" is a prefix, and "los santos"
    // matches only as a word, and only while word matches are still wanted.
    if (std::memcmp(key.data(), query.data(), query.size()) == 0)
        return key.size() == query.size() ? Rank::exact : Rank::prefix;
    if (worst == Rank::word && matchesWord(key, query)) return Rank::word;
    return std::nullopt;
}

// Degrees to radians, π/180.
constexpr double radians = 0.017453292519943295;

// Fields 5 and 6 of a city line (after its fourth and fifth tab); none for a line with fewer than 6
// fields.
std::optional<std::pair<std::string_view, std::string_view>> coordinateFields(
    std::string_view line) noexcept {
    std::size_t from = 0;
    for (int tab = 0; tab < 4; ++tab) {
        const std::size_t found = findByte(line, from, line.size(), '\t');
        if (found >= line.size()) return std::nullopt;
        from = found + 1;
    }
    const std::size_t latitudeEnd = findByte(line, from, line.size(), '\t');
    if (latitudeEnd >= line.size()) return std::nullopt;
    // The longitude runs to the next tab or, on a line of exactly six fields, to the line's end.
    const std::size_t longitudeEnd = findByte(line, latitudeEnd + 1, line.size(), '\t');
    return std::pair{line.substr(from, latitudeEnd - from),
                     line.substr(latitudeEnd + 1, longitudeEnd - latitudeEnd - 1)};
}

// Owns a read-only private mapping of one regular, non-empty file; a file that cannot be opened,
// is empty or not regular, or a failed mapping leaves it unmapped with empty bytes. Copying is
// deleted so that each mapping is unmapped once.
class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat status {};
        // The descriptor is closed in every case; a mapping already made stays readable after the
        // close.
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
            void* mapped =
                ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (mapped != MAP_FAILED) {
                data_ = static_cast<const std::uint8_t*>(mapped);
                size_ = static_cast<std::size_t>(status.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool isMapped() const noexcept { return data_ != nullptr; }
    std::span<const std::uint8_t> bytes() const noexcept { return {data_, size_}; }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace

std::optional<std::filesystem::path> CityIndex::resourcePath() {
    std::error_code failed;
    // The executable's path comes from the Linux /proc link; the resource sits in a
    // Weather.resources folder beside the executable.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed || executable.empty()) return std::nullopt;
    return executable.parent_path() / "Weather.resources" / "cities.lzfse";
}

std::shared_ptr<const CityIndex> CityIndex::load(std::string language) {
    const std::optional<std::filesystem::path> path = resourcePath();
    if (!path) return nullptr;
    return load(*path, std::move(language));
}

std::shared_ptr<const CityIndex> CityIndex::load(const std::filesystem::path& file, std::string language,
                                                 std::size_t expectedLength) {
    // The mapping is released when this function returns; by then the decoders have produced an
    // owned string that the index keeps.
    const MappedFile mapped(file);
    if (!mapped.isMapped()) return nullptr;
    // The decoder given the expected length is tried first; when it fails, the growing decoder
    // reads the same bytes, and only its failure gives null.
    std::optional<std::string> text = decompress(mapped.bytes(), expectedLength);
    if (!text) return fromCompressed(mapped.bytes(), std::move(language));
    return std::make_shared<const CityIndex>(std::move(*text), std::move(language));
}

std::shared_ptr<const CityIndex> CityIndex::fromCompressed(std::span<const std::uint8_t> compressed,
                                                           std::string language) {
    std::expected<std::string, LZFSEError> text = lzfse::decodeGrowing(compressed);
    if (!text) return nullptr;
    return std::make_shared<const CityIndex>(std::move(*text), std::move(language));
}

std::optional<std::string> CityIndex::decompress(std::span<const std::uint8_t> compressed,
                                                 std::size_t expectedSize) {
    std::expected<std::string, LZFSEError> text = lzfse::decodeKnownLength(compressed, expectedSize);
    if (!text) return std::nullopt;
    return std::move(*text);
}

CityIndex::CityIndex(std::string tsv, std::string language)
    : data_(std::move(tsv)), citiesEnd_(data_.size()), language_(std::move(language)) {
    // Scans backwards for the last pair of newlines and sets citiesEnd_ to the second one; region
    // lines start after it. Without a blank line citiesEnd_ stays at the text's size and no region
    // line is ever found. The first n checked is size − 2, so n + 1 stays in range.
    for (std::size_t n = data_.size() < 2 ? 0 : data_.size() - 1; n-- > 0;) {
        if (data_[n] == '\n' && data_[n + 1] == '\n') {
            citiesEnd_ = n + 1;
            break;
        }
    }
}

std::string CityIndex::fold(std::string_view text) { return CityKeys::fold(text); }

std::vector<CityMatch> CityIndex::search(std::string_view query, int limit) const {
    const std::string folded = fold(query);
    if (folded.empty() || limit < 1) return {};
    // Rows are found first and parsed afterwards, so only the kept lines are taken apart.
    return matches(scanRows(folded, limit), limit);
}

CityIndex::Buckets CityIndex::scanRows(std::string_view query, int limit) const {
    Buckets buckets;
    if (query.empty() || limit < 1) return buckets;
    // Each bucket keeps at most `limit` rows in text order: bucket 0 for exact, 1 for prefix and 2
    // for word matches, as the casts of Rank below show.
    const auto capacity = static_cast<std::size_t>(limit);
    const std::string_view text = cities();
    const std::size_t end = text.size();
    for (std::size_t start = 0; start < end;) {
        const std::size_t lineEnd = findByte(text, start, end, '\n');
        const std::size_t firstTab = findByte(text, start, lineEnd, '\t');
        // The keys are field 1, between the first and second tab; a line without a tab yields one
        // empty key, which no non-empty query matches.
        const std::size_t keysStart = firstTab < lineEnd ? firstTab + 1 : lineEnd;
        const std::size_t keysEnd = findByte(text, keysStart, lineEnd, '\t');

        // A line whose best rank has a full bucket is passed over, so once the word bucket is full
        // word matches need not be looked for, and once the prefix bucket is too, only exact ones.
        const Rank worst = buckets[2].size() < capacity   ? Rank::word
                           : buckets[1].size() < capacity ? Rank::prefix
                                                          : Rank::exact;
        std::optional<Rank> best;
        std::size_t bestKey = 0;
        std::size_t index = 0;
        for (std::size_t keyStart = keysStart;; ++index) {
            const std::size_t keyEnd = findByte(text, keyStart, keysEnd, nameSeparator);
            const std::optional<Rank> rank = rankOf(text.substr(keyStart, keyEnd - keyStart), query, worst);
            // Lower ranks are better; the earliest key with the best rank is kept, and an exact
            // match ends the key loop.
            if (rank && (!best || *rank < *best)) {
                best = rank;
                bestKey = index;
                if (*rank == Rank::exact) break;
            }
            if (keyEnd >= keysEnd) break;
            keyStart = keyEnd + 1;
        }

        if (best) {
            std::vector<Row>& bucket = buckets[static_cast<std::size_t>(*best)];
            if (bucket.size() < capacity) {
                bucket.push_back(Row{start, lineEnd, bestKey});
                // Once the exact bucket is full no later line can change the result, so the scan
                // stops.
                if (buckets[0].size() >= capacity) break;
            }
        }
        start = lineEnd + 1;
    }
    return buckets;
}

std::vector<CityMatch> CityIndex::matches(const Buckets& buckets, int limit) const {
    std::vector<CityMatch> found;
    if (limit < 1) return found;
    const auto capacity = static_cast<std::size_t>(limit);
    std::size_t taken = 0;
    for (const std::vector<Row>& bucket : buckets) {
        for (const Row& row : bucket) {
            // Rows are taken best bucket first, and a row that fails to parse still uses one of
            // the `limit` places. Example: limit 2 with one exact and two prefix rows takes the
            // exact row and the first prefix row.
            if (taken++ >= capacity) return found;
            std::optional<CityMatch> match =
                parseRow(std::string_view(data_).substr(row.start, row.end - row.start), row.key);
            if (match) found.push_back(std::move(*match));
        }
    }
    return found;
}

std::optional<CityMatch> CityIndex::parseRow(std::string_view line, std::size_t matchedKey) const {
    std::optional<CityMatch> match = readRow(line, matchedKey);
    if (!match) return match;
    const std::vector<std::string_view> fields = split(line, '\t');
    // readRow has checked for at least nine fields, so fields 2 and 3, the country and region
    // codes, exist.
    match->region = regionName(fields[2], fields[3]);
    return match;
}

std::optional<CityMatch> CityIndex::readRow(std::string_view line, std::size_t matchedKey) const {
    // Refuses a line that is not valid UTF-8, has fewer than nine fields, has an unreadable
    // latitude or longitude, or has no non-empty name.
    if (!isValidUTF8(line)) return std::nullopt;
    const std::vector<std::string_view> fields = split(line, '\t');
    if (fields.size() < 9) return std::nullopt;
    const std::optional<double> latitude = readDecimal(fields[4]);
    const std::optional<double> longitude = readDecimal(fields[5]);
    if (!latitude || !longitude) return std::nullopt;

    std::vector<std::string_view> names;
    for (const std::string_view name : split(fields[0], nameSeparator))
        if (!name.empty()) names.push_back(name);
    if (names.empty()) return std::nullopt;

    std::size_t shown = 0;
    // Field 9, when present, picks the shown name for languages other than "es"; a missing,
    // negative or out-of-range position keeps the first name.
    if (language_ != "es" && fields.size() > 9) {
        const std::optional<std::int64_t> position = decimalInteger(fields[9]);
        if (position && *position >= 0 && static_cast<std::uint64_t>(*position) < names.size())
            shown = static_cast<std::size_t>(*position);
    }

    CityMatch match;
    match.name = std::string(names[shown]);
    // Set only when the matched index points at another name whose folded form differs. Example:
    // names "Sevilla|Seville", field 9 = 1, language "en", match at index 0: name "Seville",
    // matchedName "Sevilla".
    if (matchedKey != shown && matchedKey < names.size() && fold(names[matchedKey]) != fold(names[shown]))
        match.matchedName = std::string(names[matchedKey]);
    match.countryCode = std::string(fields[2]);
    match.latitude = *latitude;
    match.longitude = *longitude;
    match.elevation = readDecimal(fields[7]);
    match.timeZoneID = std::string(fields[8]);
    match.population = decimalInteger(fields[6]).value_or(0);
    return match;
}

std::string CityIndex::regionName(std::string_view country, std::string_view code) const {
    if (code.empty()) return {};
    std::string key;
    key.reserve(country.size() + code.size() + 2);
    // For country ES and code AN the key is "ES.AN" followed by a tab.
    key.append(country).append(".").append(code).append("\t");

    const std::string_view text(data_);
    // A linear scan of the region lines; the first one that starts with the key and has more after
    // it wins.
    std::size_t start = citiesEnd_ + 1;
    std::string_view found;
    while (start < text.size()) {
        const std::size_t lineEnd = findByte(text, start, text.size(), '\n');
        const std::string_view line = text.substr(start, lineEnd - start);
        if (line.size() > key.size() && line.starts_with(key)) {
            found = line;
            break;
        }
        start = lineEnd + 1;
    }
    if (found.empty()) return std::string(code);

    std::string decoded;
    // The round trip through ICU's UTF-16 string replaces ill-formed UTF-8 sequences; the fields
    // below are views into `decoded` and are copied out before it is destroyed.
    icu::UnicodeString::fromUTF8(icu::StringPiece(found.data(), static_cast<int32_t>(found.size())))
        .toUTF8String(decoded);
    const std::vector<std::string_view> fields = split(decoded, '\t');
    if (fields.size() < 2) return std::string(code);
    if (language_ == "es" && fields.size() >= 3 && !fields[2].empty()) return std::string(fields[2]);
    return std::string(fields[1]);
}

// A fast reader for the coordinates nearest scans: an optional '-', digits and at most one '.',
// with no '+' or exponent. The 15-digit cap keeps `whole` below 10^15, exact as a double, and
// keeps `decimals` within the table. Example: "-33.87" gives 3387 / 100, then −33.87; "12." gives
// 12; "." gives none.
std::optional<double> CityIndex::parseNumber(std::string_view field) noexcept {
    if (field.empty()) return std::nullopt;
    std::size_t i = 0;
    const bool negative = field[0] == '-';
    if (negative) i = 1;
    std::uint64_t whole = 0;
    int digits = 0;
    int decimals = 0;
    bool point = false;
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '.') {
            if (point) return std::nullopt;
            point = true;
        } else if (c >= '0' && c <= '9') {
            if (++digits > 15) return std::nullopt;
            whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
            if (point) ++decimals;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    static constexpr std::array<double, 16> powers{1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double value = static_cast<double>(whole) / powers[static_cast<std::size_t>(decimals)];
    return negative ? -value : value;
}

std::optional<CityIndex::Nearest> CityIndex::nearest(double latitude, double longitude) const {
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || citiesEnd_ == 0) return std::nullopt;
    // c0 is the cosine of the point's latitude, the factor of the haversine longitude term that is
    // the same for every line.
    const double c0 = std::cos(latitude * radians);
    const std::string_view text = cities();

    std::optional<double> best;
    double bestH = 0;
    double band = 0;
    std::string_view bestLine;
    std::optional<CityMatch> bestCity;
    std::size_t lineEnd = 0;
    for (std::size_t start = 0; start < text.size(); start = lineEnd + 1) {
        lineEnd = findByte(text, start, text.size(), '\n');
        const std::string_view line = text.substr(start, lineEnd - start);
        const auto fields = coordinateFields(line);
        if (!fields) continue;
        // The fast parser serves only this scan; readRow below reads the whole line again with the
        // stricter decimal reader before the line can become the best.
        const std::optional<double> latitudeRead = parseNumber(fields->first);
        if (!latitudeRead) continue;
        const double phi = *latitudeRead;
        // Outside the band of latitudes around the point that the best distance allows, the latitude
        // term alone exceeds the best h (the longitude term is not negative while both latitudes lie
        // within ±90°): such a line cannot be nearer.
        if (best && c0 >= 0 && std::abs(phi) <= 90 && std::abs(phi - latitude) > band) continue;
        const std::optional<double> longitudeRead = parseNumber(fields->second);
        if (!longitudeRead) continue;
        const double lambda = *longitudeRead;
        const double dPhi = std::sin((phi - latitude) * radians / 2);
        const double dLambda = std::sin((lambda - longitude) * radians / 2);
        const double h = dPhi * dPhi + c0 * std::cos(phi * radians) * dLambda * dLambda;
        // The distance never falls as h grows: a line with a larger h than the best one's cannot be
        // strictly nearer, and needs no square root or arc sine.
        if (best && !(h <= bestH)) continue;
        // 12742 km is twice a mean Earth radius of 6371 km; the min keeps rounding from pushing
        // the arc sine's argument above 1.
        const double distance = 12742 * std::asin(std::min(std::sqrt(h), 1.0));
        // Only a strictly smaller distance replaces the best, so among equally near lines the
        // first in the text is kept.
        if (!std::isfinite(distance) || (best && !(distance < *best))) continue;
        // A nearer line that cannot be taken apart never becomes the best: the next readable one does.
        std::optional<CityMatch> city = readRow(line, 0);
        if (!city) continue;
        best = distance;
        bestH = h;
        // The latitude difference whose term alone equals h, widened far beyond rounding errors.
        band = 2 * std::asin(std::min(std::sqrt(h), 1.0)) / radians * (1 + 1e-12) + 1e-9;
        bestLine = line;
        bestCity = std::move(city);
    }
    if (!best) return std::nullopt;
    // The region is looked up only for the final best line, so its linear scan runs once per call.
    const std::vector<std::string_view> fields = split(bestLine, '\t');
    bestCity->region = regionName(fields[2], fields[3]);
    return Nearest{std::move(*bestCity), *best};
}

std::string CityIndex::timeZoneID(double latitude, double longitude, const SystemTimeZones& zones) const {
    // The nearest city's zone is used when it lies within 1000 km and the given zone database
    // knows it; otherwise a fixed-offset zone is chosen from the longitude alone.
    const std::optional<Nearest> found = nearest(latitude, longitude);
    if (found && found->kilometres <= 1000 && zones.knows(found->city.timeZoneID))
        return found->city.timeZoneID;
    return nauticalTimeZoneID(longitude, zones);
}

std::string CityIndex::nauticalTimeZoneID(double longitude, const SystemTimeZones& zones) {
    // Longitudes are clamped to ±180, divided by 15° per hour and rounded half away from zero.
    // Examples: 151.2 gives 10.08, so "Etc/GMT-10"; −3.7 gives −0.25, so "UTC"; a NaN longitude
    // leaves hours non-finite, so the offset is 0.
    const double hours = longitude <= -180 ? -12 : std::min(longitude, 180.0) / 15;
    const int offset = std::isfinite(hours) ? static_cast<int>(std::round(hours)) : 0;
    if (offset == 0) return "UTC";
    // The database's fixed zones are named the POSIX way: "Etc/GMT-1" is one hour east of Greenwich.
    std::string id = (offset > 0 ? "Etc/GMT-" : "Etc/GMT+") + std::to_string(std::abs(offset));
    return zones.knows(id) ? id : "UTC";
}

}  // namespace varnel
