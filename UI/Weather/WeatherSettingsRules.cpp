/*
 * Turns the stored weather choices and the routes on offer into what the settings form shows.
 * offersOpenMeteo and describedProvider decide which provider the form talks about, and that
 * described provider then drives the footer lines, the interval rows and their kept value, and the
 * privacy and interval notes. Texts come from weatherText and weatherFormat, with each %@
 * placeholder taking an entry of the listed arguments. Sentences are joined per language by
 * WeatherLanguage::joined. The functions read only their arguments, the catalog and the provider
 * records, and keep no state between calls.
 */
#include "UI/Weather/WeatherSettingsRules.h"

#include <algorithm>
#include <chrono>
#include "Foundation/WeatherTexts.h"
#include "UI/Values/VNFormat.h"
#include "Weather/Service/WeatherError.h"
#include "Weather/Service/WeatherProviderInfo.h"
#include "Weather/Texts/WeatherLanguage.h"
#include "Weather/WeatherSettings.h"

namespace varnel::WeatherSettingsRules {

namespace {

// The shortest interval the server-route privacy sentence will state: a stored 15 is stated as 30
// (max(15, 30)), while exactly 60 takes the separate "once an hour" wording.
constexpr std::int64_t serverShortestMinutes = 30;

// Converts minutes to seconds because VNFormat::duration takes seconds; for example, 30 becomes
// 1800.0 before formatting.
std::string minutesText(std::int64_t minutes) {
    return VNFormat::duration(static_cast<double>(minutes) * 60, false, true);
}

}  // namespace

// The direct store flag alone is enough; otherwise a null server counts as not offering.
bool offersOpenMeteo(const WeatherServerAccess* server, bool storeAsksOpenMeteoDirectly) {
    return storeAsksOpenMeteoDirectly || (server != nullptr && server->offersOpenMeteo);
}

// The order of checks matters. MET Norway is returned first, so a chosen Open-Meteo without any
// offer falls back to it. Past that, only the server's presence picks the route, so a chosen
// openMeteo and a stored openMeteoServer give the same answer. Example: chosen openMeteo, offered,
// server null gives openMeteo; the same with a server gives openMeteoServer.
WeatherProviderID describedProvider(WeatherProviderID chosen, const WeatherServerAccess* server,
                                    bool openMeteoOffered) {
    if (chosen == WeatherProviderID::metNorway || !openMeteoOffered) return WeatherProviderID::metNorway;
    return server != nullptr ? WeatherProviderID::openMeteoServer : WeatherProviderID::openMeteo;
}

// At most two rows: the server route is never a row of its own, because describedProvider turns a
// chosen Open-Meteo into the server route when an access exists.
std::vector<WeatherProviderID> serviceChoices(bool openMeteoOffered) {
    if (!openMeteoOffered) return {WeatherProviderID::metNorway};
    return {WeatherProviderID::metNorway, WeatherProviderID::openMeteo};
}

// Joins the whole kilometres to the unit with U+202F, a narrow no-break space, so that a number
// such as 11 never wraps away from "km".
std::string roundingText(WeatherLocation::Origin origin) {
    return std::to_string(WeatherLocation::roundingKilometres(origin)) + "\u202Fkm";
}

// The name comes from the provider's info record and the detail from detailLabel, joined by a
// middle dot between spaces.
std::string serviceLabel(WeatherProviderID provider) {
    return info(provider).name + " \u00B7 " + detailLabel(provider);
}

std::vector<std::string> serviceFooter(WeatherProviderID described, bool hasContact,
                                       std::string_view ignoredRunContact) {
    // The record's notes are looked up as it is made: in the current language.
    const WeatherProviderInfo about = makeWeatherProviderInfo(described);
    std::vector<std::string> lines;
    // The warning about an unusable run contact is pushed before anything else, whatever the
    // provider, so it always heads the footer.
    if (!ignoredRunContact.empty())
        lines.push_back(
            weatherFormat("VARNEL_SERVICE_CONTACT (\u201C%@\u201D) is ignored: it is neither an "
                          "e-mail nor a web address.",
                          {ignoredRunContact}));
    // Only MET Norway asks for a contact here, and the line reuses the noServiceContact error's
    // message, so the form states the same text as that error.
    if (described == WeatherProviderID::metNorway && !hasContact)
        lines.push_back(WeatherError::noServiceContact().message());
    // The description always follows. Each note below it is optional on the record, so a provider
    // without notes gets fewer lines.
    lines.push_back(detailDescription(described));
    if (about.usageNote) lines.push_back(*about.usageNote);
    if (about.missingRowsNote) lines.push_back(*about.missingRowsNote);
    return lines;
}

std::vector<IntervalRow> intervalRows(WeatherProviderID described) {
    std::vector<IntervalRow> rows;
    // Keeps the order that intervalChoicesFor returns, giving one labelled row per choice.
    for (const std::int64_t minutes : WeatherSettings::intervalChoicesFor(described))
        rows.push_back({minutes, minutesText(minutes)});
    return rows;
}

// Example: with choices {30, 60}, a stored 45 gives 30 and a stored 60 stays 60. An empty list
// gives 60 without looking at `stored`.
std::int64_t normalisedInterval(std::int64_t stored, WeatherProviderID described) {
    const std::vector<std::int64_t> choices = WeatherSettings::intervalChoicesFor(described);
    if (choices.empty()) return 60;
    if (std::ranges::find(choices, stored) != choices.end()) return stored;
    return choices.front();
}

// Only the run form passes `provider` into its sentence, to say who sees the address. The return
// after the switch is reached only by a value outside the enumerators.
std::optional<std::string> contactSentence(ServiceContact::Source source, std::string_view contact,
                                           std::string_view provider) {
    switch (source) {
        case ServiceContact::Source::none:
            return std::nullopt;
        case ServiceContact::Source::package:
            return weatherFormat(
                "Each request also names Varnel’s version and the contact address of whoever distributes "
                "this copy (%@), not yours.",
                {std::string(contact)});
        case ServiceContact::Source::run:
            return weatherFormat(
                "Each request also names Varnel’s version and the contact address given in "
                "VARNEL_SERVICE_CONTACT (%@), so %@ sees that address.",
                {std::string(contact), std::string(provider)});
    }
    return std::nullopt;
}

std::string privacyNote(WeatherProviderID described, std::int64_t intervalMinutes,
                        const WeatherServerAccess* server, std::string_view language,
                        ServiceContact::Source source, const std::string& contact) {
    // Made first but appended last, after whichever branch ran, so every note ends with it.
    const std::string off = weatherText("When it’s off, Varnel doesn’t connect to any weather service.");
    std::vector<std::string> sentences;
    if (described == WeatherProviderID::openMeteoServer) {
        // Empty when there is no access or the access reports no host, so the sentence still forms
        // with an empty host.
        const std::string host = server != nullptr ? server->host().value_or("") : "";
        sentences.push_back(
            intervalMinutes == 60
                ? weatherFormat(
                      "To show the weather, Varnel asks its server (%@) for Open-Meteo’s forecast for your "
                      "locations, at most once an hour and only while you’re using your Mac.",
                      {host})
                : weatherFormat(
                      "To show the weather, Varnel asks its server (%@) for Open-Meteo’s forecast for your "
                      "locations, at most once every %@ and only while you’re using your Mac.",
                      {host, minutesText(std::max(intervalMinutes, serverShortestMinutes))}));
        // Quotes the coordinates rounding because that is the case the sentence describes as
        // "about … around it"; the city case is its centre.
        sentences.push_back(
            weatherFormat("The server receives the position of each location (the center of the city you "
                          "chose, or about %@ "
                          "around it if you enter coordinates), the forecast-server token, which identifies "
                          "this computer, and "
                          "its IP address; it keeps neither the positions nor the IP address, and asks "
                          "Open-Meteo without your IP "
                          "address or anything that identifies you.",
                          {roundingText(WeatherLocation::Origin::coordinates)}));
        // The fallback sentence names MET Norway's host from its own record, not the server's.
        sentences.push_back(
            weatherFormat("When Open-Meteo can’t be used, Varnel asks MET Norway (%@) instead.",
                          {info(WeatherProviderID::metNorway).host}));
        // Unlike the direct form, nothing replaces a missing contact sentence here.
        if (auto named = contactSentence(source, contact, host)) sentences.push_back(*named);
    } else {
        const WeatherProviderInfo& about = info(described);
        sentences.push_back(
            intervalMinutes == 60
                ? weatherFormat(
                      "To show the weather, Varnel asks %@ (%@) for your locations’ forecast, at most once "
                      "an hour and only while you’re using your Mac.",
                      {about.name, about.host})
                : weatherFormat(
                      "To show the weather, Varnel asks %@ (%@) for your locations’ forecast, at most once "
                      "every %@ and only while you’re using your Mac.",
                      {about.name, about.host, minutesText(intervalMinutes)}));
        sentences.push_back(
            weatherFormat("%@ receives the position of each location (the center of the city you chose, or "
                          "about %@ around it if "
                          "you enter coordinates) and your Mac’s IP address.",
                          {about.name, roundingText(WeatherLocation::Origin::coordinates)}));
        // Without a contact no request is made at all; with one, the request names it.
        if (auto named = contactSentence(source, contact, about.name))
            sentences.push_back(*named);
        else
            sentences.push_back(weatherText("Neither your name nor any identifier is sent."));
    }
    sentences.push_back(off);
    // Sentences were localised one by one; only the joining depends on `language`.
    return WeatherLanguage::joined(sentences, language);
}

std::string intervalNote(WeatherProviderID described, std::string_view language) {
    const WeatherProviderInfo& about = info(described);
    // Casts the provider's minimum interval to whole seconds, dropping any fraction, because
    // VNFormat::duration receives seconds; 30 minutes becomes 1800.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(about.minimumInterval).count();
    const std::vector<std::string> sentences{
        weatherFormat(
            "%@ doesn’t update its data more often than every %@; asking sooner wouldn’t bring new data.",
            {about.name, VNFormat::duration(static_cast<double>(seconds), false, true)}),
        weatherText(
            "In Low Power Mode or with a low battery, Varnel asks half as often; with the battery nearly "
            "empty, the screen off, or the session locked, never."),
    };
    return WeatherLanguage::joined(sentences, language);
}

// One localised title per bar format; the empty string after the switch is reached only by a value
// outside the enumerators.
std::string title(WeatherBarFormat format) {
    switch (format) {
        case WeatherBarFormat::iconAndTemperature:
            return weatherText("Icon and temperature");
        case WeatherBarFormat::temperature:
            return weatherText("Temperature only");
        case WeatherBarFormat::icon:
            return weatherText("Icon only");
        case WeatherBarFormat::iconTemperatureHighLow:
            return weatherText("Icon, temperature, high and low");
        case WeatherBarFormat::labeled:
            return weatherText("Label over value");
        case WeatherBarFormat::iconAndLabeled:
            return weatherText("Icon and label over value");
    }
    return {};
}

std::vector<UnitRow<WeatherUnits::Temperature>> temperatureRows() {
    using T = WeatherUnits::Temperature;
    return {{weatherText("Celsius (°C)"), T::celsius}, {weatherText("Fahrenheit (°F)"), T::fahrenheit}};
}

std::vector<UnitRow<WeatherUnits::Speed>> speedRows() {
    using S = WeatherUnits::Speed;
    // Row order is the picker's order. Unit symbols stay as written, and only the word "Knots"
    // goes through the catalog.
    return {{"km/h", S::kilometresPerHour},
            {"m/s", S::metresPerSecond},
            {"mph", S::milesPerHour},
            {weatherText("Knots"), S::knots}};
}

std::vector<UnitRow<WeatherUnits::Pressure>> pressureRows() {
    using P = WeatherUnits::Pressure;
    // All three pressure labels are symbols, so none of them is localised.
    return {{"hPa", P::hectopascals}, {"mmHg", P::millimetresOfMercury}, {"inHg", P::inchesOfMercury}};
}

std::vector<UnitRow<WeatherUnits::Distance>> distanceRows() {
    using D = WeatherUnits::Distance;
    return {{weatherText("Kilometers"), D::kilometres}, {weatherText("Miles"), D::miles}};
}

}  // namespace varnel::WeatherSettingsRules
