/*
 * Keeps the state behind the weather settings' locations section and runs its searches across two
 * executors. A single shared index load is started on the background executor and hands the
 * finished index to each queued waiter on the main executor; the local search and the coordinates
 * addition both go through it. Local searches are numbered by a generation counter, mirrored in a
 * shared atomic so background jobs can skip superseded ones, and only the newest generation
 * applies its matches. Online searches run as coroutines spawned on the main executor and report
 * back through applyOnline, while list edits go to LocationListEdits on the settings binding. The
 * public setters and edits end with changed(), which calls onChange when one is set.
 */
#include "UI/Weather/LocationsSectionModel.h"

#include <cmath>

#include "Foundation/TextFolding.h"
#include "Foundation/WeatherTexts.h"
#include "UI/Values/VNFormat.h"
#include "Weather/Service/URLSessionTransport.h"

namespace varnel {

/// The one load of the city index that searches and additions share: its waiters are called on the
/// main executor once it has finished.
struct LocationsSectionModel::IndexLoad {
    // Set on the main executor when the load job's result arrives; until then new waiters are
    // queued rather than posted directly.
    bool finished = false;
    // Null when the loader gave no index; kept so later callers get the same answer without a
    // second load.
    std::shared_ptr<const CityIndex> index;
    // Callers that asked before the load finished; moved out and called once, in the order they
    // asked.
    std::vector<IndexWaiter> waiters;
};

// Construction goes through here because the constructor is private and the model relies on
// weak_from_this, which needs a shared_ptr owner.
std::shared_ptr<LocationsSectionModel> LocationsSectionModel::make(LocationsSectionInputs inputs) {
    return std::shared_ptr<LocationsSectionModel>(new LocationsSectionModel(std::move(inputs)));
}

LocationsSectionModel::LocationsSectionModel(LocationsSectionInputs inputs) : inputs_(std::move(inputs)) {
    // The language is captured by value, so the default loader does not refer back to this model.
    if (!inputs_.loadIndex)
        inputs_.loadIndex = [language = inputs_.language] { return CityIndex::load(language); };
}

void LocationsSectionModel::changed() const {
    // onChange may be empty, and then a change notifies no one.
    if (onChange) onChange();
}

// The city index

void LocationsSectionModel::cityIndex(IndexWaiter waiter) {
    Executor* main = inputs_.main;
    // A finished load's answer is still posted, not called directly, so a waiter never runs inside
    // its caller's stack; a null index is passed on as it is.
    if (indexLoad_ && indexLoad_->finished) {
        main->post([waiter = std::move(waiter), index = indexLoad_->index] { waiter(index); });
        return;
    }
    // The first caller starts the one load; later callers before it finishes only queue their
    // waiter below.
    if (!indexLoad_) {
        indexLoad_ = std::make_shared<IndexLoad>();
        // Dropping `indexLoad_` does not stop the load: the job keeps it for the waiters it has.
        inputs_.background->post([load = indexLoad_, make = inputs_.loadIndex, main] {
            // May return null; the waiters receive that null and decide what it means.
            std::shared_ptr<const CityIndex> index = make();
            // Finishing happens on the main executor, so finished, index and waiters are only
            // touched on that thread.
            main->post([load, index = std::move(index)] {
                load->finished = true;
                load->index = index;
                // The waiters are moved out before being called, so a waiter that asks for the
                // index again sees finished set and takes the posted path instead of appending to
                // the vector being walked.
                std::vector<IndexWaiter> waiters = std::move(load->waiters);
                for (IndexWaiter& waiting : waiters)
                    waiting(index);
            });
        });
    }
    // Queued even for the call that started the load: the job's result is posted to the main
    // executor, so it is applied only after this method returns.
    indexLoad_->waiters.push_back(std::move(waiter));
}

// The local search

void LocationsSectionModel::setQuery(std::string text) {
    query_ = std::move(text);
    // The search is started or cancelled before notifying, so the view sees searching set or the
    // results cleared in the same change.
    searchCities();
    changed();
}

void LocationsSectionModel::searchCities() {
    // Online results and errors belong to the old text, so a new text drops them.
    onlineResults_.clear();
    onlineError_.reset();
    // Bumping the generation cancels any search in flight: its main-executor callbacks compare
    // searchGeneration_, and the background job compares this atomic copy, which only serves to
    // skip work early.
    latestSearch_->store(++searchGeneration_, std::memory_order_relaxed);
    searching_ = false;
    searched_ = false;
    // Nothing is searched once the index is known to be unavailable, or when the folded text has
    // fewer than 2 characters; a one-letter text clears the results and leaves searching_ false.
    if (indexUnavailable_ || characterCount(CityIndex::fold(query_)) < 2) {
        results_.clear();
        return;
    }
    searching_ = true;
    // Captured with the text, so each callback can tell whether a newer search has replaced it.
    const std::uint64_t generation = searchGeneration_;
    cityIndex([weak = weak_from_this(), generation, text = query_](std::shared_ptr<const CityIndex> index) {
        const std::shared_ptr<LocationsSectionModel> self = weak.lock();
        if (!self || self->searchGeneration_ != generation) return;  // cancelled meanwhile
        // A null index marks the index unavailable for the model's life; later calls then stop at
        // the early check above.
        if (!index) {
            self->indexUnavailable_ = true;
            self->searching_ = false;
            self->results_.clear();
            self->changed();
            return;
        }
        Executor* main = self->inputs_.main;
        self->inputs_.background->post(
            [weak, generation, text, index = std::move(index), main, latest = self->latestSearch_] {
                // Typing queues a search a keystroke: the ones already superseded are not scanned.
                if (latest->load(std::memory_order_relaxed) != generation) return;
                // Runs on the background executor and returns at most localLimit (6) matches.
                std::vector<CityMatch> matches = index->search(text, localLimit);
                main->post([weak, generation, matches = std::move(matches)]() mutable {
                    const std::shared_ptr<LocationsSectionModel> model = weak.lock();
                    // Only the newest search applies its matches: an older one finishing later would
                    // leave the matches of a text no longer in the field.
                    if (!model || model->searchGeneration_ != generation) return;
                    // searched_ is set only here, so noMatchNote speaks only after a search of the
                    // current text has finished.
                    model->searching_ = false;
                    model->searched_ = true;
                    model->results_ = std::move(matches);
                    model->changed();
                });
            });
    });
}

void LocationsSectionModel::leave() {
    // Bumping the generation drops the matches of any search in flight. Releasing indexLoad_ lets
    // a later search start a fresh load. The query, online results and coordinates form are kept.
    latestSearch_->store(++searchGeneration_, std::memory_order_relaxed);
    searching_ = false;
    searched_ = false;
    indexLoad_.reset();
    results_.clear();
    changed();
}

// Online search

std::optional<OnlineCitySearch::Route> LocationsSectionModel::onlineRoute() const {
    // With server access the direct route is never tried, and online search is offered only when
    // offersOnlineSearch is set; the token is left empty here and filled in by searchOnline.
    if (const std::shared_ptr<WeatherServerAccess>& server = inputs_.server) {
        if (!inputs_.offersOnlineSearch) return std::nullopt;
        return OnlineCitySearch::Route::server(server->baseURL, {});
    }
    // The direct route needs a transport that admits the geocoding host.
    const std::string address = "https://" + std::string(OnlineCitySearch::host) + "/v1/search";
    // A transport that is not a URLSessionTransport is taken to admit the host, a
    // URLSessionTransport is asked, and with no transport a default-constructed
    // URLSessionTransport is asked.
    const auto* transport = dynamic_cast<const URLSessionTransport*>(inputs_.onlineTransport.get());
    const bool admits = inputs_.onlineTransport ? (!transport || transport->allows(address))
                                                : URLSessionTransport().allows(address);
    if (!admits) return std::nullopt;
    return OnlineCitySearch::Route::direct();
}

bool LocationsSectionModel::offersOnlineSearch() const { return onlineRoute().has_value(); }

// The same check as onlineRoute's branch with no server and no transport, made without a model.
bool LocationsSectionModel::standardOffersOnlineSearch() {
    return URLSessionTransport().allows("https://" + std::string(OnlineCitySearch::host) + "/v1/search");
}

bool LocationsSectionModel::showsOnlineButton() const {
    // Unlike the local search, the length is counted on the text as typed, not on the folded text.
    return offersOnlineSearch() && characterCount(query_) >= 2;
}

void LocationsSectionModel::searchOnline() {
    std::optional<OnlineCitySearch::Route> route = onlineRoute();
    // Ignored while an online search is running or the list is full.
    if (!route || searchingOnline_ || isFull()) return;
    if (route->isServer()) {
        const auto& tokenOf = inputs_.server->searchToken;
        // Without a token provider or a token, nothing starts and no error is shown.
        std::optional<std::string> token = tokenOf ? tokenOf() : std::nullopt;
        if (!token) return;
        route = OnlineCitySearch::Route::server(inputs_.server->baseURL, std::move(*token));
    }
    searchingOnline_ = true;
    onlineError_.reset();
    // Finished handles are pruned first, so the vector does not grow with every search.
    std::erase_if(onlineTasks_, [](const TaskHandle& task) { return task.isFinished(); });
    // The coroutine holds the model only weakly, so it can finish after the model is gone and then
    // drops its result.
    onlineTasks_.push_back(
        spawn(*inputs_.main,
              runOnline(weak_from_this(),
                        OnlineCitySearch(std::move(*route), inputs_.language, inputs_.onlineTransport),
                        query_, inputs_.background)));
    changed();
}

Task<void> LocationsSectionModel::runOnline(std::weak_ptr<LocationsSectionModel> model,
                                            OnlineCitySearch search, std::string text, Executor* background) {
    // The search is taken by value into the coroutine frame, so its route can still be read after
    // the await.
    const OnlineCitySearch::Result result = co_await search.search(std::move(text), onlineLimit, *background);
    if (const std::shared_ptr<LocationsSectionModel> self = model.lock())
        self->applyOnline(result, search.route.isServer());
}

void LocationsSectionModel::applyOnline(const OnlineCitySearch::Result& result, bool serverRoute) {
    // A successful search with no cities empties the list and also sets an error line.
    if (result) {
        onlineResults_ = *result;
        if (result->empty()) onlineError_ = weatherText("Couldn\u2019t find a city with that name.");
    } else {
        onlineError_ = onlineErrorText(result.error(), serverRoute);
        const std::optional<int> status = result.error().status;
        // A 401 or 403 rejection on the server route is reported to the server access with its
        // status, when it has a handler for refused tokens.
        if (serverRoute && result.error().kind == WeatherError::Kind::rejected &&
            (status == 401 || status == 403) && inputs_.server && inputs_.server->searchTokenRefused)
            inputs_.server->searchTokenRefused(*status);
    }
    // Cleared on every outcome, which lets searchOnline run again.
    searchingOnline_ = false;
    changed();
}

std::string LocationsSectionModel::onlineErrorText(const WeatherError& error, bool serverRoute) {
    // On the server route, retryAfter is rounded up to whole minutes, or taken as 300 s when
    // missing or not finite, and shown as at least a minute: 61 s becomes 120 s, while 0 or a
    // negative value becomes 0 and then 60 s.
    if (serverRoute && error.kind == WeatherError::Kind::throttled) {
        double seconds = 300;
        if (error.retryAfter && std::isfinite(*error.retryAfter))
            seconds = std::ceil(std::max(*error.retryAfter, 0.0) / 60) * 60;
        return weatherFormat("Too many searches. Try again in %@.",
                             {VNFormat::duration(std::max(seconds, 60.0), false, true)});
    }
    if (serverRoute && error.kind == WeatherError::Kind::rejected &&
        (error.status == 401 || error.status == 403))
        return weatherText("The server didn\u2019t accept the search token. Try again later.");
    // Errors on the direct route and other server errors use the error's own message.
    return error.message();
}

// Coordinates

void LocationsSectionModel::setShowsCoordinates(bool shows) {
    showsCoordinates_ = shows;
    changed();
}

void LocationsSectionModel::setLatitude(std::string text) {
    latitude_ = std::move(text);
    changed();
}

void LocationsSectionModel::setLongitude(std::string text) {
    longitude_ = std::move(text);
    changed();
}

void LocationsSectionModel::setCoordinateName(std::string text) {
    coordinateName_ = std::move(text);
    changed();
}

std::optional<std::pair<double, double>> LocationsSectionModel::parsedCoordinates() const {
    // Recomputed from the current texts on every call; none when they don't parse.
    return parseCoordinates(latitude_, longitude_);
}

bool LocationsSectionModel::canAddCoordinates() const {
    // The add button stays off while an addition runs or the list is full.
    return parsedCoordinates() && !isFull() && !addingCoordinates_;
}

void LocationsSectionModel::addCoordinates() {
    const std::optional<std::pair<double, double>> point = parsedCoordinates();
    if (!point || addingCoordinates_) return;
    // Trimmed now, so the empty check later tests the trimmed text.
    std::string name(trimmingBlanks(coordinateName_));
    // Set before waiting for the index, so a second press cannot start another addition.
    addingCoordinates_ = true;
    changed();
    cityIndex([weak = weak_from_this(), point = *point,
               name = std::move(name)](std::shared_ptr<const CityIndex> index) {
        const std::shared_ptr<LocationsSectionModel> self = weak.lock();
        // If the model is gone, nothing more is done.
        if (!self) return;
        Executor* main = self->inputs_.main;
        self->inputs_.background->post([weak, point, name, index = std::move(index), main] {
            // With an index, the zone comes from both coordinates; without one, it comes from the
            // longitude (point.second) alone.
            std::string zone = index ? index->timeZoneID(point.first, point.second)
                                     : CityIndex::nauticalTimeZoneID(point.second);
            main->post([weak, point, name, zone = std::move(zone)] {
                const std::shared_ptr<LocationsSectionModel> model = weak.lock();
                if (!model) return;
                // An empty name falls back to the translated "Location"; the origin records that
                // the place came from typed coordinates.
                model->addLocation(WeatherLocation(
                    UUID::random(), name.empty() ? weatherText("Location") : name, "", std::nullopt,
                    point.first, point.second, std::nullopt, zone, WeatherLocation::Origin::coordinates));
                // The form is emptied and closed after the addLocation call, whatever it did with
                // the place.
                model->latitude_.clear();
                model->longitude_.clear();
                model->coordinateName_.clear();
                model->showsCoordinates_ = false;
                model->addingCoordinates_ = false;
                model->changed();
            });
        });
    });
}

// The list

void LocationsSectionModel::addLocation(WeatherLocation location) {
    // A refused addition changes nothing here, not even the query.
    if (!LocationListEdits::add(inputs_.settings, std::move(location))) return;
    query_.clear();
    // With the empty query, searchCities bumps the generation and clears the online state,
    // cancelling any local search still in flight.
    searchCities();
    results_.clear();
    onlineResults_.clear();
    changed();
}

void LocationsSectionModel::addMatch(const CityMatch& match) { addLocation(match.makeLocation()); }

void LocationsSectionModel::makePrimary(UUID id) {
    // Each list edit writes through the settings binding and then notifies.
    LocationListEdits::makePrimary(inputs_.settings, id);
    changed();
}

void LocationsSectionModel::rename(UUID id, std::string_view text) {
    LocationListEdits::rename(inputs_.settings, id, text);
    changed();
}

void LocationsSectionModel::move(UUID id, int offset) {
    LocationListEdits::move(inputs_.settings, id, offset);
    changed();
}

void LocationsSectionModel::remove(UUID id) {
    LocationListEdits::remove(inputs_.settings, id);
    changed();
}

// Texts

std::string LocationsSectionModel::emptyText() {
    return weatherText("No locations yet. Search for a city below.");
}

std::string LocationsSectionModel::footerText() {
    // trCount picks a form by the count; the maximum is cast to 64 bits to match the %lld in the
    // formats.
    return trCount(
        "The main location (with a star) is the one in the menu bar; change it in Actions. The label (up "
        "to 4 letters) appears in the menu bar with the \u201cLabel over value\u201d style. Up to %lld "
        "locations.",
        static_cast<std::int64_t>(WeatherSettings::maximumLocations),
        "The main location (with a star) is the one in the menu bar; change it in Actions. The label (up "
        "to 4 letters) appears in the menu bar with the \u201cLabel over value\u201d style. Up to %lld "
        "location.",
        "The main location (with a star) is the one in the menu bar; change it in Actions. The label (up "
        "to 4 letters) appears in the menu bar with the \u201cLabel over value\u201d style. Up to %lld "
        "locations.");
}

std::string LocationsSectionModel::unavailableNote() const {
    // The wording follows onlineRoute, so it changes with the server access and transport.
    if (offersOnlineSearch())
        return weatherText(
            "The city list on this Mac isn\u2019t available; use \u201cSearch Online\u201d or enter "
            "coordinates.");
    return weatherText("The city list on this Mac isn\u2019t available; enter coordinates.");
}

std::optional<std::string> LocationsSectionModel::noMatchNote() const {
    // None before a finished search of the current text, with matches, or once the index is known
    // unavailable, when unavailableNote applies instead.
    if (!searched_ || !results_.empty() || indexUnavailable_) return std::nullopt;
    if (offersOnlineSearch())
        return weatherFormat(
            "No city in the list matches \u201c%@\u201d; use \u201cSearch Online\u201d or enter coordinates.",
            {query_});
    return weatherFormat(
        "No city in the list matches \u201c%@\u201d; check the spelling or enter coordinates.", {query_});
}

std::optional<std::string> LocationsSectionModel::searchNote() const {
    // Without server access the note names the direct host; with it, the server's host, or an
    // empty text when it has none.
    if (!offersOnlineSearch()) return std::nullopt;
    if (!inputs_.server)
        return weatherFormat(
            "The normal search stays on your Mac. \u201cSearch Online\u201d sends what you typed to "
            "Open-Meteo (%@).",
            {OnlineCitySearch::host});
    return weatherFormat(
        "The normal search stays on this computer. \u201cSearch Online\u201d sends what you typed, "
        "the search token (which identifies this computer) and this computer\u2019s IP address to "
        "Varnel\u2019s server (%@). The server keeps none of it and asks Open-Meteo without your IP "
        "address.",
        {inputs_.server->host().value_or("")});
}

std::string LocationsSectionModel::cityAttribution() {
    return weatherFormat("Cities from %@ (%@)", {"GeoNames", "CC BY 4.0"});
}

std::string LocationsSectionModel::latitudePrompt() {
    // A sample value shown as a placeholder, with one decimal in the current number style; empty
    // if formatting fails.
    return VNFormat::numberStyle(1, true).format(40.4).value_or("");
}

std::string LocationsSectionModel::longitudePrompt() {
    return VNFormat::numberStyle(1, true).format(-3.7).value_or("");
}

std::string LocationsSectionModel::roundingNote() {
    // The 0.1 falls back to a plain string if formatting fails.
    return weatherFormat("They\u2019re saved and sent rounded to %@\u00b0 (about %@).",
                         {VNFormat::numberStyle(1, true).format(0.1).value_or("0.1"), "10\u202fkm"});
}

std::string LocationsSectionModel::matchTitle(const CityMatch& match) {
    // A match named A that was found through the name B is titled "A (B)".
    if (!match.matchedName) return match.name;
    return match.name + " (" + *match.matchedName + ")";
}

}  // namespace varnel
