// The weather store's cache file: its location, its bytes, the atomic write and the load at
// construction.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>
#include "Foundation/ApplicationSupport.h"
#include "Foundation/BoundedRead.h"
#include "Weather/Service/WeatherProviderInfo.h"
#include "Weather/Store/WeatherStore.h"
#include "Weather/Texts/WeatherLanguage.h"

namespace varnel {

namespace {

// Every cache file starts with this text: cacheText builds on it, cacheTail closes the array and
// the object, and decodeCacheFile reads the same "reports" key back.
constexpr std::string_view cacheOpening = R"({"reports":[)";
constexpr std::string_view cacheFileName = "weather.json";
/// The language of a file that names none.
constexpr std::string_view unnamedLanguage = "es";
/// Temporary files of an interrupted write older than this are removed by the next write.
constexpr auto leftoverAge = std::chrono::hours(1);

// The characters isValidBundleIdentifier allows in each dot-separated piece; the tests are plain
// ASCII ranges, so the locale plays no part.
bool isIdentifierCharacter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

/// Closes a descriptor on every way out.
class FileDescriptor {
public:
    // A negative value, from a failed open, is kept but is never passed to close.
    explicit FileDescriptor(int descriptor) noexcept : descriptor_(descriptor) {}
    ~FileDescriptor() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const noexcept { return descriptor_; }
    /// Closes it now; false when the close reported an error (a write that did not reach the file).
    bool close() noexcept {
        // The member is set to -1 before closing, so the destructor does not close the same
        // descriptor a second time, even when this close failed.
        const int descriptor = std::exchange(descriptor_, -1);
        return ::close(descriptor) == 0;
    }

private:
    int descriptor_;
};

/// Makes `folder` and each missing folder above it with mode 0700; failures are left to the next
/// step to notice.
void makeFolders(const std::filesystem::path& folder) {
    std::filesystem::path prefix;
    // Builds the path one piece at a time, so "/a/b" tries "/a" and then "/a/b". A folder that
    // already exists makes mkdir fail, and its mode is left as it is.
    for (const std::filesystem::path& piece : folder) {
        prefix /= piece;
        // The root alone is skipped, since there is nothing to create there.
        if (prefix == prefix.root_path()) continue;
        ::mkdir(prefix.c_str(), 0700);
    }
}

// Loops because write may take only part of the bytes. An interrupted call is retried. A zero or
// failed write returns false and leaves the partial data for the caller to remove.
bool writeWhole(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

/// Removes the temporary files of writes that never finished: `prefix` names older than an hour.
void removeLeftovers(const std::filesystem::path& folder, std::string_view prefix) {
    std::error_code error;
    // The cutoff is taken once. Only files last written before it are removed, so a write that is
    // still running keeps its file.
    const auto limit = std::filesystem::file_time_type::clock::now() - leftoverAge;
    // The error-code overloads keep this from throwing. An unreadable folder gives no entries, and
    // an entry whose type or time cannot be read is skipped.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix)) continue;
        std::error_code ignored;
        // is_regular_file follows a symlink, so the separate symlink test keeps a link to a
        // regular file from being removed.
        if (!entry.is_regular_file(ignored) || entry.is_symlink(ignored)) continue;
        const auto modified = entry.last_write_time(ignored);
        if (!ignored && modified < limit) std::filesystem::remove(entry.path(), ignored);
    }
}

/// The file's bytes when it is a regular file of at most `limit` bytes; none otherwise. Never
/// blocks on a FIFO or device: they are opened without waiting and never read.
std::optional<std::string> readSmallFile(const std::filesystem::path& path, std::size_t limit) {
    // O_NONBLOCK keeps open from waiting on a FIFO that has no writer. O_NOCTTY keeps a terminal
    // from becoming the controlling one. fstat below then refuses anything that is not a regular
    // file.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) return std::nullopt;
    struct stat status {};
    // A file larger than the limit is refused whole before any byte is read; it is never cut
    // short.
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        static_cast<std::uint64_t>(status.st_size) > limit)
        return std::nullopt;
    return readAtMost<std::string>(file.get(), limit);
}

struct CacheFile {
    int version = 0;
    std::vector<WeatherReport> reports;
    std::string language;
};

/// The decoded file: an object with an integer "version" and an array "reports" of which every
/// element is a report; "language" a text, or missing or null for "es". None for anything else.
std::optional<CacheFile> decodeCacheFile(const std::string& bytes) {
    // With exceptions off, invalid JSON gives a discarded value instead of throwing, so a damaged
    // file only leaves the store empty.
    const auto document = nlohmann::ordered_json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    const auto version = document.find("version");
    const auto reports = document.find("reports");
    if (version == document.end() || !version->is_number_integer()) return std::nullopt;
    if (reports == document.end() || !reports->is_array()) return std::nullopt;
    CacheFile file;
    // The version is clamped to ±1000 so the cast to int cannot overflow. For example, 5000000000
    // becomes 1000 and -7 stays -7. loadCache then refuses anything outside 1 to 2.
    if (version->is_number_unsigned()) {
        const auto value = version->get<std::uint64_t>();
        file.version = value > 1000 ? 1000 : static_cast<int>(value);
    } else {
        const auto value = version->get<std::int64_t>();
        file.version = static_cast<int>(std::clamp<std::int64_t>(value, -1000, 1000));
    }
    file.language = std::string(unnamedLanguage);
    // A missing or null language means unnamedLanguage. Any other non-text value rejects the whole
    // file.
    if (const auto language = document.find("language"); language != document.end() && !language->is_null()) {
        if (!language->is_string()) return std::nullopt;
        file.language = language->get<std::string>();
    }
    file.reports.reserve(reports->size());
    // A single element that is not a report rejects the whole file, not only that entry.
    for (const auto& element : *reports) {
        auto report = weatherReportFromJSON(element);
        if (!report) return std::nullopt;
        file.reports.push_back(std::move(*report));
    }
    return file;
}

}  // namespace

// For example, "com.example.App" gives three valid pieces. "a..b" and "a." each contain an empty
// piece, and "app" has only one piece, so all three are refused.
bool WeatherStore::isValidBundleIdentifier(std::string_view identifier) {
    if (identifier.size() >= 256) return false;
    int pieces = 0;
    for (;;) {
        const std::size_t dot = identifier.find('.');
        // substr with npos takes the rest of the text, so the last piece is checked the same way
        // and the loop ends after it.
        const std::string_view piece = identifier.substr(0, dot);
        if (piece.empty() || !std::ranges::all_of(piece, isIdentifierCharacter)) return false;
        ++pieces;
        if (dot == std::string_view::npos) break;
        identifier.remove_prefix(dot + 1);
    }
    return pieces >= 2;
}

std::optional<std::filesystem::path> WeatherStore::cacheURL(
    const std::optional<std::string>& bundleIdentifier, const std::optional<std::filesystem::path>& caches) {
    // An empty caches path is refused because joining onto it would give the relative path
    // "<id>/weather.json".
    if (!bundleIdentifier || !isValidBundleIdentifier(*bundleIdentifier) || !caches || caches->empty())
        return std::nullopt;
    return *caches / *bundleIdentifier / cacheFileName;
}

std::optional<std::filesystem::path> WeatherStore::defaultCacheURL(
    const std::optional<std::string>& bundleIdentifier) {
    return cacheURL(bundleIdentifier, cachesFolder());
}

std::string WeatherStore::cacheTail(int version, std::string_view language) {
    // For version 2 and "es" the tail is `],"language":"es","version":2}`, which is 30 bytes.
    std::string tail = R"(],"language":")";
    tail += language;
    tail += R"(","version":)";
    tail += std::to_string(version);
    tail += '}';
    return tail;
}

// A report with no hourly entries never forces version 1. One report whose hours all lack a
// humidity makes the whole file version 1.
int WeatherStore::cacheVersion(std::span<const WeatherReport> reports) {
    const bool hasHourWithoutHumidity = std::ranges::any_of(reports, [](const WeatherReport& report) {
        return !report.hourly.empty() && std::ranges::none_of(report.hourly, [](const HourlyForecast& hour) {
            return hour.humidity.has_value();
        });
    });
    return hasHourWithoutHumidity ? 1 : 2;
}

std::optional<std::string> WeatherStore::cacheText(std::span<const WeatherReport> reports, std::size_t limit,
                                                   std::string_view language) {
    // The tail's length is the same for versions 1 and 2.
    const std::size_t tailSize = cacheTail(0, language).size();
    // Each report is measured together with the tail, so one that does not fit is skipped and a
    // later, smaller one can still be kept. For example, with a limit of 100, a 12-byte opening
    // and a 30-byte tail, a 50-byte report fits (92). A following 10-byte report would need
    // 62+1+10+30 = 103, so it is skipped.
    std::string bytes(cacheOpening);
    std::vector<WeatherReport> kept;
    for (const WeatherReport& report : reports) {
        const std::optional<std::string> text = finiteWeatherReportText(report);
        if (!text) continue;
        // The comma is counted only once a report has been kept, so the first kept report has none
        // before it.
        const std::size_t separator = kept.empty() ? 0 : 1;
        if (bytes.size() + separator + text->size() + tailSize > limit) continue;
        if (separator) bytes += ',';
        bytes += *text;
        kept.push_back(report);
    }
    if (kept.empty()) return std::nullopt;
    // The version is worked out from the kept reports only, so a report that was left out cannot
    // turn the file into version 1.
    bytes += cacheTail(cacheVersion(kept), language);
    return bytes;
}

void WeatherStore::persist() {
    if (!cacheURL_) return;
    // Gathers the notifications of the flag change; they go out when this object ends, followed by
    // the callbacks that were reached.
    Operation operation(*this);
    const WeatherSettings& settings = settings_.peek();
    // With weather off the file is deleted. A failed delete is ignored, for example when no file
    // exists, and the flag is cleared anyway.
    if (!settings.isEnabled) {
        std::error_code ignored;
        std::filesystem::remove(*cacheURL_, ignored);
        setHasUnsavedCache(false);
        return;
    }

    std::vector<const WeatherLocation*> places;
    places.reserve(settings.locations.size() + 1);
    // The primary place comes first. The search by id then skips it in the settings loop, so no
    // place is written twice.
    if (const WeatherLocation* primary = settings.primaryLocation()) places.push_back(primary);
    for (const WeatherLocation& location : settings.locations)
        if (std::ranges::find(places, location.id, &WeatherLocation::id) == places.end())
            places.push_back(&location);

    std::vector<WeatherReport> reports;
    reports.reserve(places.size());
    const States& states = states_.peek();
    for (const WeatherLocation* place : places) {
        const auto state = states.find(place->id);
        if (state == states.end() || !state->second.report) continue;
        // A report of another provider is left out; loadCache would skip it anyway.
        if (state->second.report->provider != activeProvider_.peek()) continue;
        WeatherReport& report = reports.emplace_back(*state->second.report);
        // The written copy loses its steps; the report held in states keeps them.
        report.steps.clear();
    }

    const std::optional<std::string> bytes = cacheText(reports, maximumCacheSize, WeatherLanguage::code());
    // With no report to write, or none that fits the limit, the file is deleted, since an absent
    // file is what the store should then hold.
    if (!bytes) {
        std::error_code ignored;
        std::filesystem::remove(*cacheURL_, ignored);
        setHasUnsavedCache(false);
        return;
    }
    // A failed write leaves the flag set; cacheFailure_ holds the reason.
    if (writeCache(*bytes)) setHasUnsavedCache(false);
}

bool WeatherStore::writeCache(const std::string& bytes) {
    const std::filesystem::path folder = cacheURL_->parent_path();
    makeFolders(folder);
    // The temporary file gets a hidden name, the cache file's name between dots followed by a
    // random UUID. It sits in the same folder, so the rename stays on one file system.
    // removeLeftovers matches the same prefix.
    const std::string prefix = "." + cacheURL_->filename().string() + ".";
    const std::filesystem::path temporary = folder / (prefix + UUID::random().text());
    const auto failed = [&](std::string_view step) {
        // errno is read right after the call that failed, giving texts such as "rename: Is a
        // directory".
        cacheFailure_ = std::string(step) + ": " + std::strerror(errno);
        return false;
    };
    FileDescriptor file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (file.get() < 0) return failed("create");
    // Only a file written whole and closed without error takes the cache file's place; any other
    // outcome (a full disk, a file size limit) removes what was written.
    bool written = writeWhole(file.get(), bytes);
    if (!written) failed("write");
    // After a failed write the close still runs, but its error does not replace the write's
    // message.
    if (!file.close() && written) written = failed("close");
    // rename replaces the old file in one step, so a reader sees either the old file or the new
    // one, never a partial file.
    if (written && ::rename(temporary.c_str(), cacheURL_->c_str()) != 0) written = failed("rename");
    if (!written) {
        ::unlink(temporary.c_str());
        return false;
    }
    cacheFailure_.reset();
    // Cleanup runs only after a success. The renamed file no longer carries the prefix, so it is
    // left alone.
    removeLeftovers(folder, prefix);
    return true;
}

// Any unreadable, undecodable or wrongly versioned file leaves the store empty without an error.
void WeatherStore::loadCache() {
    const WeatherSettings& settings = settings_.peek();
    if (!settings.isEnabled || !cacheURL_) return;
    const std::optional<std::string> bytes = readSmallFile(*cacheURL_, maximumCacheSize);
    if (!bytes) return;
    std::optional<CacheFile> file = decodeCacheFile(*bytes);
    if (!file || file->version < 1 || file->version > 2) return;

    const bool sameLanguage = file->language == WeatherLanguage::code();
    // A version 1 file, or one in another language, waits only the provider's minimum, so its
    // places are asked again sooner.
    const bool renewEarly = file->version == 1 || !sameLanguage;
    const Date now = now_();
    const WeatherProviderID provider = activeProvider_.peek();
    const std::chrono::seconds minimumInterval = info(provider).minimumInterval;
    // For example, a 600 s minimum with a 30-minute interval gives a wait of 1800 s when not
    // renewing early.
    const std::chrono::seconds wait =
        renewEarly ? minimumInterval
                   : std::max(minimumInterval, std::chrono::seconds(settings.intervalMinutes.value() * 60));

    std::unordered_set<UUID> saved;
    for (const WeatherLocation& location : settings.locations)
        saved.insert(location.id);
    // Only the first maximumCachedReports entries, in file order, are looked at; later ones are
    // ignored even when valid.
    const std::size_t count = std::min(file->reports.size(), maximumCachedReports);
    for (std::size_t i = 0; i < count; ++i) {
        WeatherReport& cached = file->reports[i];
        if (cached.provider != provider || !saved.contains(cached.locationID)) continue;
        std::optional<WeatherReport> report = validated(std::move(cached), now);
        // A report fetched 86400 s or more ago is dropped.
        if (!report || now - report->fetchedAt >= maximumCacheAge) continue;
        if (!sameLanguage)
            for (DailyForecast& day : report->daily)
                day.summary.clear();
        // The plan is the later of validUntil and fetchedAt plus wait, capped at now plus
        // longestCachedPlan. For example, with fetchedAt = now−1000, validUntil = now+600 and wait
        // = 1800, the result is now+800.
        const Date due =
            std::min(std::max(report->validUntil, report->fetchedAt + wait), now + longestCachedPlan);
        const UUID id = report->locationID;
        // A later report for the same place replaces an earlier one, both here and in tracking_.
        states_.modify([&](States& states) {
            states[id] = WeatherState{std::move(*report), false, std::nullopt};
        });
        // The new entry has no validators, so the first request after the load sends none.
        Tracking entry;
        entry.nextRequest = due;
        tracking_[id] = std::move(entry);
    }
}

}  // namespace varnel
