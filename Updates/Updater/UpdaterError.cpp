/*
 * Builds ErrorInfo values for the updater's own domain and for the URL loading domain, storing
 * each enum code as a 64-bit integer beside its description.
 */
#include "Updates/Updater/UpdaterError.h"

#include <utility>

namespace varnel {

ErrorInfo updaterError(UpdaterErrorCode code, std::string description,
                       std::shared_ptr<const ErrorInfo> underlying) {
    ErrorInfo error;
    error.domain = std::string(updaterErrorDomain);
    error.code = static_cast<std::int64_t>(code);
    error.description = std::move(description);
    // Only updater errors carry an underlying error; urlLoadingError never sets one.
    error.underlying = std::move(underlying);
    return error;
}

ErrorInfo urlLoadingError(URLLoadingErrorCode code, std::string description) {
    ErrorInfo error;
    error.domain = std::string(urlLoadingErrorDomain);
    error.code = static_cast<std::int64_t>(code);
    error.description = std::move(description);
    return error;
}

}  // namespace varnel
