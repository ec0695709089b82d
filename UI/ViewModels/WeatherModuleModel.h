#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include "Foundation/Clock.h"
#include "Foundation/Observed.h"
#include "UI/Weather/WeatherBarContent.h"
#include "Weather/Store/WeatherStateSource.h"
#include "Weather/WeatherSettings.h"

namespace varnel {

/// Access to the forecast server; the weather data defines it.
struct WeatherServerAccess;

/// The weather module's observable model, which the weather dropdown reads. Main thread only.
/// `source` (the live weather store, seen only through its face) and `server` are shared by reference
/// and announce every write (the object may be the same, its contents not); the other fields
/// announce a change only.
class WeatherModuleModel {
public:
    /// Opens the day panel: a place's id, the day, and a text for the panel.
    using ShowDay = std::function<void(const std::string& locationID, Date day, const std::string& text)>;
    /// Called after a place was selected, with its id.
    using OnSelect = std::function<void(const std::string& locationID)>;

    /// Everything none: no source, no server access, no place selected, no day highlighted, no
    /// handlers.
    WeatherModuleModel() = default;
    WeatherModuleModel(const WeatherModuleModel&) = delete;
    WeatherModuleModel& operator=(const WeatherModuleModel&) = delete;

    /// The live weather's states; none while weather is off.
    const std::shared_ptr<WeatherStateSource>& source() const { return source_.get(); }
    void setSource(std::shared_ptr<WeatherStateSource> value) { source_.set(std::move(value)); }

    const std::shared_ptr<WeatherServerAccess>& server() const { return server_.get(); }
    void setServer(std::shared_ptr<WeatherServerAccess> value) { server_.set(std::move(value)); }

    /// The id of the place chosen in the dropdown.
    const std::optional<std::string>& selectedLocationID() const { return selectedLocationID_.get(); }
    bool setSelectedLocationID(std::optional<std::string> value) {
        return selectedLocationID_.set(std::move(value));
    }

    const std::optional<Date>& highlightedDay() const { return highlightedDay_.get(); }
    bool setHighlightedDay(std::optional<Date> value) { return highlightedDay_.set(value); }

    const std::optional<ShowDay>& showDay() const { return showDay_.get(); }
    void setShowDay(std::optional<ShowDay> value) { showDay_.set(std::move(value)); }

    const std::optional<OnSelect>& onSelect() const { return onSelect_.get(); }
    void setOnSelect(std::optional<OnSelect> value) { onSelect_.set(std::move(value)); }

    /// The status item's picture and spoken label for `settings` at `now`: without a primary place
    /// `WeatherBarContent::noLocation()`, else `WeatherBarContent::make` of the place's report in the
    /// source (none without a source or a report). The source and its states are observed reads, so a
    /// tracking caller hears of a new source and of every change of a place's state. Never fails.
    ///
    /// The content is made again only when what it is made from changed: the source, the report (by
    /// address and fetch time), the place, the format, the temperature unit, the locale, the report's
    /// freshness and lifetime at `now`, or the minute of `now` (hours and days begin on whole minutes).
    /// Otherwise the last content is returned as it is, without allocating. The reference holds
    /// until the next call.
    const WeatherBarContent& barContent(const WeatherSettings& settings, Date now) const;

private:
    Observed<std::shared_ptr<WeatherStateSource>, NeverEqual> source_;
    Observed<std::shared_ptr<WeatherServerAccess>, NeverEqual> server_;
    Observed<std::optional<std::string>> selectedLocationID_;
    Observed<std::optional<Date>> highlightedDay_;
    Observed<std::optional<ShowDay>, NeverEqual> showDay_;
    Observed<std::optional<OnSelect>, NeverEqual> onSelect_;

    // What the last bar content was made from, and that content.
    struct BarContentInputs {
        const WeatherReport* report = nullptr;
        Date fetchedAt{};
        WeatherReport::Freshness freshness{};
        bool outlived = false;
        WeatherBarFormat format = WeatherBarFormat::iconAndTemperature;
        WeatherUnits::Temperature temperature = WeatherUnits::Temperature::celsius;
        std::uint64_t localeGeneration = 0;
        std::int64_t minute = 0;
        friend bool operator==(const BarContentInputs&, const BarContentInputs&) = default;
    };
    mutable std::optional<BarContentInputs> barInputs_;  // none: no content made yet
    mutable std::optional<WeatherLocation> barPlace_;    // none: the content of no place
    // The source the report was in: a report's address is compared only within the same source.
    mutable std::weak_ptr<WeatherStateSource> barSource_;
    mutable WeatherBarContent barContent_;
};

}  // namespace varnel
