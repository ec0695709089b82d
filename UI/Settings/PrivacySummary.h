#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include "Weather/Service/ServiceContact.h"

namespace varnel {

/// What leaves the computer: the three features that reach the internet, each with what it sends
/// and whether it is on now. Nothing is stored.
namespace PrivacySummary {

enum class Kind : std::uint8_t { publicAddress, weather, updates };

/// One feature. Equal when every field is equal.
struct Item {
    Kind kind = Kind::publicAddress;
    std::string title;
    std::string detail;
    bool isOn = false;
    /// The text shown for `isOn`, looked up under its own key ("privacy.updates.on" …).
    std::string state;

    friend bool operator==(const Item&, const Item&) = default;
};

/// What the weather's requests name besides the positions, and whether a city can be searched on
/// the internet in this build.
struct WeatherReach {
    ServiceContact::Source contactSource = ServiceContact::Source::none;
    std::string contact;
    bool onlineSearch = false;

    /// The contact installed for this run, and online search as the application's weather
    /// settings offer it.
    static WeatherReach current();
};

/// The three items in the order public address, weather, updates; the updates detail names
/// `updateHost`, the update server's host.
std::array<Item, 3> items(bool publicAddress, bool weather, bool automaticUpdates,
                          std::string_view updateHost, const WeatherReach& reach = WeatherReach::current());

/// What the weather sends, with the distances its requests are really rounded to, the contact the
/// requests name, and the online search only where there is one: the weather item's detail and the
/// weather module's turn-on note.
std::string weatherDetail(const WeatherReach& reach = WeatherReach::current());

/// The introduction and the closing note, localised at the first call and kept for the run.
const std::string& intro();
const std::string& footer();

}  // namespace PrivacySummary

}  // namespace varnel
