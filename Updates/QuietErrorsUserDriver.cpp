/*
 * Wraps the application's user driver so that the updater's messages reach the user in the
 * application's words. A general updater error is rebuilt from the texts explain gives. The
 * updater's no-update error keeps its identity but gets a recovery suggestion that names the
 * versions. Each path ends in exactly one base call, which receives the acknowledgement unchanged.
 */
#include "Updates/QuietErrorsUserDriver.h"

#include <charconv>

#include "Foundation/TextCatalog.h"
#include "Updates/UpdateOutcome.h"

namespace varnel {

namespace {

// The updater's no-update reasons.
enum class NoUpdateReason : int { undetermined = 0, onLatestVersion = 1, onNewerThanLatestVersion = 2 };

// The reason is stored as decimal text; a missing key, trailing characters such as "1x", or a
// value too large for int all give undetermined. A parsed number outside 0 to 2 is cast as it is
// and later reaches the base unchanged.
NoUpdateReason reasonOf(const ErrorInfo& error) {
    const auto found = error.userInfo.find(noUpdateReasonKey);
    if (found == error.userInfo.end()) return NoUpdateReason::undetermined;
    int value = 0;
    const std::string& text = found->second;
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (fault != std::errc() || end != text.data() + text.size()) return NoUpdateReason::undetermined;
    return static_cast<NoUpdateReason>(value);
}

std::optional<std::string> userInfoText(const ErrorInfo& error, std::string_view key) {
    const auto found = error.userInfo.find(key);
    if (found == error.userInfo.end()) return std::nullopt;
    return found->second;
}

}  // namespace

void QuietErrorsUserDriver::showUpdaterError(const ErrorInfo& error, std::function<void()> acknowledgement) {
    // An unset explain and an explain that answers none both lead to the fallback texts.
    std::optional<UpdateErrorText> texts = explain ? explain(error) : std::nullopt;
    if (!texts)
        texts = UpdateErrorText{tr("Couldn’t check for updates", "Couldn’t check for updates"),
                                tr("An unexpected error occurred.", "An unexpected error occurred."), false};
    // Domain, code, user info and underlying error of the incoming error are all replaced; only
    // the texts carry over.
    const ErrorInfo shown{.domain = std::string(updatesErrorDomain),
                          .code = static_cast<std::int64_t>(UpdatesErrorCode::shownProblem),
                          .description = texts->title,
                          .recoverySuggestion = texts->detail,
                          .userInfo = {},
                          .underlying = nullptr};
    // Without an update under way, a failed check is shown in the no-update window, like a check
    // result.
    if (texts->duringUpdate)
        base_.showUpdaterError(shown, std::move(acknowledgement));
    else
        base_.showUpdateNotFound(shown, std::move(acknowledgement));
}

void QuietErrorsUserDriver::showUpdateNotFound(const ErrorInfo& error,
                                               std::function<void()> acknowledgement) {
    // Only the updater's own no-update code is rewritten; any other domain or code passes through
    // untouched.
    if (error.domain != updaterErrorDomain ||
        error.code != static_cast<std::int64_t>(UpdateOutcome::FrameworkCode::noUpdate))
        return base_.showUpdateNotFound(error, std::move(acknowledgement));
    const NoUpdateReason reason = reasonOf(error);
    const std::optional<std::string> latestVersion = userInfoText(error, latestVersionKey);
    const std::optional<std::string> latestBuild = userInfoText(error, latestBuildKey);

    const std::string name = appBundle_.displayName();
    const std::string version = appBundle_.displayVersion();
    // An unset build reads as empty, which would show as "()" in the parentheses below.
    const std::string build = appBundle_.build.value_or("");
    const std::string isLatest = tr(" is the latest version available.", " is the latest version available.");
    std::string message;
    if (reason == NoUpdateReason::undetermined || reason == NoUpdateReason::onLatestVersion) {
        message = name + " " + version + isLatest;
    } else if (reason == NoUpdateReason::onNewerThanLatestVersion && latestVersion && latestBuild) {
        std::string latest = *latestVersion;
        std::string current = version;
        // Builds are added only when the versions read alike: latest "2.1" with build "340"
        // against running "2.1" with build "341" gives "App 2.1 (340) is the latest version
        // available." and "(You’re currently running version 2.1 (341).)".
        if (latest == current) {
            latest += " (" + *latestBuild + ")";
            current += " (" + build + ")";
        }
        message = name + " " + latest + isLatest + "\n" +
                  tr("(You’re currently running version ", "(You’re currently running version ") + current +
                  ".)";
    } else {
        return base_.showUpdateNotFound(error, std::move(acknowledgement));
    }
    // The copy keeps the domain, code, description and user info of the updater's error; only the
    // recovery suggestion changes.
    ErrorInfo shown = error;
    shown.recoverySuggestion = std::move(message);
    base_.showUpdateNotFound(shown, std::move(acknowledgement));
}

}  // namespace varnel
