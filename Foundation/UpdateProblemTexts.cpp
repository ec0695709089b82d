/*
 * Maps update problems to localized alert texts through tr. title picks a heading from the
 * problem's group and from whether an update was already in progress. detailText gives a
 * one-sentence explanation for each problem. settingsNotSavedDetail builds a longer text around a
 * given cause, and its wording depends on whether the cause is a lock held by another process or
 * something else. In each switch, `failed` breaks out to the generic text after it, and that text
 * also serves any value the switch does not name.
 */
#include "Foundation/UpdateProblemTexts.h"

#include "Foundation/Defaults.h"
#include "Foundation/TextCatalog.h"

namespace varnel {

std::string title(UpdateProblem problem, bool duringUpdate) {
    switch (problem) {
        case UpdateProblem::noConnection:
        case UpdateProblem::serverNotResponding:
        case UpdateProblem::insecureConnection:
        case UpdateProblem::notPublished:
            // Failures to reach the server or to find update information there share one title.
            return duringUpdate ? tr("Couldn’t download the update", "Couldn’t download the update")
                                : tr("Couldn’t check for updates", "Couldn’t check for updates");
        case UpdateProblem::invalidSignature:
        case UpdateProblem::invalidFeed:
        case UpdateProblem::outdatedFeed:
        case UpdateProblem::settingsNotSaved:
            // These are cases where information arrived but was refused, so the title says that
            // nothing will be installed rather than that nothing could be downloaded.
            return duringUpdate ? tr("The update won’t be installed", "The update won’t be installed")
                                : tr("No update will be installed", "No update will be installed");
        case UpdateProblem::failed:
            // The break leads to the generic text after the switch.
            break;
    }
    // When no update is in progress, an unexpected failure gets the same title as a connection
    // problem.
    return duringUpdate ? tr("Couldn’t install the update", "Couldn’t install the update")
                        : tr("Couldn’t check for updates", "Couldn’t check for updates");
}

std::string detailText(UpdateProblem problem) {
    switch (problem) {
        case UpdateProblem::noConnection:
            return tr("There’s no internet connection.", "There’s no internet connection.");
        case UpdateProblem::serverNotResponding:
            return tr("The update server isn’t responding.", "The update server isn’t responding.");
        case UpdateProblem::insecureConnection:
            return tr("Couldn’t establish a secure connection to the server.",
                      "Couldn’t establish a secure connection to the server.");
        case UpdateProblem::notPublished:
            return tr("The server doesn’t offer any update information.",
                      "The server doesn’t offer any update information.");
        case UpdateProblem::invalidSignature:
            return tr("The information received doesn’t have a valid signature.",
                      "The information received doesn’t have a valid signature.");
        case UpdateProblem::invalidFeed:
            return tr("The information received can’t be read.", "The information received can’t be read.");
        case UpdateProblem::outdatedFeed:
            return tr("The information received is out of date.", "The information received is out of date.");
        case UpdateProblem::settingsNotSaved:
            return tr(
                "Varnel can\u2019t save its settings, so it doesn\u2019t take update information it "
                "couldn\u2019t remember after a restart.",
                "Varnel can\u2019t save its settings, so it doesn\u2019t take update information it "
                "couldn\u2019t remember after a restart.");
        case UpdateProblem::failed:
            break;
    }
    // This text also serves any problem value that the switch does not list.
    return tr("An unexpected error occurred.", "An unexpected error occurred.");
}

std::string settingsNotSavedDetail(std::string_view cause) {
    // Without a cause, the shorter text without parentheses is used.
    if (cause.empty()) return detailText(UpdateProblem::settingsNotSaved);
    // Another process keeping the lock is mended by that process going on or ending, not by the
    // folder.
    std::string text =
        cause.starts_with(defaultsLockHeldCause)
            ? tr("Varnel can\u2019t save its settings (%@), so it doesn\u2019t take update information it "
                 "couldn\u2019t remember after a restart. End the process that holds the settings lock, or "
                 "let it resume if it is stopped; the next check then goes ahead.",
                 "Varnel can\u2019t save its settings (%@), so it doesn\u2019t take update information it "
                 "couldn\u2019t remember after a restart. End the process that holds the settings lock, or "
                 "let it resume if it is stopped; the next check then goes ahead.",
                 "Updates: %@ is why the settings can't be saved: another process holds the settings "
                 "file's lock, named with the lock file")
            : tr("Varnel can\u2019t save its settings (%@), so it doesn\u2019t take update information it "
                 "couldn\u2019t remember after a restart. Make sure the settings folder can be written; "
                 "the next check then goes ahead.",
                 "Varnel can\u2019t save its settings (%@), so it doesn\u2019t take update information it "
                 "couldn\u2019t remember after a restart. Make sure the settings folder can be written; "
                 "the next check then goes ahead.",
                 "Updates: %@ is why the settings can't be saved, the file and the system's error");
    // Only the first "%@" is replaced. A translation without the placeholder is returned without
    // the cause. The inserted cause is not searched again, so a "%@" inside it stays as written.
    const std::size_t at = text.find("%@");
    if (at != std::string::npos) text.replace(at, 2, cause);
    return text;
}

}  // namespace varnel
