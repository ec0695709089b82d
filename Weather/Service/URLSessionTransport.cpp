/*
 * Sends weather requests over HTTPS with libcurl, one exchange at a time on a dedicated thread,
 * and hands the result back to the waiting task. `send` checks the destination against allowed
 * hosts, filters and adds headers, and configures a libcurl easy handle with fixed protocol,
 * timeout and size limits. It then suspends on `ExchangeAwaiter`, which starts a thread running
 * `Exchange::run`. That thread drives a private multi handle until the transfer ends or
 * cancellation wakes it, builds the result from what `onBody` and `onHeader` collected, frees the
 * handles and posts the task's resumption to its executor. The awaiting task, a stop callback and
 * the thread share the `Exchange` through `shared_ptr`.
 */
#include "Weather/Service/URLSessionTransport.h"

#include <curl/curl.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <coroutine>
#include <mutex>
#include <semaphore>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>
#include "Foundation/Cancellation.h"
#include "Weather/Service/CacheValidators.h"
#include "Weather/Service/ServiceContact.h"
#include "Weather/Service/WeatherProviderInfo.h"

namespace varnel {

namespace {

// `curl_global_init` must run before any handle is created and must run only once.
// `std::call_once` makes concurrent first calls to `send` wait for that single initialisation.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

namespace url_session_detail {

struct SlistFree {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;

}  // namespace url_session_detail

namespace {

// Returns an empty view when the text is all spaces, tabs or line breaks.
std::string_view trimmedLine(std::string_view text) noexcept {
    constexpr std::string_view space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// The error a finished transfer's libcurl code stands for.
WeatherError mapped(CURLcode code) noexcept {
    // Resolution, connection and send/receive failures are all reported as offline. Every code not
    // listed here, such as a TLS failure, becomes `serviceUnavailable`.
    switch (code) {
        case CURLE_FILESIZE_EXCEEDED:
            return WeatherError::responseTooLarge();
        case CURLE_OPERATION_TIMEDOUT:
            return WeatherError::timedOut();
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return WeatherError::offline();
        default:
            return WeatherError::serviceUnavailable();
    }
}

}  // namespace

namespace url_session_detail {

// One exchange: the libcurl handles, what the callbacks collect, and the waiting task. Shared by
// the awaiting task, its cancellation callback and the transfer thread; whichever lets go last
// frees it.
class Exchange {
public:
    // Takes ownership of both handles and the header list; `releaseHandles` frees them either
    // after the transfer or in the destructor.
    Exchange(CURL* easy, CURLM* multi, HeaderList headers, std::shared_ptr<NetworkCost> cost, bool checksCost,
             Diagnostics diagnostics)
        : easy_(easy),
          multi_(multi),
          headers_(std::move(headers)),
          cost_(std::move(cost)),
          checksCost_(checksCost),
          diagnostics_(std::move(diagnostics)) {}

    ~Exchange() { releaseHandles(); }

    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Any thread: ends the transfer as soon as its thread wakes.
    void cancel() {
        // The flag is set before the wake-up so that the woken loop always sees it. The lock keeps
        // `releaseHandles` from freeing `multi_` while it is being woken; once the handles are
        // freed, there is nothing left to wake.
        cancelRequested_.store(true, std::memory_order_release);
        const std::lock_guard lock(handlesMutex_);
        if (multi_ != nullptr) curl_multi_wakeup(multi_);
    }

    // On the transfer thread.
    void run() {
        pthread_setname_np(pthread_self(), "Varnel weather");
        // The handles are freed on the transfer thread as soon as the transfer ends, before the
        // task is resumed.
        result_ = transfer();
        releaseHandles();
        // The awaiting task may resume (and let go of this exchange) as soon as this is posted.
        Executor* executor = executor_;
        const std::coroutine_handle<> waiter = waiter_;
        executor->post([waiter] { waiter.resume(); });
    }

    void setWaiter(std::coroutine_handle<> waiter, Executor* executor) noexcept {
        waiter_ = waiter;
        executor_ = executor;
    }
    void setResult(WeatherTransportResult result) { result_ = std::move(result); }
    WeatherTransportResult takeResult() { return std::move(result_); }

    // libcurl may call this many times per response. If appending a chunk would push the body past
    // `maximumBodySize`, nothing is kept and the failure is recorded. For example, 4 KiB arriving
    // when the body is already 1 KiB short of the limit triggers that failure.
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
        auto& self = *static_cast<Exchange*>(context);
        const std::size_t length = size * count;
        if (self.body_.size() + length > URLSessionTransport::maximumBodySize) {
            self.failure_ = WeatherError::responseTooLarge();
            return 0;  // libcurl ends the transfer with a write error; the recorded failure wins
        }
        self.body_.insert(self.body_.end(), data, data + length);
        return length;
    }

    // libcurl passes one header line per call, including the status line and the final blank line.
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
        auto& self = *static_cast<Exchange*>(context);
        const std::size_t length = size * count;
        const std::string_view line(data, length);
        if (line.starts_with("HTTP/")) {
            // A new response begins (after an interim 1xx): only the last one's headers count.
            self.headers_received_.clear();
            self.sawStatusLine_ = true;
            return length;
        }
        const std::size_t colon = line.find(':');
        // Lines without a colon, such as the blank line that ends the headers, and lines that
        // begin with a colon are skipped.
        if (colon == std::string_view::npos || colon == 0) return length;
        std::string name(trimmedLine(line.substr(0, colon)));
        std::string value(trimmedLine(line.substr(colon + 1)));
        // Names are compared without regard to case. A repeated header overwrites the earlier
        // entry in place, so only the last value of each name is kept, at the position where the
        // name first appeared.
        const auto existing = std::ranges::find_if(
            self.headers_received_, [&](const auto& header) { return headerNamesEqual(header.first, name); });
        if (existing != self.headers_received_.end()) {
            *existing = {std::move(name), std::move(value)};
        } else {
            self.headers_received_.emplace_back(std::move(name), std::move(value));
        }
        return length;
    }

private:
    WeatherTransportResult transfer() {
        // A network flagged as constrained or expensive is refused only for automatic requests
        // (`checksCost_`), and nothing is sent in that case. A cancellation that arrived before
        // the thread started also ends the transfer here.
        if (checksCost_ && cost_ && cost_->isConstrainedOrExpensive())
            return std::unexpected(WeatherError::constrainedNetwork());
        if (cancelRequested_.load(std::memory_order_acquire))
            return std::unexpected(WeatherError::cancelled());

        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
        curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
        // The callbacks are set before the handle is added, because adding it lets
        // `curl_multi_perform` start the transfer.
        if (curl_multi_add_handle(multi_, easy_) != CURLM_OK)
            return std::unexpected(WeatherError::serviceUnavailable());

        std::optional<CURLcode> done;
        while (!done) {
            int running = 0;
            if (curl_multi_perform(multi_, &running) != CURLM_OK) break;
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
                if (message->msg == CURLMSG_DONE) done = message->data.result;
            }
            // `running == 0` with no completion message also ends the loop; `done` then stays
            // empty and the result is `serviceUnavailable`.
            if (done || running == 0) break;
            if (cancelRequested_.load(std::memory_order_acquire)) break;
            // Woken by the transfer's sockets, by libcurl's timers or by cancel().
            if (curl_multi_poll(multi_, nullptr, 0, 1000, nullptr) != CURLM_OK) break;
            if (cancelRequested_.load(std::memory_order_acquire)) break;
        }
        curl_multi_remove_handle(multi_, easy_);

        // The order of checks decides which error wins. A recorded body overflow comes first,
        // ahead of the write error libcurl reports for it. Cancellation comes next, then an
        // unfinished transfer, then libcurl's own code.
        if (failure_) return std::unexpected(*failure_);
        if (cancelRequested_.load(std::memory_order_acquire))
            return std::unexpected(WeatherError::cancelled());
        if (!done) return std::unexpected(WeatherError::serviceUnavailable());
        if (*done != CURLE_OK) {
            if (diagnostics_.enables(DiagnosticLevel::debug))
                diagnostics_.debug(std::string("weather request failed: ") + curl_easy_strerror(*done));
            return std::unexpected(mapped(*done));
        }
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        // Without an HTTP status line, or with a non-positive code, the exchange counts as invalid
        // even though libcurl finished without error.
        if (!sawStatusLine_ || status <= 0) return std::unexpected(WeatherError::invalidResponse());
        return WeatherHTTPResponse{static_cast<int>(status), std::move(headers_received_), std::move(body_)};
    }

    // Safe to call twice: the pointers are set to null after cleanup, so the destructor does
    // nothing after `run`. The multi handle is cleaned up before the easy handle, and the header
    // list libcurl referred to is freed last.
    void releaseHandles() {
        const std::lock_guard lock(handlesMutex_);
        if (multi_ != nullptr) curl_multi_cleanup(multi_);
        if (easy_ != nullptr) curl_easy_cleanup(easy_);
        multi_ = nullptr;
        easy_ = nullptr;
        headers_.reset();
    }

    std::mutex handlesMutex_;
    CURL* easy_;
    CURLM* multi_;
    HeaderList headers_;
    std::shared_ptr<NetworkCost> cost_;
    const bool checksCost_;
    Diagnostics diagnostics_;
    std::atomic<bool> cancelRequested_{false};

    // Written by the callbacks on the transfer thread only.
    std::vector<std::uint8_t> body_;
    std::vector<std::pair<std::string, std::string>> headers_received_;
    bool sawStatusLine_ = false;
    std::optional<WeatherError> failure_;

    // This starting value is returned only if no result is ever set.
    WeatherTransportResult result_{std::unexpected(WeatherError::invalidResponse())};
    std::coroutine_handle<> waiter_;
    Executor* executor_ = nullptr;
};

// Cancels the exchange when the waiting task is cancelled.
struct CancelExchange {
    std::shared_ptr<Exchange> exchange;
    void operator()() const { exchange->cancel(); }
};

// Suspends the task, runs the exchange on a thread of its own, and resumes the task on its
// executor with the result. The resumed task waits for that thread to end (it has nothing left
// to do but end), so no transfer thread outlives its request: a thread still tearing down the TLS
// library's per-thread state when the program ends would leave that state behind. A task destroyed
// while it waits lets the thread finish on its own.
struct ExchangeAwaiter {
    std::shared_ptr<Exchange> exchange;
    std::thread thread{};
    std::shared_ptr<std::binary_semaphore> started = std::make_shared<std::binary_semaphore>(0);

    ExchangeAwaiter(std::shared_ptr<Exchange> running) : exchange(std::move(running)) {}
    ExchangeAwaiter(ExchangeAwaiter&&) = default;
    ~ExchangeAwaiter() {
        if (thread.joinable()) thread.detach();
    }

    bool await_ready() const noexcept { return false; }

    template <typename Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle) {
        // The executor is taken from the task's promise, so `run` resumes the task on that
        // executor rather than on the transfer thread.
        exchange->setWaiter(handle, detail::taskPromise(handle).executor);
        try {
            // The thread starts its transfer only once it is stored here, so that the task, resumed
            // on whatever executor, sees it stored.
            thread = std::thread([running = exchange, started = started] {
                started->acquire();
                running->run();
            });
            // Releasing only after the assignment to `thread` means `await_resume` always finds a
            // joinable thread to join.
            started->release();
        } catch (const std::system_error&) {
            // If the thread cannot be created, returning false resumes the task at once.
            // `await_resume` then finds no joinable thread and returns this result, and the
            // exchange's destructor frees the unused handles.
            exchange->setResult(std::unexpected(WeatherError::serviceUnavailable()));
            return false;
        }
        return true;
    }

    WeatherTransportResult await_resume() {
        // The thread has already posted the resumption and only needs to finish, so this join
        // waits at most for its teardown.
        if (thread.joinable()) thread.join();
        return exchange->takeResult();
    }
};

}  // namespace url_session_detail

// Only test builds with hooks follow a test routing to a local server.
bool URLSessionTransport::honoursRouting() noexcept {
#ifdef VARNEL_TEST_HOOKS
    return true;
#else
    return false;
#endif
}

const std::set<std::string>& URLSessionTransport::allowedHosts() {
    // A function-local static built on first use; it holds only the MET Norway host.
    static const std::set<std::string> hosts{info(WeatherProviderID::metNorway).host};
    return hosts;
}

URLSessionTransport::URLSessionTransport(std::optional<std::string> serverHostName,
                                         std::shared_ptr<NetworkCost> cost, Diagnostics diagnostics)
    : serverHost(std::move(serverHostName)),
      allowed(allowedHosts()),
      cost_(std::move(cost)),
      diagnostics_(std::move(diagnostics)) {}

bool URLSessionTransport::allows(std::string_view url) const {
    if (!url.starts_with("https://")) return false;
    const std::optional<URLParts> parts = splitURL(url);
    if (!parts || parts->scheme != "https" || parts->host.empty()) return false;
    const bool known =
        allowed.contains(parts->host) || (serverHost && !serverHost->empty() && *serverHost == parts->host);
    return known && !parts->user && !parts->password && !parts->port;
}

Task<WeatherTransportResult> URLSessionTransport::send(WeatherRequest request, RequestPolicy policy) {
    // A refused destination is answered before any libcurl work or cancellation check.
    if (!allows(request.url)) co_return std::unexpected(WeatherError::disallowedDestination());
    const CancellationToken token = co_await cancellationToken();
    if (token.stop_requested()) co_return std::unexpected(WeatherError::cancelled());

    // A caller's own User-Agent is kept; the default is added only when none is set, whatever its
    // letter case.
    if (!request.header("User-Agent")) request.setHeader("User-Agent", ServiceContact::baseUserAgent());
    request.setHeader("Accept-Language", "es");

    initialiseCurlOnce();
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (easy == nullptr || multi == nullptr) {
        if (easy != nullptr) curl_easy_cleanup(easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
        co_return std::unexpected(WeatherError::serviceUnavailable());
    }
    url_session_detail::HeaderList headers;
    for (const auto& [name, value] : request.headers) {
        // A line break in a header would start another header: such a header is never sent.
        if (!isSafeHeaderValue(name) || !isSafeHeaderValue(value) || name.empty()) {
            diagnostics_.warning("weather request: header \"" +
                                 std::string(isSafeHeaderValue(name) ? name : "?") +
                                 "\" holds a control character and is not sent");
            continue;
        }
        // When the list is not empty, `curl_slist_append` returns the same head node. Releasing
        // before the reset keeps `unique_ptr` from freeing the list that `grown` still points to.
        // If the append fails, that header is left out and the list built so far is kept.
        curl_slist* grown = curl_slist_append(headers.get(), (name + ": " + value).c_str());
        if (grown == nullptr) continue;
        (void)headers.release();
        headers.reset(grown);
    }
    // The request's timeout is held between 1 ms and `requestTimeout`. The same limit applies to
    // connecting and to the whole transfer.
    const long timeout =
        static_cast<long>(std::clamp(request.timeout, std::chrono::milliseconds(1), requestTimeout).count());

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    // Only HTTPS is allowed, redirects are not followed, netrc credentials are not read and no
    // connection is reused, so each request uses a fresh connection to the checked host.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    // An empty string lets libcurl offer every encoding it supports and decode the body. The size
    // limit lets libcurl stop early, with `CURLE_FILESIZE_EXCEEDED`, when the announced length is
    // already too large.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maximumBodySize));
    // Signals are turned off because the transfer runs on its own thread rather than the main one.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    // A HEAD request fetches headers only. Any other method besides GET is sent by name as a
    // custom request.
    if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    url_session_detail::HeaderList routes;
#ifdef VARNEL_TEST_HOOKS
    if (routing) {
        for (const std::string& host : routing->hosts) {
            // Every routed host's port 443 is sent to the loopback address at the test port. The
            // given CA file is used for verification, and proxies are bypassed.
            const std::string route = host + ":443:127.0.0.1:" + std::to_string(routing->port);
            curl_slist* grown = curl_slist_append(routes.get(), route.c_str());
            if (grown == nullptr) continue;
            (void)routes.release();
            routes.reset(grown);
        }
        curl_easy_setopt(easy, CURLOPT_CONNECT_TO, routes.get());
        curl_easy_setopt(easy, CURLOPT_CAINFO, routing->caFile.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    }
#endif

    auto exchange = std::make_shared<url_session_detail::Exchange>(easy, multi, std::move(headers), cost_,
                                                                   policy.isAutomatic, diagnostics_);
    // If the token was already stopped, the callback runs right away and `transfer` returns
    // `cancelled`. The callback is unregistered when `wake` goes out of scope after the await.
    std::stop_callback wake(token, url_session_detail::CancelExchange{exchange});
    // A named awaiter: GCC 12 destroys an aggregate temporary of a co_await expression twice.
    url_session_detail::ExchangeAwaiter awaiter{exchange};
    WeatherTransportResult result = co_await awaiter;
    co_return result;
}

}  // namespace varnel
