/*
 * Turns a POSIX locale name into a normalised name and an optional region, and keeps both in one
 * process-wide instance first read from the environment. setLocale swaps them under the mutex and
 * raises the generation only on a real change. state() returns both with that generation as one
 * snapshot.
 */
#include "Foundation/LocaleSource.h"

#include <algorithm>
#include <cstdlib>

namespace varnel {

namespace {

// The name without codeset (".UTF-8") and modifier ("@euro").
std::string_view withoutCodesetAndModifier(std::string_view name) {
    // With neither sign present, find_first_of gives npos and substr keeps the whole name;
    // "de_DE.UTF-8@euro" gives "de_DE".
    return name.substr(0, name.find_first_of(".@"));
}

bool isCLocale(std::string_view name) {
    const std::string_view base = withoutCodesetAndModifier(name);
    // An empty base, as from an unset environment, counts as the C locale.
    return base.empty() || base == "C" || base == "POSIX";
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isLocaleDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

LocaleSource::LocaleSource(std::string_view posixName)
    : name_(normalisedName(posixName)), region_(regionOf(posixName)) {}

LocaleSource& LocaleSource::current() {
    // Built once, on the first call, from the environment as it is then; later changes need
    // reloadFromEnvironment.
    static LocaleSource source(environmentLocale());
    return source;
}

LocaleSource::State LocaleSource::state() const {
    std::lock_guard lock(mutex_);
    return State{name_, region_, generation_.load(std::memory_order_relaxed)};
}

bool LocaleSource::setLocale(std::string_view posixName) {
    std::string name = normalisedName(posixName);
    std::optional<std::string> region = regionOf(posixName);
    std::lock_guard lock(mutex_);
    if (name == name_ && region == region_) return false;
    name_ = std::move(name);
    region_ = std::move(region);
    // Release: a reader that sees the new generation and then locks sees the new name.
    generation_.fetch_add(1, std::memory_order_release);
    return true;
}

bool LocaleSource::reloadFromEnvironment() { return setLocale(environmentLocale()); }

std::string LocaleSource::environmentLocale() {
    // The first set, non-empty variable wins; one set to an empty string counts as unset.
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

std::string LocaleSource::normalisedName(std::string_view posixName) {
    // The C locale is named "en_US", while regionOf gives it no region.
    if (isCLocale(posixName)) return "en_US";
    return std::string(withoutCodesetAndModifier(posixName));
}

std::optional<std::string> LocaleSource::regionOf(std::string_view posixName) {
    if (isCLocale(posixName)) return std::nullopt;
    std::string_view rest = withoutCodesetAndModifier(posixName);
    const std::size_t languageEnd = rest.find_first_of("_-");
    if (languageEnd == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(languageEnd + 1);
    // Parts after the language are scanned in order: the first two-letter part is uppercased, and
    // a three-digit part is kept as is. "sr_Latn_rs" skips "Latn" and gives "RS"; "es_419" gives
    // "419".
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find_first_of("_-"), rest.size());
        const std::string_view part = rest.substr(0, end);
        if (part.size() == 2 && isAlpha(part[0]) && isAlpha(part[1])) {
            std::string region(part);
            for (char& c : region) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            }
            return region;
        }
        if (part.size() == 3 && isLocaleDigit(part[0]) && isLocaleDigit(part[1]) && isLocaleDigit(part[2])) {
            return std::string(part);
        }
        // On the last part end equals the size, so the min keeps remove_prefix within the view.
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return std::nullopt;
}

}  // namespace varnel
