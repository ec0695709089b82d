#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

/// An error as the update machinery passes it on: a domain and a code that say what failed, the
/// texts for the user, and the error that caused it (`underlying`), so that a failure keeps the
/// whole story from the updater down to the network.
struct ErrorInfo {
    std::string domain;
    std::int64_t code = 0;
    /// The localised description.
    std::string description;
    std::optional<std::string> recoverySuggestion;
    std::map<std::string, std::string, std::less<>> userInfo;
    /// The error below this one, if any. Shared and never changed, so a chain has no loops.
    std::shared_ptr<const ErrorInfo> underlying;

    /// At most this many errors of a chain are read.
    static constexpr std::size_t chainLimit = 8;

    /// This error, then its underlying error, then that one's, …, at most `chainLimit` in all.
    /// The pointers live as long as this error.
    std::vector<const ErrorInfo*> chain() const;

    /// Equal when every field is, the underlying errors compared by their contents.
    friend bool operator==(const ErrorInfo& left, const ErrorInfo& right);
};

/// The domain of the errors of URL loading (the network below the updater), with its codes.
inline constexpr std::string_view urlLoadingErrorDomain = "com.ostrand.VarnelZuvuz.url-loading";

/// The codes of URL loading errors that the updates module tells apart.
enum class URLLoadingErrorCode : std::int64_t {
    timedOut = -1001,
    cannotFindHost = -1003,
    cannotConnectToHost = -1004,
    networkConnectionLost = -1005,
    notConnectedToInternet = -1009,
    internationalRoamingOff = -1018,
    callIsActive = -1019,
    dataNotAllowed = -1020,
    appTransportSecurityRequiresSecureConnection = -1022,
    fileDoesNotExist = -1100,
    secureConnectionFailed = -1200,
    serverCertificateHasBadDate = -1201,
    serverCertificateUntrusted = -1202,
    serverCertificateHasUnknownRoot = -1203,
    serverCertificateNotYetValid = -1204,
    clientCertificateRejected = -1205,
    clientCertificateRequired = -1206,
};

/// The domain of the updater's own errors (the update framework), whose codes are `FrameworkCode`
/// (`UpdateOutcome.h`).
inline constexpr std::string_view updaterErrorDomain = "com.ostrand.VarnelZuvuz.updater";

/// The domain of an error of the settings store under an updater's error: its description is the
/// store's reason (the file and the errno), its code 0.
inline constexpr std::string_view settingsErrorDomain = "com.ostrand.VarnelZuvuz.settings";

/// The domain of the updates module's own errors: the bundle identifier and ".updates".
inline constexpr std::string_view updatesErrorDomain = "com.ostrand.VarnelZuvuz.updates";

/// The codes of `updatesErrorDomain`.
enum class UpdatesErrorCode : std::int64_t {
    checkRefused = 1,  ///< the application's check policy refused the check
    shownProblem = 2,  ///< built to show a problem's title and detail
};

/// The error with which the check policy refuses a check: the updates domain, code 1, described
/// as "Can’t check for updates right now." (localised).
ErrorInfo checkRefusedError();

}  // namespace varnel
