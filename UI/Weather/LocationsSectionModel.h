#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Executor.h"
#include "Foundation/TaskHandle.h"
#include "UI/Weather/LocationListEdits.h"
#include "Weather/Places/CityIndex.h"
#include "Weather/Places/OnlineCitySearch.h"
#include "Weather/Service/VarnelServer.h"

namespace varnel {

/// What the locations section works with.
struct LocationsSectionInputs {
    WeatherSettingsBinding settings;
    /// The forecast-server access of the application, when it has one.
    std::shared_ptr<WeatherServerAccess> server;
    /// Whether online search through the server is offered (`VarnelServer::offersOnlineSearch`).
    bool offersOnlineSearch = VarnelServer::offersOnlineSearch;
    /// The transport of the online search; none for the standard one, which reaches the forecast
    /// server's host but not the geocoding service's.
    std::shared_ptr<WeatherTransport> onlineTransport;
    /// The language of the texts ("es" or another code): names of the index and the online search.
    std::string language = "en";
    /// Makes the city index (run on `background`; null when the table is missing or damaged). None:
    /// the shipped table in `language`.
    std::function<std::shared_ptr<const CityIndex>()> loadIndex;
    /// The thread of the view, on which every state change happens, and the one the index is made,
    /// searched and asked for time zones on.
    Executor* main = nullptr;
    Executor* background = nullptr;
};

/// The state and rules of the weather settings' "Locations" and "Add location" sections: the local
/// city search on every change of the text, the online search where its route can be reached, the
/// coordinates form and the list's edits. Main thread; the index is made and searched on the
/// background executor and its results applied back on the main one. `onChange` is called after
/// every change of the state the view shows.
///
/// Online search is offered only where a route to it exists: through the forecast server when there
/// is server access and `offersOnlineSearch` is set; directly when there is no server access and the
/// transport admits the geocoding host (the standard transport does not).
///
/// Held in a `std::shared_ptr` (`make`): the work it starts holds it weakly and drops its results
/// once it is gone.
class LocationsSectionModel final : public std::enable_shared_from_this<LocationsSectionModel> {
public:
    static constexpr int localLimit = 6;
    static constexpr int onlineLimit = 8;
    /// The home page of the city data's source.
    static constexpr std::string_view geoNamesURL = "https://www.geonames.org/";

    static std::shared_ptr<LocationsSectionModel> make(LocationsSectionInputs inputs);

    std::function<void()> onChange;

    const LocationsSectionInputs& inputs() const noexcept { return inputs_; }
    WeatherSettings settings() const { return inputs_.settings.get(); }
    bool isFull() const { return LocationListEdits::isFull(settings()); }

    // The city field and the local search.
    const std::string& query() const noexcept { return query_; }
    /// A change of the city field's text: empties the online matches and error, cancels the running
    /// search and starts a new one when the folded text has 2 characters or more.
    void setQuery(std::string text);
    const std::vector<CityMatch>& results() const noexcept { return results_; }
    bool isSearching() const noexcept { return searching_; }
    bool indexUnavailable() const noexcept { return indexUnavailable_; }
    /// Whether a load of the city index is held (shared by searches and additions).
    bool holdsIndexLoad() const noexcept { return indexLoad_ != nullptr; }
    /// The section left the screen: cancels the search, lets go of the index and empties the local
    /// matches; everything else stays.
    void leave();

    // Online search.
    /// The route of the online search; none when it is not offered.
    std::optional<OnlineCitySearch::Route> onlineRoute() const;
    bool offersOnlineSearch() const;
    /// Whether online search is offered with the application's own inputs (no forecast-server
    /// access, the standard transport): what the privacy texts say.
    static bool standardOffersOnlineSearch();
    /// Whether the online button shows: offered, and the text has 2 characters or more as typed.
    bool showsOnlineButton() const;
    bool searchingOnline() const noexcept { return searchingOnline_; }
    const std::vector<CityMatch>& onlineResults() const noexcept { return onlineResults_; }
    const std::optional<std::string>& onlineError() const noexcept { return onlineError_; }
    /// Searches the text online; the results are applied when they come.
    void searchOnline();
    /// The error line of a failed online search.
    static std::string onlineErrorText(const WeatherError& error, bool serverRoute);

    // Coordinates.
    bool showsCoordinates() const noexcept { return showsCoordinates_; }
    void setShowsCoordinates(bool shows);
    const std::string& latitude() const noexcept { return latitude_; }
    const std::string& longitude() const noexcept { return longitude_; }
    const std::string& coordinateName() const noexcept { return coordinateName_; }
    void setLatitude(std::string text);
    void setLongitude(std::string text);
    void setCoordinateName(std::string text);
    std::optional<std::pair<double, double>> parsedCoordinates() const;
    bool addingCoordinates() const noexcept { return addingCoordinates_; }
    bool canAddCoordinates() const;
    /// Adds a place at the typed coordinates, its time zone from the index (the nautical zone
    /// without one), then empties and closes the form.
    void addCoordinates();

    // The list.
    /// Appends the place (ignored while the list is full) and empties the field and both lists of
    /// matches.
    void addLocation(WeatherLocation location);
    void addMatch(const CityMatch& match);
    void makePrimary(UUID id);
    void rename(UUID id, std::string_view text);
    void move(UUID id, int offset);
    void remove(UUID id);

    // Texts.
    static std::string emptyText();
    static std::string footerText();
    std::string unavailableNote() const;
    /// None when online search is not offered.
    std::optional<std::string> searchNote() const;
    /// What a finished local search of the current text that found nothing says, with the next
    /// step; none while searching, with matches, or with the text too short to search.
    std::optional<std::string> noMatchNote() const;
    static std::string cityAttribution();
    static std::string latitudePrompt();
    static std::string longitudePrompt();
    static std::string roundingNote();
    /// A match's title: its name, and the other name it matched in parentheses.
    static std::string matchTitle(const CityMatch& match);

private:
    explicit LocationsSectionModel(LocationsSectionInputs inputs);

    struct IndexLoad;
    using IndexWaiter = std::function<void(std::shared_ptr<const CityIndex>)>;
    /// Calls `waiter` on the main executor with the index of the one shared load, starting it when
    /// none is held.
    void cityIndex(IndexWaiter waiter);
    void searchCities();
    void changed() const;

    static Task<void> runOnline(std::weak_ptr<LocationsSectionModel> model, OnlineCitySearch search,
                                std::string text, Executor* background);
    void applyOnline(const OnlineCitySearch::Result& result, bool serverRoute);

    LocationsSectionInputs inputs_;
    std::string query_;
    std::shared_ptr<IndexLoad> indexLoad_;
    bool indexUnavailable_ = false;
    /// The local search that may apply its matches; a new text or leaving makes a new one. Shared
    /// with the background work, which skips a search already superseded before it starts scanning.
    std::shared_ptr<std::atomic<std::uint64_t>> latestSearch_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::uint64_t searchGeneration_ = 0;
    bool searching_ = false;
    std::vector<CityMatch> results_;
    std::vector<CityMatch> onlineResults_;
    std::optional<std::string> onlineError_;
    bool searchingOnline_ = false;
    /// The matches are those of a finished search of the current text.
    bool searched_ = false;
    std::vector<TaskHandle> onlineTasks_;
    bool showsCoordinates_ = false;
    bool addingCoordinates_ = false;
    std::string latitude_;
    std::string longitude_;
    std::string coordinateName_;
};

}  // namespace varnel
