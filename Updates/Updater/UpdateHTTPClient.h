#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Updates/ErrorInfo.h"
#include "Updates/Updater/UpdaterError.h"

namespace varnel {

/// The updater's HTTPS client over libcurl. Every request is a GET of an https address without a
/// query, sends no cookies and nothing about the machine but "User-Agent: VarnelZuvuz/<version>"
/// and the system language as "Accept-Language"; redirects are followed (at most 5), https only;
/// the peer's certificate and name are always checked, over TLS 1.2 or later. Blocking: the
/// updater calls it on its transfer queue.
class UpdateHTTPClient {
public:
    /// `caFile`, when given, is the only authority trusted (tests); otherwise the system's. A
    /// transfer running when `stop` becomes true ends within about a second, failed.
    UpdateHTTPClient(std::string version, std::string acceptLanguage,
                     std::optional<std::filesystem::path> caFile = std::nullopt,
                     std::shared_ptr<const std::atomic<bool>> stop = nullptr);

    /// The body at `url`, at most `limit` bytes. A failure is the updater's `failure` code (with
    /// the HTTP status at the end of its description, "… (404)", when the server answered with an
    /// error) over the URL loading error that caused it, or `insecureFeed` for an address or
    /// redirect that is not https.
    std::expected<std::string, ErrorInfo> get(const std::string& url, std::uint64_t limit,
                                              UpdaterErrorCode failure) const;

    /// Writes the body at `url` to `fd` from its current offset; at most `limit` bytes. Failures as
    /// `get`'s. `received`, when given, is told the bytes written so far after each piece, on the
    /// calling thread.
    std::expected<std::uint64_t, ErrorInfo> download(
        const std::string& url, int fd, std::uint64_t limit, UpdaterErrorCode failure,
        const std::function<void(std::uint64_t)>& received = {}) const;

private:
    template <class Sink>
    std::expected<std::uint64_t, ErrorInfo> transfer(
        const std::string& url, std::uint64_t limit, UpdaterErrorCode failure, Sink& sink,
        const std::function<void(std::uint64_t)>* onReceived) const;

    std::string userAgent_;
    std::string acceptLanguage_;
    std::optional<std::filesystem::path> caFile_;
    std::shared_ptr<const std::atomic<bool>> stop_;
};

/// The URL loading error of a failed transfer, by libcurl's result: none when no code fits.
/// `osErrno` is the system error libcurl saw, `hasDefaultRoute` whether the machine has one.
std::optional<ErrorInfo> urlLoadingErrorForCurl(int curlCode, long osErrno, bool hasDefaultRoute,
                                                const std::string& text);

/// Whether the kernel's routing table has a default route (IPv4 or IPv6).
bool hasDefaultRoute();

}  // namespace varnel
