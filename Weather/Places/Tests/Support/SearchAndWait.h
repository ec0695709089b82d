#pragma once

// Runs one online place search from a test's thread: the caller's side on a run loop of the
// calling thread, the search's own work on a serial queue.

#include <optional>
#include <string>
#include "Foundation/RunLoop.h"
#include "Foundation/SerialQueue.h"
#include "Foundation/TaskHandle.h"
#include "Weather/Places/OnlineCitySearch.h"

namespace varnel::testing {

struct SearchOutcome {
    OnlineCitySearch::Result result;
    /// Whether the awaiting task went on on the calling thread's loop.
    bool resumedOnCaller = false;
};

namespace detail {

inline Task<void> searchInto(const OnlineCitySearch* search, std::string query, int limit,
                             Executor* background, std::optional<SearchOutcome>* outcome, RunLoop* loop) {
    OnlineCitySearch::Result result = co_await search->search(std::move(query), limit, *background);
    *outcome = SearchOutcome{std::move(result), loop->isCurrent()};
    loop->stop();
}

}  // namespace detail

/// The outcome of `search.search(query, limit, …)` awaited on this thread's loop, the search's work
/// running on `background`.
inline SearchOutcome searchAndWait(const OnlineCitySearch& search, std::string query, int limit,
                                   Executor& background) {
    // Kept for the thread, as the transport's thread may still be returning from its post().
    thread_local RunLoop loop;
    std::optional<SearchOutcome> outcome;
    TaskHandle handle =
        spawn(loop, detail::searchInto(&search, std::move(query), limit, &background, &outcome, &loop));
    loop.run();
    return outcome.value_or(SearchOutcome{std::unexpected(WeatherError::cancelled()), false});
}

}  // namespace varnel::testing
