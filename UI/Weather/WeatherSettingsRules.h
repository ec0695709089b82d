#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "Weather/Service/ServiceContact.h"
#include "Weather/Service/VarnelServer.h"
#include "Weather/WeatherBarFormat.h"
#include "Weather/WeatherLocation.h"
#include "Weather/WeatherProviderID.h"
#include "Weather/WeatherUnits.h"

/// What the weather settings form shows and normalises, worked out from the settings and the
/// routes the application offers. Pure functions of their inputs; main thread (the texts come from
/// the shared catalog).
namespace varnel::WeatherSettingsRules {

/// Whether the form offers Open-Meteo at all: a forecast-server access that offers it, or a store
/// that may ask Open-Meteo directly. Without either, MET Norway answers every request, and the
/// form describes MET Norway alone.
bool offersOpenMeteo(const WeatherServerAccess* server, bool storeAsksOpenMeteoDirectly);

/// The provider every link, note and interval choice of the form describes: MET Norway when it is
/// chosen or Open-Meteo is not offered; otherwise Open-Meteo through the server when a server access
/// is present, Open-Meteo directly when not (a stored `openMeteoServer` reads like `openMeteo`).
WeatherProviderID describedProvider(WeatherProviderID chosen, const WeatherServerAccess* server,
                                    bool openMeteoOffered);

/// The rows of the service picker: MET Norway, then Open-Meteo when offered.
std::vector<WeatherProviderID> serviceChoices(bool openMeteoOffered);
/// A row's label: the provider's name, " · " and its detail label.
std::string serviceLabel(WeatherProviderID provider);

/// How far a place of `origin` is from the position its requests name, at most: its rounding on
/// the ground ("1 km" for a city, "11 km" for typed coordinates, with U+202F), the same in every unit
/// system. The settings and the privacy summary both say it from here.
std::string roundingText(WeatherLocation::Origin origin);
/// The lines under the service picker: the described provider's description, then its usage note
/// and its note on missing rows where it has them. For MET Norway without a contact to name
/// (`hasContact` false) the first line says that none is asked and how to give one. A run's
/// VARNEL_SERVICE_CONTACT that was set but not usable (`ignoredRunContact`, not empty) gets one
/// line first that says it was ignored, whichever provider is described.
std::vector<std::string> serviceFooter(WeatherProviderID described, bool hasContact = true,
                                       std::string_view ignoredRunContact = {});

/// One row of the interval picker: its minutes and its label ("30 min", "1 h").
struct IntervalRow {
    std::int64_t minutes = 0;
    std::string label;
    friend bool operator==(const IntervalRow&, const IntervalRow&) = default;
};
/// The interval rows of the described provider, shortest first.
std::vector<IntervalRow> intervalRows(WeatherProviderID described);
/// The interval the form keeps: `stored` when the described provider offers it, else its first
/// (shortest) choice, else 60.
std::int64_t normalisedInterval(std::int64_t stored, WeatherProviderID described);

/// The privacy note under "Show weather", its sentences localised one by one and joined as
/// `language` joins them. The server form (for `openMeteoServer`) names the server's plain host
/// (empty without one) and never less than 30 min; the direct form names the described provider
/// and its host.
///
/// What the requests name besides the positions follows the contact's `source`: with none, no request
/// is made and nothing of the user is sent; the package's contact is the distributor's; a contact
/// given to the run (`VARNEL_SERVICE_CONTACT`) is usually the user's own, and the note says that
/// the service sees it.
std::string privacyNote(WeatherProviderID described, std::int64_t intervalMinutes,
                        const WeatherServerAccess* server, std::string_view language,
                        ServiceContact::Source source = ServiceContact::source(),
                        const std::string& contact = ServiceContact::projectContact());
/// The sentence of the privacy texts on the contact every request names (none for `Source::none`):
/// `provider` is the service's name.
std::optional<std::string> contactSentence(ServiceContact::Source source, std::string_view contact,
                                           std::string_view provider);
/// The note under the interval picker: how often the described provider updates its data, and how
/// the machine's conditions slow the requests.
std::string intervalNote(WeatherProviderID described, std::string_view language);

/// The title of a menu bar style ("Icon and temperature"), localised.
std::string title(WeatherBarFormat format);

/// The rows of the four unit pickers, in order: label and value. Unit symbols ("km/h", "hPa") are
/// shown as written; the other labels are localised.
template <class Unit>
struct UnitRow {
    std::string label;
    Unit value;
};
std::vector<UnitRow<WeatherUnits::Temperature>> temperatureRows();
std::vector<UnitRow<WeatherUnits::Speed>> speedRows();
std::vector<UnitRow<WeatherUnits::Pressure>> pressureRows();
std::vector<UnitRow<WeatherUnits::Distance>> distanceRows();

}  // namespace varnel::WeatherSettingsRules
