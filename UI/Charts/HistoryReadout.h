#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "Foundation/Clock.h"
#include "UI/Charts/HistoryHit.h"
#include "UI/Charts/HistoryLayer.h"

namespace varnel {

/// The texts of the hover read-out of a history chart. Dates are formatted by ICU from skeletons, so
/// each locale arranges the fields its own way, in its own calendar, in the given IANA time zone (an
/// empty zone is the system's). The forms without a locale use the current locale
/// (`LocaleSource::current()`); pattern generators and formatters are cached per locale and zone, so
/// a locale change takes effect on the next text. Thread-safe.
namespace HistoryReadout {

using Format = std::function<std::string(double)>;

/// One row of the read-out: the layer's colour, its formatted value and, where the slot's maximum
/// lies above it and formats differently, the formatted maximum.
struct Entry {
    AdaptiveColor color;
    std::string mean;
    std::optional<std::string> peak;
    friend bool operator==(const Entry&, const Entry&) = default;
};

/// The reference layer of `layers` (see `referenceLayer`).
inline const HistoryLayer* reference(const std::vector<HistoryLayer>& layers) noexcept {
    return referenceLayer(layers);
}

/// The rows for `hit` over `layers` (upright layers, then mirrored ones), each layer right-aligned to
/// the reference; layers without a finite value there are left out, and a gap hit has no rows.
std::vector<Entry> entries(const std::vector<HistoryLayer>& layers, const HistoryHit& hit,
                           const Format& value);

/// The time the read-out shows for `hit`: a gap's own time, else the reference layer's slot time;
/// none without one.
std::optional<Date> time(const std::vector<HistoryLayer>& layers, const HistoryHit& hit);

/// Whether a layer's samples are less than a minute apart on average (at least two times).
bool showsSeconds(const HistoryLayer& layer) noexcept;

/// The time of a slot in the context of its layer: for a layer whose grid spans more than two days,
/// slots under four hours show weekday, day and time ("Wed 15, 2:00 PM"), longer ones day, month and
/// the slot's start–end times; any other layer shows the clock text.
std::string timeText(Date date, const HistoryLayer& layer, std::string_view timeZone);
std::string timeText(Date date, const HistoryLayer& layer, std::string_view timeZone,
                     std::string_view locale);

/// Two-digit hour (with the locale's day period where it uses one) and minute, plus seconds.
std::string clockText(Date date, bool showsSeconds, std::string_view timeZone);
std::string clockText(Date date, bool showsSeconds, std::string_view timeZone, std::string_view locale);

/// `date` formatted from an ICU skeleton ("EEEd", "jmm", …) in a locale ("de_DE") and zone.
std::string formatted(Date date, std::string_view skeleton, std::string_view timeZone,
                      std::string_view locale);

/// The skeletons of the time texts.
inline constexpr std::string_view weekdaySkeleton = "EEEd";
inline constexpr std::string_view daySkeleton = "dMMM";
inline constexpr std::string_view timeOfDaySkeleton = "jmm";
inline constexpr std::string_view clockSkeleton = "jjmm";
inline constexpr std::string_view clockSecondsSkeleton = "jjmmss";

}  // namespace HistoryReadout
}  // namespace varnel
