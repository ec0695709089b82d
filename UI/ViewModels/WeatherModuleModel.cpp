/*
 * Builds the weather status item's content and caches it: each call gathers the inputs the content
 * depends on, compares them with those of the last build, and rebuilds only on a difference. The
 * no-place branch clears barPlace_ and the place branch requires it, so switching between the two
 * always rebuilds.
 */
#include "UI/ViewModels/WeatherModuleModel.h"

#include <chrono>
#include "Foundation/LocaleSource.h"
#include "Weather/WeatherReportQueries.h"

namespace varnel {

const WeatherBarContent& WeatherModuleModel::barContent(const WeatherSettings& settings, Date now) const {
    const WeatherLocation* place = settings.primaryLocation();
    BarContentInputs inputs;
    inputs.localeGeneration = LocaleSource::current().generation();
    if (place == nullptr) {
        // Rebuilt when nothing was built yet, when the last content was of a place, or when the
        // locale generation moved.
        if (!barInputs_ || barPlace_ || *barInputs_ != inputs) {
            barContent_ = WeatherBarContent::noLocation();
            barInputs_ = inputs;
            barPlace_.reset();
        }
        return barContent_;
    }
    // Observed reads: a caller that tracks them hears of a new source and of every change of a state.
    const WeatherReport* report = nullptr;
    const std::shared_ptr<WeatherStateSource>& source = this->source();
    if (source) {
        const WeatherStateSource::States& states = source->states();
        if (const auto state = states.find(place->id); state != states.end() && state->second.report)
            report = &*state->second.report;
    }
    if (report != nullptr) {
        inputs.report = report;
        inputs.fetchedAt = report->fetchedAt;
        inputs.freshness = freshness(*report, now);
        // Flips once as now passes the fetch time plus reportLifetime, which forces exactly one
        // rebuild at that point.
        inputs.outlived = now - report->fetchedAt >= WeatherBarContent::reportLifetime;
    }
    inputs.format = settings.barFormat;
    inputs.temperature = settings.units.temperature;
    // Whole minutes since the epoch, so 10:04:59 and 10:05:00 differ and rebuild, while calls
    // within one minute reuse the content.
    inputs.minute = std::chrono::floor<std::chrono::minutes>(now).time_since_epoch().count();
    // Ownership compared both ways: true for the same source or both none, and only then is an
    // equal report address taken as the same report.
    const bool sameSource = !barSource_.owner_before(source) && !source.owner_before(barSource_);
    if (barInputs_ && *barInputs_ == inputs && sameSource && barPlace_ && *barPlace_ == *place)
        return barContent_;
    barContent_ = WeatherBarContent::make(report, *place, settings.barFormat, settings.units, now);
    barInputs_ = inputs;
    barPlace_ = *place;
    barSource_ = source;
    return barContent_;
}

}  // namespace varnel
