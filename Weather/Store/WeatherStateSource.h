#pragma once

#include <map>
#include "Foundation/UUID.h"
#include "Weather/Store/ManualRefreshResult.h"
#include "Weather/Store/WeatherState.h"

namespace varnel {

/// What the interface reads of the live weather: the state of each place and the Refresh button of
/// one place. The weather store is one; the interface holds this face and never the store, so it can
/// neither schedule, persist nor change settings. Main thread only, like the store.
class WeatherStateSource {
public:
    /// Per place id, ordered by id.
    using States = std::map<UUID, WeatherState>;

    virtual ~WeatherStateSource() = default;

    /// One entry per place that has a forecast or has been requested. An observed read: a tracking
    /// caller hears of every change of a place's state.
    virtual const States& states() const = 0;
    /// Asks for the place now when it may be asked (see `WeatherStore::refresh`); `started` only when
    /// a request now runs.
    virtual ManualRefreshResult refresh(const UUID& locationID) = 0;

protected:
    WeatherStateSource() = default;
    WeatherStateSource(const WeatherStateSource&) = default;
    WeatherStateSource& operator=(const WeatherStateSource&) = default;
};

}  // namespace varnel
