#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include "Weather/Texts/DayPrecipitation.h"
#include "Weather/Texts/DaySky.h"
#include "Weather/Texts/DayTiming.h"
#include "Weather/Texts/DayWind.h"

namespace varnel {

/// One sentence of a forecast day's summary, chosen apart from its wording. Equal when case and
/// carried values are.
struct DaySentence {
    /// The sky, with the day's precipitation when there is any.
    struct Sky {
        DaySky sky;
        std::optional<DayPrecipitation> precipitation{};
        friend bool operator==(const Sky&, const Sky&) = default;
    };
    struct Wind {
        DayWind wind;
        friend bool operator==(const Wind&, const Wind&) = default;
    };
    /// Gusts of 60 km/h or more, when they are known to blow or always when the timing is absent.
    struct StrongGusts {
        std::optional<DayTiming> timing{};
        friend bool operator==(const StrongGusts&, const StrongGusts&) = default;
    };
    struct MorningFog {
        friend bool operator==(const MorningFog&, const MorningFog&) = default;
    };
    struct Frost {
        friend bool operator==(const Frost&, const Frost&) = default;
    };
    struct VeryHot {
        friend bool operator==(const VeryHot&, const VeryHot&) = default;
    };
    struct NoticeablyWarmer {
        friend bool operator==(const NoticeablyWarmer&, const NoticeablyWarmer&) = default;
    };
    struct NoticeablyCooler {
        friend bool operator==(const NoticeablyCooler&, const NoticeablyCooler&) = default;
    };

    std::variant<Sky, Wind, StrongGusts, MorningFog, Frost, VeryHot, NoticeablyWarmer, NoticeablyCooler>
        value;

    static DaySentence sky(DaySky sky, std::optional<DayPrecipitation> precipitation = std::nullopt) {
        return {Sky{std::move(sky), std::move(precipitation)}};
    }
    static DaySentence wind(DayWind wind) { return {Wind{std::move(wind)}}; }
    static DaySentence strongGusts(std::optional<DayTiming> timing = std::nullopt) {
        return {StrongGusts{std::move(timing)}};
    }
    static DaySentence morningFog() { return {MorningFog{}}; }
    static DaySentence frost() { return {Frost{}}; }
    static DaySentence veryHot() { return {VeryHot{}}; }
    static DaySentence noticeablyWarmer() { return {NoticeablyWarmer{}}; }
    static DaySentence noticeablyCooler() { return {NoticeablyCooler{}}; }

    friend bool operator==(const DaySentence&, const DaySentence&) = default;

    /// The localised texts of `sentences` in order, joined as `language` joins them (see
    /// WeatherLanguage::joined). The language only chooses the separator: the texts come from the
    /// catalog's loaded language.
    static std::string text(std::span<const DaySentence> sentences, std::string_view language);
};

/// The localised sentence: the sky as "%@." or "%@ with %@.", the wind's own sentence, "Strong
/// gusts." or "Strong gusts %@." with the timing, "Morning fog.", "Frost.", "Very hot.",
/// "Noticeably warmer.", "Noticeably cooler.".
std::string text(const DaySentence& sentence);

}  // namespace varnel
