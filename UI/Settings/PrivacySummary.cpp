/*
 * Assembles the localised texts of the privacy summary: three items, each with a title, a detail
 * on what it sends, its on flag and a state word, plus a cached introduction and footer. The
 * weather detail is built from a WeatherReach, the rounding texts of the weather rules and the
 * contact sentence.
 */
#include "UI/Settings/PrivacySummary.h"

#include "Foundation/TextCatalog.h"
#include "Foundation/WeatherTexts.h"
#include "UI/Values/UnicodeText.h"
#include "UI/Weather/LocationsSectionModel.h"
#include "UI/Weather/WeatherSettingsRules.h"
#include "Weather/Service/WeatherProviderInfo.h"

namespace varnel::PrivacySummary {

namespace {

// The translator comment given to every lookup in this file.
constexpr std::string_view sheet = "Settings, About: the privacy summary";

// The English text serves as both the lookup key and the fallback.
std::string privacyText(std::string_view english) { return tr(english, english, sheet); }

}  // namespace

// Reads the contact source and address installed for this run, and whether the standard locations
// section offers online search.
WeatherReach WeatherReach::current() {
    return {ServiceContact::source(), ServiceContact::projectContact(),
            LocationsSectionModel::standardOffersOnlineSearch()};
}

std::array<Item, 3> items(bool publicAddress, bool weather, bool automaticUpdates,
                          std::string_view updateHost, const WeatherReach& reach) {
    // The state words use their own keys, so identical English such as "On" can be translated
    // apart per item, while titles and details are keyed by their English. The updates detail has
    // its "%@" replaced by updateHost.
    return {{
        {Kind::publicAddress, privacyText("Public IP"),
         privacyText(
             "When you open the Network dropdown, a DNS query to Cloudflare (or to OpenDNS, if Cloudflare "
             "doesn\u2019t answer) to learn your Mac\u2019s address as the internet sees it. Turn on in "
             "Settings "
             "\u2192 Network."),
         publicAddress,
         publicAddress ? tr("privacy.publicAddress.on", "On", sheet)
                       : tr("privacy.publicAddress.off", "Off", sheet)},
        {Kind::weather, privacyText("Weather"), weatherDetail(reach), weather,
         weather ? tr("privacy.weather.on", "On", sheet) : tr("privacy.weather.off", "Off", sheet)},
        {Kind::updates, privacyText("Updates"),
         substituted(
             privacyText(
                 "Asks %@ whether there\u2019s a new version: automatically once a day, week, or month, "
                 "or when you click \u201CCheck for Updates\u2026\u201D. The server keeps a shortened IP "
                 "address for 14 days."),
             "%@", updateHost),
         automaticUpdates,
         automaticUpdates ? tr("privacy.updates.on", "Automatic", sheet)
                          : tr("privacy.updates.off", "Only when you ask", sheet)},
    }};
}

// The distances come from the rounding that the requests carry, where the text has room for them (its
// Linux English does, and leaves the online search to the sentence below: a build without one has no
// button to click).
std::string weatherDetail(const WeatherReach& reach) {
    // The city rounding text replaces "%1$@" and the coordinates rounding text replaces "%2$@",
    // for translations that carry those markers.
    std::string detail = substituted(
        substituted(privacyText("Your locations, rounded to about 1\u202Fkm (11\u202Fkm if you typed the "
                                "coordinates), go to the weather service you chose, every hour by default, "
                                "and only while you\u2019re at your Mac. Searching for a city on the "
                                "internet sends what you typed, only when you click the button."),
                    "%1$@", WeatherSettingsRules::roundingText(WeatherLocation::Origin::city)),
        "%2$@", WeatherSettingsRules::roundingText(WeatherLocation::Origin::coordinates));
    // Each sentence appended on its own ("…" + text would insert before a temporary).
    if (reach.onlineSearch) {
        detail += ' ';
        detail += privacyText(
            "Searching for a city on the internet sends what you typed, only when you click \u201CSearch "
            "Online\u201D.");
    }
    // The space is added whether or not the search sentence was, so the contact sentence is always
    // separated from what precedes it.
    detail += ' ';
    // When contactSentence yields no sentence for this contact source and address, the fallback
    // says this copy asks for no forecast. The provider name passed to it is MET Norway's.
    if (const auto named = WeatherSettingsRules::contactSentence(reach.contactSource, reach.contact,
                                                                 info(WeatherProviderID::metNorway).name))
        detail += *named;
    else
        detail += privacyText("Without a contact address, this copy asks for no forecast.");
    return detail;
}

const std::string& intro() {
    // A function-local static: it is localised on the first call, initialised only once even under
    // concurrent first calls, and the same string is returned after that, so a later language
    // change is not picked up.
    static const std::string value = privacyText(
        "Varnel has no telemetry: no analytics, no crash reports, no accounts. What it measures stays on "
        "your Mac. It only connects to the internet for these three things, and only once you turn them "
        "on:");
    return value;
}

const std::string& footer() {
    static const std::string value =
        privacyText("Links, like the one to the Varnel page, only open your browser when you click them.");
    return value;
}

}  // namespace varnel::PrivacySummary
