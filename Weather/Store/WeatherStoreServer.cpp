// The weather store and the maker's forecast server: which provider is asked and why, a refused
// token, and the pause after the server failed.
#include <algorithm>
#include "Weather/Service/VarnelServer.h"
#include "Weather/Store/WeatherStore.h"

namespace varnel {

namespace {

/// The shortest pause of the forecast server after it failed, in seconds.
constexpr double shortestServerPause = 3600;

}  // namespace

WeatherStore::Resolution WeatherStore::resolveProvider() const {
    const WeatherSettings& settings = settings_.peek();
    if (settings.provider == WeatherProviderID::metNorway)
        return {WeatherProviderID::metNorway, std::nullopt};
    // Open-Meteo asked directly or through the server: from here on both choices count alike.
    if (!server_)
        return {offersOpenMeteo_ ? WeatherProviderID::openMeteo : WeatherProviderID::metNorway, std::nullopt};
    if (!server_->offersOpenMeteo) return {WeatherProviderID::metNorway, OpenMeteoFallback::notOffered};
    const std::optional<std::string> token = server_->weatherToken ? server_->weatherToken() : std::nullopt;
    if (!token || !VarnelServer::isValidToken(*token)) return {WeatherProviderID::metNorway, std::nullopt};
    if (!server_->host()) return {WeatherProviderID::metNorway, OpenMeteoFallback::serverUnavailable};
    if (token == refusedToken_) return {WeatherProviderID::metNorway, std::nullopt};
    if (serverRetryAt_ && *serverRetryAt_ > now_())
        return {WeatherProviderID::metNorway, OpenMeteoFallback::serverUnavailable};
    return {WeatherProviderID::openMeteoServer, std::nullopt};
}

void WeatherStore::updateActiveProvider() {
    Operation operation(*this);
    const Resolution resolution = resolveProvider();
    setFallback(resolution.notice, true);
    if (!activeProvider_.set(resolution.provider)) return;
    cancelRequest();
    tracking_.clear();
    if (settings_.peek().isEnabled && cacheURL_) setHasUnsavedCache(true);
    call(PendingCall::Kind::scheduleChange);
}

void WeatherStore::tokenDidChange() { updateActiveProvider(); }

bool WeatherStore::handleServerFailure(const WeatherError& error, const std::optional<std::string>& token,
                                       std::span<const WeatherLocation> places,
                                       std::optional<double> retryAfter) {
    if (error.kind == WeatherError::Kind::serviceUnavailable && error.status && *error.status >= 500) {
        int failures = 0;
        for (const WeatherLocation& place : places)
            if (const auto entry = tracking_.find(place.id); entry != tracking_.end())
                failures = std::max(failures, entry->second.failures);
        // A first failure without a named wait is an ordinary failure of the places.
        if (!retryAfter && failures == 0) return false;
        const double pause = std::max(retryAfter.value_or(0), shortestServerPause);
        serverRetryAt_ = now_() + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(pause));
        updateActiveProvider();
        return true;
    }
    if (error.kind == WeatherError::Kind::rejected && error.status && *error.status >= 401 &&
        *error.status <= 403) {
        refusedToken_ = token;
        if (server_) call(PendingCall::Kind::tokenRefused, {}, std::nullopt, false, *error.status);
        updateActiveProvider();
        return true;
    }
    return false;
}

}  // namespace varnel
