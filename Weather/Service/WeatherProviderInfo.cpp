/*
 * Builds the fixed record of each forecast provider. The record holds the host, the minimum
 * interval, the places per request, the attribution and terms links, which rows the provider
 * supplies, and its notes. makeWeatherProviderInfo builds a fresh record on each call, and the
 * server variant starts from the Open-Meteo record and changes a few fields. info builds one
 * record per provider on first use and returns references to it that stay valid until the program
 * ends.
 */
#include "Weather/Service/WeatherProviderInfo.h"

#include "Foundation/WeatherTexts.h"

namespace varnel {

namespace {

std::string attributionText(std::string_view source) {
    // The two %@ slots are filled in order, so the English text for MET Norway reads "Data from
    // MET Norway (CC BY 4.0)".
    return weatherFormat("Data from %@ (%@)", {source, "CC BY 4.0"});
}

std::string https(std::string_view host, std::string_view path) {
    // Nothing is put between host and path, so the path must begin with "/".
    return "https://" + std::string(host) + std::string(path);
}

WeatherProviderInfo metNorwayInfo() {
    WeatherProviderInfo record;
    record.id = WeatherProviderID::metNorway;
    record.name = "MET Norway";
    record.host = std::string(WeatherProviderHosts::metNorwayForecast);
    // 1800 seconds is 30 minutes.
    record.minimumInterval = std::chrono::seconds(1800);
    // Only one place fits in each request, so three places need three requests.
    record.maximumLocationsPerRequest = 1;
    record.avoidsTopOfHour = true;
    record.attribution = attributionText("MET Norway");
    record.attributionURL = https(WeatherProviderHosts::metNorwayForecast, "/doc/License");
    record.termsURL = https(WeatherProviderHosts::metNorwayForecast, "/doc/TermsOfService");
    record.providesVisibility = false;
    record.providesPressure = true;
    // Matches providesVisibility being false while pressure is provided.
    record.missingRowsNote = weatherText("MET Norway doesn’t provide visibility: that row isn’t shown.");
    record.dailyCoversWholeDay = false;
    record.uvIsClearSky = true;
    return record;
}

WeatherProviderInfo openMeteoInfo() {
    WeatherProviderInfo record;
    record.id = WeatherProviderID::openMeteo;
    record.name = "Open-Meteo";
    record.host = std::string(WeatherProviderHosts::openMeteoForecast);
    record.usageNote = weatherText(
        "Open-Meteo: personal, non-commercial use. If Varnel ever becomes commercial, this option will be "
        "removed or will need the service’s paid plan.");
    // 900 seconds is 15 minutes, and up to 10 places fit in one request.
    record.minimumInterval = std::chrono::seconds(900);
    record.maximumLocationsPerRequest = 10;
    record.avoidsTopOfHour = false;
    // The attribution names the web site host rather than the provider name.
    record.attribution = attributionText(WeatherProviderHosts::openMeteoWebSite);
    record.attributionURL = https(WeatherProviderHosts::openMeteoWebSite, "/");
    record.termsURL = https(WeatherProviderHosts::openMeteoWebSite, "/en/terms");
    record.providesVisibility = false;
    record.providesPressure = false;
    record.missingRowsNote = weatherText(
        "With Open-Meteo, Varnel doesn’t ask for pressure or visibility, so that each request counts as a "
        "single call: those rows aren’t shown.");
    record.dailyCoversWholeDay = true;
    record.uvIsClearSky = false;
    return record;
}

}  // namespace

WeatherProviderInfo makeWeatherProviderInfo(WeatherProviderID provider) {
    switch (provider) {
        case WeatherProviderID::metNorway:
            return metNorwayInfo();
        case WeatherProviderID::openMeteo:
            return openMeteoInfo();
        case WeatherProviderID::openMeteoServer: {
            WeatherProviderInfo record = openMeteoInfo();
            record.id = WeatherProviderID::openMeteoServer;
            // The empty host, the missing usage note and the 30-minute interval are the only
            // changes. The name, attribution, rows and 10 places per request stay those of
            // Open-Meteo.
            record.host.clear();
            record.usageNote.reset();
            record.minimumInterval = std::chrono::seconds(1800);
            return record;
        }
    }
    // A value outside the declared cases gets the MET Norway record.
    return metNorwayInfo();
}

const WeatherProviderInfo& info(WeatherProviderID provider) {
    // Each record is made once, on first use (function-local statics are thread-safe).
    switch (provider) {
        case WeatherProviderID::metNorway: {
            static const WeatherProviderInfo record = makeWeatherProviderInfo(provider);
            return record;
        }
        case WeatherProviderID::openMeteo: {
            static const WeatherProviderInfo record = makeWeatherProviderInfo(provider);
            return record;
        }
        // Both this case and any value outside the declared cases return the shared server record
        // below.
        case WeatherProviderID::openMeteoServer:
            break;
    }
    static const WeatherProviderInfo server = makeWeatherProviderInfo(WeatherProviderID::openMeteoServer);
    return server;
}

std::string detailLabel(WeatherProviderID provider) {
    // Every provider other than MET Norway gets "More detail", including both Open-Meteo variants.
    return provider == WeatherProviderID::metNorway ? weatherText("Basic detail")
                                                    : weatherText("More detail");
}

std::string detailDescription(WeatherProviderID provider) {
    if (provider == WeatherProviderID::metNorway)
        return weatherText(
            "Basic forecast: hour by hour for the first two and a half days, then every 6 hours. In most "
            "places, no "
            "chance of rain or gusts. Updated four times a day.");
    // Both Open-Meteo variants share this description.
    return weatherText(
        "Detailed forecast: hour by hour for all 7 days, with chance of rain and gusts. It combines "
        "higher-resolution regional models and is updated every few hours.");
}

}  // namespace varnel
