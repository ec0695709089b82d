#pragma once

#include <unicode/uversion.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include "Foundation/TimeZoneFile.h"

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace varnel {

/// The time zones of the system's one zone database, the tzdata files under /usr/share/zoneinfo.
///
/// A zone is read from its TZif file (version 2 or later: the 64-bit transitions, then the footer's
/// POSIX rule for the years after them) into an ICU rule-based zone, once, and kept for the life of
/// the object: zones are immutable and may be used from any thread, and every member may be called
/// from any thread. ICU's own zone data lags the system's (ICU 72 carries tz 2022e, an hour off for
/// Mexico City, Cairo and Almaty in 2024, and without America/Ciudad_Juarez), so it serves only when
/// the root folder is missing, which is reported once through the diagnostics sink.
class SystemTimeZones {
public:
    /// Receives one diagnostic line, without the program's prefix.
    using Diagnostics = std::function<void(std::string_view)>;

    /// The zones under `root`. `diagnostics` defaults to a "Varnel: " line on standard error.
    explicit SystemTimeZones(std::filesystem::path root = "/usr/share/zoneinfo",
                             Diagnostics diagnostics = {});
    SystemTimeZones(const SystemTimeZones&) = delete;
    SystemTimeZones& operator=(const SystemTimeZones&) = delete;
    ~SystemTimeZones();

    /// The process's zones, from /usr/share/zoneinfo.
    static SystemTimeZones& shared();

    /// Whether `id` names a zone: "UTC", or a relative name of segments of letters, digits, "_",
    /// "+" and "-" joined by "/" whose file reads as a zone ("Europe/Madrid", "Etc/GMT-1").
    bool knows(std::string_view id) const;

    /// The zone named `id`, or null when `knows(id)` is false. "UTC" is always the fixed zone of
    /// offset zero.
    std::shared_ptr<const icu::TimeZone> zone(std::string_view id) const;

    /// The zone named `id`, or the fixed zone of offset zero when there is none.
    std::shared_ptr<const icu::TimeZone> zoneOrUTC(std::string_view id) const;

    /// The fixed zone "UTC" of offset zero.
    static std::shared_ptr<const icu::TimeZone> utc();

    /// False when the root folder was missing and ICU's own zone data serves instead.
    bool readsSystemData() const noexcept { return readsSystemData_; }

    /// Whether `id` has the form of a zone name: "/"-separated, non-empty segments of ASCII letters,
    /// digits, "_", "+" and "-" (so no "..", no leading "/" and nothing outside the root).
    static bool isZoneName(std::string_view id) noexcept;

private:
    struct TransparentHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };

    std::shared_ptr<const icu::TimeZone> load(std::string_view id) const;

    std::filesystem::path root_;
    bool readsSystemData_ = true;
    mutable std::shared_mutex mutex_;
    mutable std::unordered_map<std::string, std::shared_ptr<const icu::TimeZone>, TransparentHash,
                               std::equal_to<>>
        zones_;
};

/// The ICU zone named `id` that keeps the offsets of `file`: before the first transition its first
/// type, then each transition's type, and after the last transition the footer's rule. Null when
/// ICU refuses the rules.
std::shared_ptr<const icu::TimeZone> makeTimeZone(const TimeZoneFile& file, std::string_view id);

}  // namespace varnel
