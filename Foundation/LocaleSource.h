#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

/// The locale that numbers are shown in, and the region that picks default units.
///
/// The locale comes from the first of LC_ALL, LC_NUMERIC and LANG that is set and not empty
/// (the POSIX precedence for LC_NUMERIC). Its name is kept in the form ICU takes, "de_DE": the
/// codeset and modifier of a POSIX name ("de_DE.UTF-8@euro") are dropped, neither changes how
/// numbers look. The C and POSIX locales, and no locale at all, format as "en_US" but have no
/// region: they name no country, so region-dependent defaults take their no-region choice.
///
/// The generation starts at 1 and goes up by one each time the locale changes; caches built
/// for one locale (number styles, texts) compare it to know when to rebuild. All members are
/// thread-safe; generation() is one atomic load and can be read on every formatting call.
class LocaleSource {
public:
    /// One consistent reading: a name, its region and the generation they belong to.
    struct State {
        std::string name;
        std::optional<std::string> region;
        std::uint64_t generation = 0;
    };

    /// A source holding the locale of `posixName` (see normalisedName) at generation 1.
    explicit LocaleSource(std::string_view posixName);

    /// The process's source, read from the environment on first use.
    static LocaleSource& current();

    std::uint64_t generation() const noexcept { return generation_.load(std::memory_order_acquire); }
    State state() const;
    std::string name() const { return state().name; }
    std::optional<std::string> regionCode() const { return state().region; }

    /// Takes the locale of `posixName`; raises the generation when the name or region differs
    /// from the current one, and returns whether it did.
    bool setLocale(std::string_view posixName);

    /// Reads LC_ALL, LC_NUMERIC and LANG again (setLocale with environmentLocale()).
    bool reloadFromEnvironment();

    /// The value of the first of LC_ALL, LC_NUMERIC, LANG that is set and not empty, or "".
    static std::string environmentLocale();

    /// The ICU name of a POSIX or ICU locale name: "de_DE.UTF-8@euro" gives "de_DE"; "", "C",
    /// "POSIX" and "C.<codeset>" give "en_US".
    static std::string normalisedName(std::string_view posixName);

    /// The region of a POSIX or ICU locale name: the first part after the language that is two
    /// letters or three digits ("sr_Latn_RS" gives "RS", "es_419" gives "419"), upper-cased;
    /// none for C, POSIX and names without a region.
    static std::optional<std::string> regionOf(std::string_view posixName);

private:
    mutable std::mutex mutex_;
    std::string name_;
    std::optional<std::string> region_;
    std::atomic<std::uint64_t> generation_{1};
};

}  // namespace varnel
