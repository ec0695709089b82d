#pragma once

#include <memory>
#include <string>

#include "Updates/ErrorInfo.h"
#include "Updates/UpdateOutcome.h"

namespace varnel {

using UpdaterErrorCode = UpdateOutcome::FrameworkCode;

/// An error of the updater's own domain with `code`, `description` and the error below it.
ErrorInfo updaterError(UpdaterErrorCode code, std::string description,
                       std::shared_ptr<const ErrorInfo> underlying = nullptr);

/// An error of the URL loading domain with `code` and `description`.
ErrorInfo urlLoadingError(URLLoadingErrorCode code, std::string description);

}  // namespace varnel
