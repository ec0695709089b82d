#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include "Weather/WeatherProviderID.h"

namespace varnel {

/// The fixed properties of one forecast provider. Every field may be assigned; the texts a user
/// reads are already localised when the record is made.
struct WeatherProviderInfo {
    WeatherProviderID id = WeatherProviderID::metNorway;
    /// Shown to the user.
    std::string name;
    /// The host the provider's requests go to; empty for the forecast server, whose host comes
    /// from its address at run time.
    std::string host;
    /// A note on the terms under which the provider may be used.
    std::optional<std::string> usageNote;
    /// The shortest refresh interval the provider allows.
    std::chrono::seconds minimumInterval{0};
    /// How many places one request may carry.
    int maximumLocationsPerRequest = 1;
    /// Scheduled requests keep out of the minutes around the full hour.
    bool avoidsTopOfHour = false;
    /// Credits the data source.
    std::string attribution;
    /// The data licence or source page.
    std::string attributionURL;
    /// The provider's terms of use.
    std::string termsURL;
    bool providesVisibility = false;
    bool providesPressure = true;
    /// Which rows are not shown and why.
    std::optional<std::string> missingRowsNote;
    /// The daily high and low cover the whole local day.
    bool dailyCoversWholeDay = false;
    /// The UV index is a clear-sky value.
    bool uvIsClearSky = false;

    friend bool operator==(const WeatherProviderInfo&, const WeatherProviderInfo&) = default;
};

/// The hosts and addresses the providers' records name.
namespace WeatherProviderHosts {
inline constexpr std::string_view metNorwayForecast = "api.met.no";
inline constexpr std::string_view openMeteoForecast = "api.open-meteo.com";
inline constexpr std::string_view openMeteoWebSite = "open-meteo.com";
}  // namespace WeatherProviderHosts

/// The record of `provider`, built on first use and then shared (the texts in the language of that
/// first use). Thread-safe.
const WeatherProviderInfo& info(WeatherProviderID provider);

/// The provider's record made afresh, its texts looked up now.
WeatherProviderInfo makeWeatherProviderInfo(WeatherProviderID provider);

/// "Basic detail" for MET Norway, "More detail" for both Open-Meteo routes; localised.
std::string detailLabel(WeatherProviderID provider);
/// The one-sentence description of the provider's forecast; localised.
std::string detailDescription(WeatherProviderID provider);
/// The provider as the user chose it: the forecast server reads as Open-Meteo.
constexpr WeatherProviderID choice(WeatherProviderID provider) noexcept {
    return provider == WeatherProviderID::openMeteoServer ? WeatherProviderID::openMeteo : provider;
}

/// The providers offered to the user for choosing: MET Norway alone.
inline constexpr std::array<WeatherProviderID, 1> userWeatherProviderChoices{WeatherProviderID::metNorway};
/// Whether Open-Meteo may be chosen in the settings: not in this version.
inline constexpr bool isOpenMeteoEnabled = false;

}  // namespace varnel
