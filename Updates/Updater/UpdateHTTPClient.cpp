/*
 * Runs HTTPS GET requests through libcurl and streams each body into a sink: a string in memory
 * for `get`, or a file descriptor for `download`. Both go through `transfer`, which checks the
 * address, configures one easy handle and runs it. The templated `receive` write callback enforces
 * the byte limit, refuses error pages and records why it aborted in the shared `Exchange`.
 * `transfer` then turns libcurl's result into an updater error, with a nested URL loading error
 * when one fits. The constructor runs libcurl's global setup before any handle is made.
 */
#include "Updates/Updater/UpdateHTTPClient.h"

#include <functional>

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <utility>

namespace varnel {

namespace {

// `std::call_once` runs the global setup once per process, even when clients are built on several
// threads at once. Every constructor calls it, so it always comes before `curl_easy_init`.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Collects the body in memory. Its write never fails, so `get` never reports a body that could not
// be saved.
struct StringSink {
    std::string body;
    bool write(const char* data, std::size_t size) {
        body.append(data, size);
        return true;
    }
};

// Writes every byte to `fd`, looping over short writes and retrying after EINTR. Any other error,
// or a write of zero bytes, returns false, and `receive` turns that into `writeFailed`. The
// descriptor is not closed here.
struct FileSink {
    int fd;
    bool write(const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t written = ::write(fd, data, size);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return true;
    }
};

// State shared by `transfer` and `receive` for one request. libcurl reports every abort by the
// callback the same way, so the flags are what tell `transfer` which cause it was. `received`
// never exceeds `limit`.
template <class Sink>
struct Exchange {
    CURL* easy;
    Sink* sink;
    std::uint64_t limit;
    std::uint64_t received = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    long errorStatus = 0;
    /// Told the bytes received so far after each piece written; may be empty.
    const std::function<void(std::uint64_t)>* onReceived = nullptr;
};

// libcurl's write callback. Returning fewer bytes than it was handed, here 0, aborts the transfer.
// libcurl always passes 1 as the unnamed size, so only the piece's byte count matters.
template <class Sink>
std::size_t receive(char* data, std::size_t, std::size_t size, void* context) {
    auto& exchange = *static_cast<Exchange<Sink>*>(context);
    long status = 0;
    // The status is read on every piece, so an error page is refused at its first bytes and its
    // status is kept for the message.
    curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
        // An error page is not read.
        exchange.errorStatus = status;
        return 0;
    }
    // Comparing against the room left cannot overflow, as `received + size` could. With limit
    // 1048576 and 1048000 received, a piece of 1000 bytes exceeds the 576 left and sets
    // `tooLarge`.
    if (size > exchange.limit - exchange.received) {
        exchange.tooLarge = true;
        return 0;
    }
    exchange.received += size;
    if (!exchange.sink->write(data, size)) {
        exchange.writeFailed = true;
        return 0;
    }
    // The total is reported after the piece is written, on the thread that called
    // `curl_easy_perform`.
    if (exchange.onReceived != nullptr && *exchange.onReceived) (*exchange.onReceived)(exchange.received);
    return size;
}

// libcurl calls this about once a second even when no data moves. A nonzero return aborts the
// transfer with CURLE_ABORTED_BY_CALLBACK, which is why a stop takes effect within about a second.
int progress(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

// Scans one kernel route table for a default entry: a destination of all hex zeros. A file that is
// missing or unreadable yields false.
bool routeFileHasDefault(const char* path, bool ipv6) {
    std::ifstream file(path);
    std::string line;
    if (!ipv6) std::getline(file, line);  // the header
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        if (ipv6) {
            // destination, its prefix length, source, its prefix length, next hop, metric, uses,
            // references, flags, device
            std::string destination, length, rest[8];
            fields >> destination >> length;
            for (std::string& field : rest)
                fields >> field;
            // A default destination is 32 zero digits with prefix length "00". `rest[7]` is the
            // device, and an entry on lo is not counted.
            if (destination == std::string(32, '0') && length == "00" && rest[7] != "lo") return true;
        } else {
            std::string name, destination;
            fields >> name >> destination;
            if (destination == "00000000") return true;
        }
    }
    return false;
}

}  // namespace

// A default route in either address family is enough.
bool hasDefaultRoute() {
    return routeFileHasDefault("/proc/net/route", false) || routeFileHasDefault("/proc/net/ipv6_route", true);
}

// Picks the URL loading error that best names a libcurl failure. ENETUNREACH separates a machine
// with no network from a host that refused the connection. A name that cannot be resolved counts
// as offline when there is no default route: CURLE_COULDNT_RESOLVE_HOST with `defaultRoute` false
// gives notConnectedToInternet.
std::optional<ErrorInfo> urlLoadingErrorForCurl(int curlCode, long osErrno, bool defaultRoute,
                                                const std::string& text) {
    using Code = URLLoadingErrorCode;
    switch (static_cast<CURLcode>(curlCode)) {
        case CURLE_SSL_CONNECT_ERROR:
            return urlLoadingError(Code::secureConnectionFailed,
                                   "A secure connection could not be made: " + text);
        case CURLE_PEER_FAILED_VERIFICATION:
            return urlLoadingError(Code::serverCertificateUntrusted,
                                   "The server's certificate is not trusted: " + text);
        case CURLE_COULDNT_CONNECT:
            return osErrno == ENETUNREACH
                       ? urlLoadingError(Code::notConnectedToInternet, "The network is unreachable: " + text)
                       : urlLoadingError(Code::cannotConnectToHost,
                                         "The server could not be reached: " + text);
        case CURLE_COULDNT_RESOLVE_HOST:
            return defaultRoute
                       ? urlLoadingError(Code::cannotFindHost, "The server's name is unknown: " + text)
                       : urlLoadingError(Code::notConnectedToInternet, "There is no network route: " + text);
        case CURLE_OPERATION_TIMEDOUT:
            return urlLoadingError(Code::timedOut, "The request timed out: " + text);
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return urlLoadingError(Code::networkConnectionLost, "The connection was lost: " + text);
        default:
            return std::nullopt;
    }
}

UpdateHTTPClient::UpdateHTTPClient(std::string version, std::string acceptLanguage,
                                   std::optional<std::filesystem::path> caFile,
                                   std::shared_ptr<const std::atomic<bool>> stop)
    : userAgent_("VarnelZuvuz/" + std::move(version)),
      acceptLanguage_(std::move(acceptLanguage)),
      caFile_(std::move(caFile)),
      stop_(std::move(stop)) {
    // Runs before any transfer can call `curl_easy_init`.
    initialiseCurlOnce();
}

// Order of the checks after `curl_easy_perform`: an HTTP error status first, whether libcurl
// aborted on it or finished, then success, then size, stop, write failure and protocol. After
// those comes the network cause. Each abort by `receive` reaches this point as the same write
// error, so the flags must be read before the generic mapping.
template <class Sink>
std::expected<std::uint64_t, ErrorInfo> UpdateHTTPClient::transfer(
    const std::string& url, std::uint64_t limit, UpdaterErrorCode failure, Sink& sink,
    const std::function<void(std::uint64_t)>* onReceived) const {
    // The feed failure code names the feed in the messages; every other code names the archive.
    const std::string what = failure == UpdaterErrorCode::feedFailed ? "The update feed" : "The update";
    if (!url.starts_with("https://"))
        return std::unexpected(
            updaterError(UpdaterErrorCode::insecureFeed, what + " is not on a secure address."));
    // A '?' or '#' anywhere in the address is refused before any connection is made.
    if (url.find_first_of("?#") != std::string::npos)
        return std::unexpected(updaterError(failure, what + "'s address has a query."));

    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle) return std::unexpected(updaterError(failure, what + " could not be requested."));
    CURL* easy = handle.get();
    Exchange<Sink> exchange{easy, &sink, limit};
    exchange.onReceived = onReceived;
    // libcurl writes its detailed message here on failure. Zeroing it lets the code after the
    // transfer tell when nothing was written.
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    if (!acceptLanguage_.empty())
        headers = curl_slist_append(headers, ("Accept-Language: " + acceptLanguage_).c_str());
    headers = curl_slist_append(headers, "Accept: */*");
    // The list must outlive `curl_easy_perform`; libcurl keeps only the pointer.
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                                 &curl_slist_free_all);

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // https is required for the first request and for every redirect, so a redirect to http fails
    // as an unsupported protocol, handled after the transfer.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (caFile_) curl_easy_setopt(easy, CURLOPT_CAINFO, caFile_->c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent_.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // Stops libcurl from using signals, which do not mix with a multithreaded program.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    // A transfer that moves less than one byte a second for a minute has stalled.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    // The stop flag is polled only when one was given. NOPROGRESS must be 0 for libcurl to call
    // the callback at all.
    if (stop_) {
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &progress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(stop_.get()));
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &receive<Sink>);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
    // libcurl's size limit is a signed value, so a larger limit is left to `receive` alone. Within
    // range, libcurl can refuse early when the announced length is too large.
    if (limit <= static_cast<std::uint64_t>(INT64_MAX))
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));

    const CURLcode result = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // An error page with an empty body never reaches `receive`, so its status is caught here
    // instead.
    if (result == CURLE_OK && status >= 400) exchange.errorStatus = status;
    if (exchange.errorStatus != 0)
        return std::unexpected(updaterError(
            failure, what + " could not be loaded (" + std::to_string(exchange.errorStatus) + ")"));
    if (result == CURLE_OK) return exchange.received;
    if (exchange.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        return std::unexpected(updaterError(failure, what + " is larger than allowed."));
    if (result == CURLE_ABORTED_BY_CALLBACK)
        return std::unexpected(updaterError(failure, what + " was stopped."));
    if (exchange.writeFailed) return std::unexpected(updaterError(failure, what + " could not be saved."));
    // With redirects limited to https, one to another scheme ends as an unsupported protocol.
    if (result == CURLE_UNSUPPORTED_PROTOCOL)
        return std::unexpected(updaterError(UpdaterErrorCode::insecureFeed,
                                            what + " was redirected to an address that is not secure."));
    long osErrno = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    // Prefers libcurl's detailed text and falls back to the generic text for the code.
    const std::string text = errorText[0] != '\0' ? errorText : curl_easy_strerror(result);
    // The route tables are read only for a failure to resolve a name.
    auto cause = urlLoadingErrorForCurl(result, osErrno,
                                        result == CURLE_COULDNT_RESOLVE_HOST && hasDefaultRoute(), text);
    return std::unexpected(
        updaterError(failure, what + " could not be loaded: " + text,
                     cause ? std::make_shared<const ErrorInfo>(std::move(*cause)) : nullptr));
}

// Collects the body in memory and returns it only when the whole transfer succeeded.
std::expected<std::string, ErrorInfo> UpdateHTTPClient::get(const std::string& url, std::uint64_t limit,
                                                            UpdaterErrorCode failure) const {
    StringSink sink;
    auto result = transfer(url, limit, failure, sink, nullptr);
    if (!result) return std::unexpected(std::move(result.error()));
    return std::move(sink.body);
}

std::expected<std::uint64_t, ErrorInfo> UpdateHTTPClient::download(
    const std::string& url, int fd, std::uint64_t limit, UpdaterErrorCode failure,
    const std::function<void(std::uint64_t)>& received) const {
    FileSink sink{fd};
    // Passes the address of `received`; `receive` skips an empty function.
    return transfer(url, limit, failure, sink, &received);
}

}  // namespace varnel
