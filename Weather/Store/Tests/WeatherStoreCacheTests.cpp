// The weather store's cache file: its location, the bytes `persist()` writes (read back by Python's
// json module), the write's files and modes and its failures, and what the load at construction
// accepts.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include "Foundation/ApplicationSupport.h"
#include "Foundation/TextCatalog.h"
#include "Weather/Store/Tests/Support/WeatherStoreFixture.h"
#include "Weather/Store/WeatherStore.h"

namespace varnel {
namespace weather_store_cache_tests {

using namespace weather_store_test;
namespace fs = std::filesystem;

// The Python reader lies in the Support folder beside the folder VARNEL_FIXTURES names; its output
// is compared with verdict().
const fs::path cacheReader = fs::path(VARNEL_FIXTURES).parent_path() / "Support" / "cache_file.py";

// Reads raw bytes; a missing file gives an empty string.
std::string contentsOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void write(const fs::path& path, const std::string& bytes) {
    // Truncates, so the file holds exactly these bytes; the stream closes at the end of the
    // statement.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

/// Python's verdict on a cache file (cache_file.py); empty when Python cannot run.
std::string pythonVerdict(const fs::path& file) {
    // Without the interpreter the Python comparison is skipped, not failed.
    if (::access("/usr/bin/python3", X_OK) != 0) return {};
    const std::string command = "/usr/bin/python3 '" + cacheReader.string() + "' '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string line;
    char buffer[4096];
    // Collects every line the script prints; fgets keeps the newlines.
    while (::fgets(buffer, sizeof buffer, pipe))
        line += buffer;
    ::pclose(pipe);
    // Drops one trailing newline, so a one-line verdict compares equal.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

/// The names in the folder, sorted.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ignored;
    // Errors are ignored, so a folder that does not exist gives an empty set.
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        names.insert(entry.path().filename().string());
    return names;
}

/// A day of the report's date with a summary.
DailyForecast dayOf(Date date, std::string summary) {
    DailyForecast day;
    day.date = date;
    day.high = 20;
    day.low = 10;
    day.summary = std::move(summary);
    day.summaryIsGenerated = true;
    return day;
}

/// A report of `name` fetched at `at` with one step and one day; its stored form without steps
/// `bytes` long when given.
WeatherReport cachedReport(std::string_view name, Date at,
                           WeatherProviderID provider = WeatherProviderID::metNorway, std::size_t bytes = 0) {
    WeatherReport report = reportOf(placeID(name), at, provider);
    report.daily.push_back(dayOf(at, "Sunny all day."));
    // Pads the day's summary so that weatherReportText of the report is exactly `bytes` long: the
    // size is measured with an empty summary and the rest is filled with "x". The step is added
    // after this, so the length is that of the stored form without steps.
    if (bytes > 0) {
        report.daily.back().summary.clear();
        const std::size_t base = weatherReportText(report).size();
        report.daily.back().summary.assign(bytes - base, 'x');
    }
    ForecastStep step;
    step.start = at;
    step.temperature = 18;
    report.steps.push_back(step);
    return report;
}

WeatherReport withoutSteps(WeatherReport report) {
    report.steps.clear();
    return report;
}

/// The verdict cache_file.py gives for a file of the places, in order.
std::string verdict(int version, std::vector<std::string_view> names, std::string_view language = "en") {
    // Ids joined in file order: verdict(2, {"B", "A"}) gives "ok 2 en " then B's id, a comma, A's
    // id, then " steps-empty".
    std::string ids;
    for (std::string_view name : names)
        ids += (ids.empty() ? "" : ",") + placeID(name).text();
    return "ok " + std::to_string(version) + " " + std::string(language) + " " + ids + " steps-empty";
}

/// Sets the texts' language for a test's span; English again at the end.
struct Language {
    // Any other code loads an empty document under that code, making it the catalogue's language
    // for the test.
    explicit Language(std::string_view code) {
        if (code != "en") {
            EXPECT_TRUE(TextCatalog::shared().loadDocument("{}", code).has_value());
        }
    }
    ~Language() { (void)TextCatalog::shared().load("", "en"); }
};

TEST(WeatherStoreCache, Location) {
    // Accepted identifiers have at least two dot-separated labels of ASCII letters, digits and
    // hyphens; an underscore, a space, an empty label, a slash or a non-ASCII byte gives no
    // location, as does a missing identifier or caches folder.
    struct Case {
        std::optional<std::string> identifier;
        std::optional<fs::path> caches;
        std::optional<fs::path> expected;
    };
    const fs::path caches = "/home/u/.cache";
    // 127 + 1 + 127 = 255 bytes, the longest accepted; one more letter makes 256 and is refused.
    const std::string longest = std::string(127, 'a') + "." + std::string(127, 'b');
    // clang-format off
    const Case cases[]{
        {"com.ostrand.VarnelZuvuz", caches, "/home/u/.cache/com.ostrand.VarnelZuvuz/weather.json"},
        {"a.b", caches, "/home/u/.cache/a.b/weather.json"},
        {"my-app.x-1", caches, "/home/u/.cache/my-app.x-1/weather.json"},
        {longest, caches, caches / longest / "weather.json"},
        {longest + "c", caches, std::nullopt},  // 256 bytes
        {std::nullopt, caches, std::nullopt},
        {"com.ostrand.VarnelZuvuz", std::nullopt, std::nullopt},
        {"com.ostrand.VarnelZuvuz", fs::path(), std::nullopt},
        {"", caches, std::nullopt},
        {"single", caches, std::nullopt},
        {"com.my_app", caches, std::nullopt},
        {"com.my app", caches, std::nullopt},
        {".com.app", caches, std::nullopt},
        {"com.app.", caches, std::nullopt},
        {"com..app", caches, std::nullopt},
        {"com.app/..", caches, std::nullopt},
        {"com.caf\xc3\xa9", caches, std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier.value_or("(none)"));
        EXPECT_EQ(WeatherStore::cacheURL(c.identifier, c.caches), c.expected);
        // The identifier check is compared only where a caches folder is given, since without one
        // the location is none whatever the identifier.
        if (c.identifier && c.caches && !c.caches->empty()) {
            EXPECT_EQ(WeatherStore::isValidBundleIdentifier(*c.identifier), c.expected.has_value());
        }
    }

    // The caches folder: an absolute XDG_CACHE_HOME, else the home's .cache.
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::optional<std::string> cacheHome = saved("XDG_CACHE_HOME"), home = saved("HOME");
    ::setenv("HOME", "/home/u", 1);
    ::setenv("XDG_CACHE_HOME", "/xdg/cache", 1);
    EXPECT_EQ(cachesFolder(), fs::path("/xdg/cache"));
    EXPECT_EQ(WeatherStore::defaultCacheURL("com.ostrand.VarnelZuvuz"),
              fs::path("/xdg/cache/com.ostrand.VarnelZuvuz/weather.json"));
    ::setenv("XDG_CACHE_HOME", "relative/ignored", 1);
    EXPECT_EQ(cachesFolder(), fs::path("/home/u/.cache"));
    ::unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(WeatherStore::defaultCacheURL("com.ostrand.VarnelZuvuz"),
              fs::path("/home/u/.cache/com.ostrand.VarnelZuvuz/weather.json"));
    // With no identifier there is no default location, whatever the environment says.
    EXPECT_EQ(WeatherStore::defaultCacheURL(std::nullopt), std::nullopt);
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    };
    restore("XDG_CACHE_HOME", cacheHome);
    restore("HOME", home);
}

/// A store on a cache file in a folder of its own, with the `onUnsavedCacheChange` calls logged.
struct CacheStore {
    // The file lies one folder down, so persist must create that folder. Members are declared
    // folder, clocks, file, store, so the folder and clocks exist before file and store use them.
    explicit CacheStore(WeatherSettings settings, fs::path relative = "app/weather.json")
        : file(folder.path() / relative) {
        store = std::make_shared<WeatherStore>(std::move(settings), clocks.environment(file));
        // Logs each value the store reports: a successful persist must report false once, a failed
        // one nothing.
        store->onUnsavedCacheChange = [this](bool value) { calls.push_back(value); };
    }

    /// Shows `reports` as the places' forecasts and marks the cache unsaved.
    void show(const std::vector<WeatherReport>& reports) {
        for (const WeatherReport& report : reports)
            WeatherStoreTestAccess::setState(*store, report.locationID,
                                             WeatherState{report, false, std::nullopt});
        // setHasUnsavedCache does not call the callback, so calls stays empty until persist.
        WeatherStoreTestAccess::setHasUnsavedCache(*store, true);
    }

    TemporaryFolder folder;
    VirtualClocks clocks;
    fs::path file;
    std::shared_ptr<WeatherStore> store;
    std::vector<bool> calls;
};

TEST(WeatherStoreCache, WhatPersistWrites) {
    const Date at = morning - 10min;
    constexpr auto openMeteo = WeatherProviderID::openMeteo;
    constexpr auto met = WeatherProviderID::metNorway;
    WeatherSettings bPrimary = settingsWith({"A", "B"});
    bPrimary.primaryLocationID = placeID("B");
    WeatherSettings off = settingsWith({"A"});
    off.isEnabled = false;
    WeatherReport noHumidity = cachedReport("A", at);
    noHumidity.hourly.push_back(HourlyForecast{.time = at, .temperature = 12});
    WeatherReport notANumber = cachedReport("A", at);
    notANumber.current.temperature = std::numeric_limits<double>::quiet_NaN();
    // big1 and big2 together pass the file limit while big1 and small fit, so "what fits" keeps A
    // and C and skips B.
    const WeatherReport big1 = cachedReport("A", at, met, 70000), big2 = cachedReport("B", at, met, 70000),
                        small = cachedReport("C", at, met, 1000);

    // An empty verdict means persist must leave the folder empty. The head {"reports":[ is 12
    // bytes and the tail for "en" 30, 42 in all, so a stored report of 131072 − 42 bytes fills the
    // file exactly and one byte more leaves nothing to write.
    struct Case {
        const char* name;
        WeatherSettings settings;
        std::vector<WeatherReport> reports;
        /// cache_file.py's verdict; empty: no file.
        std::string verdict;
        /// The whole file, when the case names it.
        std::string bytes;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"the primary place first", bPrimary, {cachedReport("A", at), cachedReport("B", at)}, verdict(2, {"B", "A"}), ""},
        {"another provider's report left out", settingsWith({"A", "B"}),
         {cachedReport("A", at, openMeteo), cachedReport("B", at)}, verdict(2, {"B"}), ""},
        {"only another provider's report", settingsWith({"A"}), {cachedReport("A", at, openMeteo)}, "", ""},
        {"no report", settingsWith({"A", "B"}), {}, "", ""},
        {"a report of a place no longer saved", settingsWith({"B"}), {cachedReport("A", at)}, "", ""},
        {"what fits", settingsWith({"A", "B", "C"}), {big1, big2, small}, verdict(2, {"A", "C"}),
         R"({"reports":[)" + weatherReportText(withoutSteps(big1)) + "," + weatherReportText(withoutSteps(small)) +
             R"(],"language":"en","version":2})"},
        {"one report too large", settingsWith({"A"}), {cachedReport("A", at, met, 131072 - 41)}, "", ""},
        {"the largest report that fits", settingsWith({"A"}), {cachedReport("A", at, met, 131072 - 42)},
         verdict(2, {"A"}), ""},
        {"hours without humidity", settingsWith({"A", "B"}), {noHumidity, cachedReport("B", at)}, verdict(1, {"A", "B"}), ""},
        {"a number that is not finite", settingsWith({"A", "B"}), {notANumber, cachedReport("B", at)}, verdict(2, {"B"}), ""},
        {"weather off", off, {cachedReport("A", at)}, "", ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CacheStore cache(c.settings);
        fs::create_directories(cache.file.parent_path());
        // Something is written at the cache's path first, so the cases without a verdict show that
        // persist removes the earlier file.
        write(cache.file, "old");
        cache.show(c.reports);

        cache.store->persist();

        EXPECT_FALSE(cache.store->hasUnsavedCache());
        // Exactly one callback, with false, whether or not a file was written.
        EXPECT_EQ(cache.calls, std::vector<bool>{false});
        // Besides weather.json no temporary file may remain.
        EXPECT_EQ(namesIn(cache.file.parent_path()),
                  c.verdict.empty() ? std::set<std::string>{} : std::set<std::string>{"weather.json"});
        if (c.verdict.empty()) continue;
        const std::string bytes = contentsOf(cache.file);
        EXPECT_LE(bytes.size(), WeatherStore::maximumCacheSize);
        EXPECT_TRUE(bytes.starts_with(R"({"reports":[)"));
        if (!c.bytes.empty()) {
            EXPECT_EQ(bytes, c.bytes);
        }
        // Checked only when python3 ran; its verdict carries the version, language, place order
        // and whether steps are empty.
        const std::string python = pythonVerdict(cache.file);
        if (!python.empty()) {
            EXPECT_EQ(python, c.verdict);
        }
    }

    // Without a cache location nothing is read, written or deleted.
    VirtualClocks clocks;
    // No cacheURL is given, so this store has no cache location.
    WeatherStore fixed(settingsWith({"A"}), clocks.environment());
    WeatherStoreTestAccess::setState(fixed, placeID("A"),
                                     WeatherState{cachedReport("A", at), false, std::nullopt});
    fixed.persist();
    EXPECT_FALSE(fixed.hasUnsavedCache());
}

TEST(WeatherStoreCache, TheTailAndTheVersion) {
    // The tail closes the list and adds language and version: 28 bytes plus the code, 30 for "en".
    EXPECT_EQ(WeatherStore::cacheTail(2, "en"), R"(],"language":"en","version":2})");
    for (std::string_view language : {"en", "es", "pt-BR", "zh-Hans"})
        EXPECT_EQ(WeatherStore::cacheTail(1, language).size(), 28 + language.size());
    const WeatherReport plain = cachedReport("A", morning);
    WeatherReport dry = plain, humid = plain, mixed = plain;
    // No hours, or a report with at least one humid hour, gives version 2; humid followed by dry,
    // whose only hour lacks humidity, gives 1.
    dry.hourly = {HourlyForecast{.time = morning}};
    humid.hourly = {HourlyForecast{.time = morning, .humidity = 0.5}};
    mixed.hourly = {HourlyForecast{.time = morning}, HourlyForecast{.time = morning + 1h, .humidity = 0.5}};
    EXPECT_EQ(WeatherStore::cacheVersion(std::vector{plain}), 2);
    EXPECT_EQ(WeatherStore::cacheVersion(std::vector{plain, humid}), 2);
    EXPECT_EQ(WeatherStore::cacheVersion(std::vector{mixed}), 2);
    EXPECT_EQ(WeatherStore::cacheVersion(std::vector{humid, dry}), 1);
    // With no reports there is no text, so persist writes no file.
    EXPECT_EQ(WeatherStore::cacheText({}, WeatherStore::maximumCacheSize, "en"), std::nullopt);
}

mode_t modeOf(const fs::path& path) {
    // lstat reads a link's own mode, not its target's; only permission and special bits are kept.
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(WeatherStoreCache, FoldersAndFileAreTheUsersAlone) {
    // Under a loose and a strict umask alike, the folders persist creates must be 0700 and the
    // file 0600.
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        // Put back right after persist so the mask reaches neither the checks nor later tests.
        const mode_t before = ::umask(mask);
        CacheStore cache(settingsWith({"A"}), "a/b/weather.json");
        cache.show({cachedReport("A", morning)});
        cache.store->persist();
        ::umask(before);
        EXPECT_EQ(modeOf(cache.folder.path() / "a"), 0700u);
        EXPECT_EQ(modeOf(cache.folder.path() / "a" / "b"), 0700u);
        EXPECT_EQ(modeOf(cache.file), 0600u);
        // No ".weather.json." leftover may remain beside the file.
        EXPECT_EQ(namesIn(cache.file.parent_path()), std::set<std::string>{"weather.json"});
    }
}

TEST(WeatherStoreCache, ASuccessfulWriteRemovesOldLeftovers) {
    CacheStore cache(settingsWith({"A"}));
    const fs::path folder = cache.file.parent_path();
    fs::create_directories(folder);
    // Names of the pattern persist's temporary files follow; one is made 61 minutes old, the other
    // left fresh.
    const std::string old = ".weather.json.2B5D9E1C-0000-4000-8000-000000000001";
    const std::string recent = ".weather.json.2B5D9E1C-0000-4000-8000-000000000002";
    write(folder / old, "{");
    write(folder / recent, "{");
    write(folder / "other", "{");
    fs::last_write_time(folder / old, fs::file_time_type::clock::now() - 61min);
    cache.show({cachedReport("A", morning)});
    cache.store->persist();
    // The file past the hour is removed; the fresh one and the unrelated file stay.
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{recent, "other", "weather.json"}));
}

/// Lowers the file size limit of the process for a scope, with SIGXFSZ ignored, so that a write
/// past it fails with EFBIG.
class FileSizeLimit {
public:
    // The limits are read first, so the destructor can restore both the soft and the hard value.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // With SIGXFSZ ignored, a write past the limit returns EFBIG instead of ending the test
        // process.
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        // Only the soft limit is lowered, so the process can raise it again in the destructor.
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    sighandler_t previous_ = SIG_DFL;
};

// Three ways to fail: a 100000-byte report under a 65536-byte file limit, a folder where the file
// goes, and a regular file where its folder goes.
TEST(WeatherStoreCache, AFailedWriteChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> prepare;
        std::size_t reportBytes;
        rlim_t sizeLimit;
    };
    const auto nothing = [](const fs::path&) {};
    const Case cases[]{
        {"a full disk", nothing, 100000, 65536},
        {"a folder in the file's place", [](const fs::path& file) { fs::create_directories(file / "x"); },
         1000, RLIM_INFINITY},
        {"a file in the folder's place",
         [](const fs::path& file) {
             // Creates the folder's parent and then a plain file under the folder's name, so
             // creating the folder fails.
             fs::create_directories(file.parent_path().parent_path());
             write(file.parent_path(), "");
         },
         1000, RLIM_INFINITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CacheStore cache(settingsWith({"A"}));
        c.prepare(cache.file);
        cache.show({cachedReport("A", morning, WeatherProviderID::metNorway, c.reportBytes)});
        {
            // The limit lasts only for persist, so the checks below read and list files without
            // it.
            FileSizeLimit limit(c.sizeLimit);
            cache.store->persist();
        }
        // A failure leaves the cache marked unsaved, records a cacheFailure and calls back
        // nothing.
        EXPECT_TRUE(cache.store->hasUnsavedCache());
        EXPECT_TRUE(cache.store->cacheFailure().has_value());
        EXPECT_TRUE(cache.calls.empty());
        const fs::path folder = cache.file.parent_path();
        // When the folder could not be made, leftovers are looked for in the test's folder
        // instead.
        for (const std::string& name : namesIn(fs::is_directory(folder) ? folder : cache.folder.path()))
            EXPECT_FALSE(name.starts_with(".weather.json.")) << name;
        EXPECT_FALSE(fs::is_regular_file(cache.file));
    }
}

/// Cached files and their loading: two saved places A and B on MET Norway, 60 minutes.
class CacheLoading : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(file.parent_path()); }

    /// A file of the reports as persist() writes it.
    static std::string fileOf(const std::vector<WeatherReport>& reports, std::string_view language = "en") {
        std::vector<WeatherReport> kept;
        for (const WeatherReport& report : reports)
            kept.push_back(withoutSteps(report));
        // No size limit, so the text is never cut by size; the steps were dropped first, as
        // persist does.
        return *WeatherStore::cacheText(kept, std::numeric_limits<std::size_t>::max(), language);
    }

    std::shared_ptr<WeatherStore> load(WeatherSettings settings = settingsWith({"A", "B"})) {
        return std::make_shared<WeatherStore>(std::move(settings), clocks.environment(file));
    }

    TemporaryFolder folder;
    fs::path file = folder.path() / "app" / "weather.json";
    VirtualClocks clocks;
};

/// Whether a store made on `file` as another user, with no access to a file of mode 000, starts
/// empty. Root reads any file: the check runs in a child that gave up root.
bool startsEmptyAsAnotherUser(const fs::path& file, const fs::path& folder, VirtualClocks& clocks) {
    // Others get search access to both folders, so the child reaches the file and is stopped only
    // by the file's own mode 000.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(file.parent_path(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const pid_t child = ::fork();
    if (child == 0) {
        // As root the child switches to uid and gid 65534, group first, because after setuid the
        // setgid call would be refused; a failed switch exits with 2.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        // _exit skips the test framework in the child; 0 means the store loaded nothing.
        const auto store = std::make_shared<WeatherStore>(settingsWith({"A", "B"}), clocks.environment(file));
        ::_exit(store->states().empty() && store->tracking().empty() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only a normal exit with 0 counts; a crash or signal in the child is a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(CacheLoading, AnUnusableFileLeavesTheStoreEmptyAndTheFileAlone) {
    // A well-formed file of A and B, which each case below cuts or edits.
    const std::string good = fileOf({cachedReport("A", morning - 5min), cachedReport("B", morning - 5min)});
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        // Replaces only the first occurrence of `from`.
        return text.replace(at, from.size(), to);
    };
    // Spaces after the closing brace keep the JSON valid, so padded(131073) fails only on its
    // size.
    const auto padded = [&](std::size_t size) { return good + std::string(size - good.size(), ' '); };
    struct Case {
        const char* name;
        std::string bytes;
        std::function<void(const fs::path&)> make;
    };
    // Every case must leave the store empty: cut text, wrong versions or types, one bad report
    // among good ones, bytes that are not UTF-8, and paths that are not regular files, such as a
    // FIFO that would block a read or a link to an endless device.
    const Case cases[]{
        {"cut after the opening", good.substr(0, 12), nullptr},
        {"cut inside a report", good.substr(0, good.size() / 2), nullptr},
        {"cut before the closing brace", good.substr(0, good.size() - 1), nullptr},
        {"empty", "", nullptr},
        {"one byte over the limit", padded(131073), nullptr},
        {"version 0", replaced(R"("version":2})", R"("version":0})"), nullptr},
        {"version 3", replaced(R"("version":2})", R"("version":3})"), nullptr},
        {"version as text", replaced(R"("version":2})", R"("version":"2"})"), nullptr},
        {"version 2.5", replaced(R"("version":2})", R"("version":2.5})"), nullptr},
        {"no reports", R"({"language":"en","version":2})", nullptr},
        {"reports not a list", R"({"reports":{},"language":"en","version":2})", nullptr},
        {"language a number", replaced(R"("language":"en")", R"("language":7)"), nullptr},
        {"one bad report among good ones", replaced(R"("temperature":18.4)", R"("temperature":"mild")"),
         nullptr},
        {"not UTF-8", replaced("Sunny", "Sunn\xff"), nullptr},
        {"a FIFO", "", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a folder", "", [](const fs::path& path) { fs::create_directory(path); }},
        {"a link to /dev/zero", "", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all also clears the folder or link a previous case left at the path.
        fs::remove_all(file);
        if (c.make)
            c.make(file);
        else
            write(file, c.bytes);
        // symlink_status keeps the link from being followed; only a regular file's time is taken
        // and compared.
        const auto modified = fs::symlink_status(file).type() == fs::file_type::regular
                                  ? fs::last_write_time(file)
                                  : fs::file_time_type();

        const auto store = load();

        EXPECT_TRUE(store->states().empty());
        EXPECT_TRUE(store->tracking().empty());
        // With nothing loaded, both places are due at once.
        EXPECT_TRUE(store->isDue(placeID("A"), clocks.wall) && store->isDue(placeID("B"), clocks.wall));
        EXPECT_FALSE(store->hasUnsavedCache());
        if (!c.make) {
            // A rejected file keeps its bytes and its modification time: loading writes nothing.
            EXPECT_EQ(contentsOf(file), c.bytes);
            EXPECT_EQ(fs::last_write_time(file), modified);
        }
    }

    // A file of the limit's size is read.
    fs::remove_all(file);
    // Exactly 131072 bytes is within the limit, and both reports load.
    write(file, padded(131072));
    EXPECT_EQ(load()->states().size(), 2u);

    // Unreadable: mode 000.
    write(file, good);
    fs::permissions(file, fs::perms::none);
    EXPECT_TRUE(startsEmptyAsAnotherUser(file, folder.path(), clocks));
    // Loading left the mode as it was.
    EXPECT_EQ(modeOf(file), 0u);
}

TEST_F(CacheLoading, WhichReportsAreTakenAndWhenTheirPlacesAreDue) {
    const Date now = clocks.wall;
    // Fetched 5 minutes ago, valid 10 minutes: the plan is the wait after the fetch.
    const auto recent = [&](std::string_view name,
                            WeatherProviderID provider = WeatherProviderID::metNorway) {
        WeatherReport report = cachedReport(name, now - 5min, provider);
        report.validUntil = now + 5min;
        return report;
    };
    WeatherReport dry = recent("A");
    dry.hourly = {HourlyForecast{.time = now, .temperature = 11}};
    // Fetched 200 s ahead of now: with a 180-minute interval the plan would be 3 h 200 s away, and
    // loading caps it at 3 h from now.
    WeatherReport ahead = cachedReport("A", now + 200s);
    WeatherReport warmer = recent("A");
    warmer.current.temperature = 25;
    WeatherSettings slow = settingsWith({"A", "B"});
    slow.intervalMinutes = 180;

    struct Case {
        const char* name;
        std::string bytes;
        std::string_view language;
        WeatherSettings settings;
        /// Per loaded place: its due time and its current temperature.
        std::map<UUID, std::pair<Date, double>> loaded;
        bool summariesKept;
    };
    // With 60 minutes and a fetch 5 minutes ago the plan is now + 55 min; another language, no
    // language read in English, or version 1 gives the early renewal at now + 25 min. A report 23
    // h 59 min old is due at once (now − 22 h 59 min), while one 24 h old is not taken.
    const WeatherSettings ab = settingsWith({"A", "B"});
    // Cuts out the language member up to the comma before the version.
    const auto removedLanguage = [](std::string text) {
        const std::size_t at = text.find(R"(,"language")");
        return text.erase(at, text.find(',', at + 1) - at);
    };
    // clang-format off
    const std::vector<Case> cases{
        {"same language", fileOf({recent("A"), recent("B")}), "en", ab,
         {{placeID("A"), {now + 55min, 18.4}}, {placeID("B"), {now + 55min, 18.4}}}, true},
        {"another language: early renewal", fileOf({recent("A")}, "es"), "en", ab,
         {{placeID("A"), {now + 25min, 18.4}}}, false},
        {"no language read in Spanish", removedLanguage(fileOf({recent("A")})), "es", ab,
         {{placeID("A"), {now + 55min, 18.4}}}, true},
        {"no language read in English", removedLanguage(fileOf({recent("A")})), "en", ab,
         {{placeID("A"), {now + 25min, 18.4}}}, false},
        {"version 1: early renewal", fileOf({dry}), "en", ab, {{placeID("A"), {now + 25min, 18.4}}}, true},
        {"at most three hours ahead", fileOf({ahead}), "en", slow, {{placeID("A"), {now + 3h, 18.4}}}, true},
        {"another provider and a removed place", fileOf({recent("A", WeatherProviderID::openMeteo), recent("C")}),
         "en", ab, {}, true},
        {"23 h 59 min old, and 24 h", fileOf({cachedReport("A", now - 23h - 59min), cachedReport("B", now - 24h)}),
         "en", ab, {{placeID("A"), {now - 22h - 59min, 18.4}}}, true},
        {"the later report of a place wins", fileOf({recent("A"), warmer}), "en", ab,
         {{placeID("A"), {now + 55min, 25}}}, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A report of another provider or of a place not saved is not taken, and of two reports
        // for one place the later in the file wins.
        SCOPED_TRACE(c.name);
        Language language(c.language);
        write(file, c.bytes);
        const auto store = load(c.settings);
        std::map<UUID, std::pair<Date, double>> loaded;
        for (const auto& [id, state] : store->states()) {
            ASSERT_TRUE(state.report.has_value());
            EXPECT_FALSE(state.isLoading);
            EXPECT_EQ(state.error, std::nullopt);
            EXPECT_TRUE(state.report->steps.empty());
            const WeatherStore::Tracking& entry = store->tracking().at(id);
            EXPECT_EQ(entry.failures, 0);
            // Only the report and its plan come from the file; failures, validators, body and
            // error start empty.
            EXPECT_FALSE(entry.validators || entry.lastBody || entry.lastError);
            // A place with no plan gives Date(), which matches no expected entry.
            loaded[id] = {entry.nextRequest.value_or(Date()), state.report->current.temperature};
            // Summaries are cleared exactly in the cases whose summariesKept is false.
            for (const DailyForecast& day : state.report->daily)
                EXPECT_EQ(day.summary.empty(), !c.summariesKept);
        }
        EXPECT_EQ(loaded, c.loaded);
        // Places whose reports were not taken get no tracking entry.
        EXPECT_EQ(store->tracking().size(), c.loaded.size());
        EXPECT_FALSE(store->hasUnsavedCache());
    }

    // Of twelve reports, only the first ten are considered.
    std::vector<std::string_view> names{"p0", "p1", "p2", "p3", "p4",  "p5",
                                        "p6", "p7", "p8", "p9", "p10", "p11"};
    // All twelve places are saved, so the two left out are dropped by the count alone.
    std::vector<WeatherReport> twelve;
    for (std::string_view name : names)
        twelve.push_back(recent(name));
    write(file, fileOf(twelve));
    std::set<UUID> first;
    for (std::size_t i = 0; i < 10; ++i)
        first.insert(placeID(names[i]));
    const auto store = load(settingsWith(names));
    std::set<UUID> shown;
    for (const auto& [id, state] : store->states())
        shown.insert(id);
    EXPECT_EQ(shown, first);
}

TEST_F(CacheLoading, WrittenAndReadBack) {
    // Weather off: nothing is read.
    write(file, fileOf({cachedReport("A", morning)}));
    // Weather off: even a valid file is not read.
    WeatherSettings off = settingsWith({"A"});
    off.isEnabled = false;
    EXPECT_TRUE(load(off)->states().empty());

    // Writer and reader share the clocks and the file, as two runs one after the other.
    const auto writer = load();
    WeatherReport a = cachedReport("A", morning - 1min);
    WeatherStoreTestAccess::setState(*writer, a.locationID, WeatherState{a, false, std::nullopt});
    writer->persist();
    const auto reader = load();
    ASSERT_EQ(reader->states().size(), 1u);
    // What is read back equals the written report without steps, passed through validated at the
    // same wall time.
    EXPECT_EQ(reader->states().at(a.locationID).report, validated(withoutSteps(a), clocks.wall));
}

}  // namespace weather_store_cache_tests
}  // namespace varnel
