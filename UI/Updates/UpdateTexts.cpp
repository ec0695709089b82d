/*
 * Builds the localised texts and small yes/no decisions that the update views show, all from an
 * UpdatesViewModel or from plain values. One address parser supplies the scheme and host for both
 * the feed's domain and the release-note link check, so a link passes only when its host matches
 * the feed's host byte for byte. Problem texts come from title and detailText on the shared
 * UpdateProblem, which a plain cast reaches. statusLine tries, in order, the manual check's
 * explanation, a failed install, the settings-not-saved case and the general message. The three
 * setters change the model first and only then send all three settings to its actions.
 */
#include "UI/Updates/UpdateTexts.h"

#include "Foundation/LocaleSource.h"
#include "Foundation/TextCatalog.h"
#include "Foundation/UpdateProblemTexts.h"
#include "UI/MenuBar/UpdateMenuItems.h"
#include "UI/Values/DateFormatters.h"
#include "UI/Values/UnicodeText.h"
#include "UI/Values/VNFormat.h"

namespace varnel::UpdateTexts {
namespace {

// updateProblem converts by number, so these two enumerators must have the same value in both
// enums; if either enum reorders them, the build stops here instead of showing the wrong text.
static_assert(static_cast<int>(UpdateProblem::noConnection) ==
                      static_cast<int>(UpdatesViewModel::Problem::noConnection) &&
                  static_cast<int>(UpdateProblem::failed) ==
                      static_cast<int>(UpdatesViewModel::Problem::failed),
              "the view model's problems are the update problems, in the same order");

// Only the cases checked above are known to line up; any other case maps to whichever
// UpdateProblem has the same underlying number.
UpdateProblem updateProblem(UpdatesViewModel::Problem problem) { return static_cast<UpdateProblem>(problem); }

// The scheme (before "://") and the host of an absolute address; none without both. Userinfo (up to
// the last "@" of the authority) and a port are cut off; the host stays as written.
struct Address {
    std::string_view scheme;
    std::string_view host;
};

std::optional<Address> parseAddress(std::string_view link) {
    const std::size_t schemeEnd = link.find("://");
    // A position of 0 means the scheme is empty, as in "://host", and that is refused.
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) return std::nullopt;
    const std::string_view scheme = link.substr(0, schemeEnd);
    // Only letters, digits, '+', '-' and '.' may appear in the scheme; any other character refuses
    // the whole address. The cast keeps isalnum defined for bytes above 127.
    for (const char c : scheme)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
            return std::nullopt;
    std::string_view authority = link.substr(schemeEnd + 3);
    // A backslash ends the authority as a slash does, as browsers read it.
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    // A bracketed literal keeps its brackets, and colons inside it are not taken as a port:
    // "[::1]:80" gives "[::1]". An unclosed "[" refuses the address.
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    // A character no host may hold makes the address unusable rather than a different host.
    for (const char c : host)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\\') return std::nullopt;
    if (host.empty()) return std::nullopt;
    return Address{scheme, host};
}

// A fixed ASCII set, so the result does not depend on the C locale as std::isspace would.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Every match of "<[^>]+>" removed: a "<" followed by at least one character that is not ">" and then
// a ">". A "<" with no such close stays, as does "<>".
std::string withoutTags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            const std::size_t close = text.find('>', i + 1);
            // The close must come at least two places after the "<". Example: "<<b>>" skips from
            // index 0 to the ">" at 3 and keeps the last ">", giving ">".
            if (close != std::string_view::npos && close > i + 1) {
                i = close + 1;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

// Reads all three values back from the model, so it must run after the setter has changed it;
// otherwise the controller would get the old value.
void announceSettings(UpdatesViewModel& model) {
    model.actions().changeSettings(model.checksAutomatically(), model.frequency(),
                                   model.downloadsAutomatically());
}

}  // namespace

// The host is returned as written, without lowercasing. A feed with no "://", a bad scheme or no
// host gives none.
std::optional<std::string> updateDomain(const std::optional<std::string>& feed) {
    if (!feed) return std::nullopt;
    const std::optional<Address> address = parseAddress(*feed);
    if (!address) return std::nullopt;
    return std::string(address->host);
}

bool isTrustedUpdateLink(std::string_view link, std::string_view domain) {
    if (domain.empty()) return false;
    const std::optional<Address> address = parseAddress(link);
    return address && address->scheme == "https" && address->host == domain;
}

std::string message(UpdatesViewModel::Problem problem, bool duringUpdate, bool checksAutomatically) {
    const UpdateProblem shared = updateProblem(problem);
    // Positional placeholders let a translation put the detail before the title. Only the
    // automatic variant adds the retry sentence.
    std::string text =
        checksAutomatically
            ? tr("%1$@. %2$@ Varnel will try again later.", "%1$@. %2$@ Varnel will try again later.",
                 "Updates settings: a problem's title and detail, checks run automatically")
            : tr("%1$@. %2$@", "%1$@. %2$@", "Updates settings: a problem's title and detail");
    text = substituted(std::move(text), "%1$@", title(shared, duringUpdate));
    return substituted(std::move(text), "%2$@", detailText(shared));
}

std::string consentText(std::string_view domain) {
    // The domain is put in as given, without quoting or escaping.
    return substituted(
        tr("Varnel Zuvuz will check %@ once a day. It sends the app version and the system language, "
           "nothing else. You can change this in Settings.",
           "Varnel Zuvuz will check %@ once a day. It sends the app version and the system language, "
           "nothing else. You can change this in Settings.",
           "Update consent card: %@ is the update server"),
        "%@", domain);
}

std::string settingsFooter(std::string_view domain) {
    return substituted(
        tr("Connects to %@. Sends the app version and the system language, nothing else. Never with "
           "the screen off, in Low Power Mode, on low battery, or on networks with limited data.",
           "Connects to %@. Sends the app version and the system language, nothing else. Never with "
           "the screen off, in Low Power Mode, on low battery, or on networks with limited data.",
           "Updates settings footer: %@ is the update server"),
        "%@", domain);
}

// The format is compared to exact strings, and an empty optional equals neither, so a missing
// format gives markdown. Example: " <p>Hi</p> " with "html" is trimmed to "<p>Hi</p>" and then
// gives plain "Hi". Tags are removed after trimming, so space between a tag and the text can
// remain at the ends.
ReleaseNotes releaseNotes(std::string_view notes, const std::optional<std::string>& format) {
    const std::string_view text = trimmed(notes);
    if (format == "html") return {ReleaseNotes::Kind::plain, withoutTags(text)};
    if (format == "plain-text") return {ReleaseNotes::Kind::plain, std::string(text)};
    return {ReleaseNotes::Kind::markdown, std::string(text)};
}

std::string noticeTitle(const UpdatesViewModel::Notice& notice) {
    using Kind = UpdatesViewModel::Notice::Kind;
    switch (notice.kind) {
        case Kind::ready:
            if (notice.critical)
                return substituted(tr("Important update: %@", "Important update: %@", "Update card"), "%@",
                                   notice.version);
            return substituted(tr("Varnel Zuvuz %@ is ready", "Varnel Zuvuz %@ is ready", "Update card"),
                               "%@", notice.version);
        case Kind::available:
            // The size is converted to double and shown as a storage figure; without a size, the
            // shorter title without brackets is used.
            if (notice.size) {
                std::string text =
                    tr("A new version is available: %1$@ (%2$@)", "A new version is available: %1$@ (%2$@)",
                       "Update card: version and size");
                text = substituted(std::move(text), "%1$@", notice.version);
                return substituted(
                    std::move(text), "%2$@",
                    VNFormat::text(VNFormat::figureStorage(static_cast<double>(*notice.size))));
            }
            return substituted(
                tr("A new version is available: %@", "A new version is available: %@", "Update card"), "%@",
                notice.version);
        // Falls through to the shared title after the switch, which also serves any value outside
        // the enumerators.
        case Kind::moveToApplications:
            break;
    }
    return tr("Can\u2019t update from here", "Can\u2019t update from here", "Update card");
}

std::optional<FailedInstallTexts> failedInstall(const UpdatesViewModel& model) {
    // lastProblem is optional: none compares unequal to failed and gives none here. A failure
    // outside an update, or any notice being shown, also gives none, so the notice card keeps
    // priority.
    if (model.notice() || model.lastProblem() != UpdatesViewModel::Problem::failed ||
        !model.lastProblemDuringUpdate())
        return std::nullopt;
    // The cause as the system said it, else the general words; then what the user has now and what
    // to do next.
    std::string cause = model.lastProblemCause();
    // An empty cause uses the general detail. A cause without a final period gets one, so "Disk
    // full" becomes "Disk full." before the space and the running-version sentence.
    if (cause.empty())
        cause = detailText(UpdateProblem::failed);
    else if (!cause.ends_with('.'))
        cause += '.';
    // An empty current version picks the wording that names no version.
    const std::string running =
        model.currentVersion().empty()
            ? tr("The version you had is still running; \u201CCheck for Updates\u2026\u201D tries again.",
                 "The version you had is still running; \u201CCheck for Updates\u2026\u201D tries again.",
                 "Update card: after an install that failed")
            : substituted(
                  tr("Varnel Zuvuz %@ is still running; \u201CCheck for Updates\u2026\u201D tries again.",
                     "Varnel Zuvuz %@ is still running; \u201CCheck for Updates\u2026\u201D tries again.",
                     "Update card: after an install that failed; %@ is the running version"),
                  "%@", model.currentVersion());
    return FailedInstallTexts{title(UpdateProblem::failed, true), cause + " " + running};
}

bool offersLater(const UpdatesViewModel::Notice& notice) {
    return notice.kind == UpdatesViewModel::Notice::Kind::ready && !notice.critical;
}

bool offersNotes(const UpdatesViewModel::Notice& notice) {
    // notes is an optional string: none or "" offers nothing, while notes of only white space
    // still offer the button.
    return notice.kind == UpdatesViewModel::Notice::Kind::ready && notice.notes && !notice.notes->empty();
}

std::string versionLine(std::string_view version) {
    return substituted(tr("Version %@", "Version %@", "Updates settings"), "%@", version);
}

std::string lastCheckLine(const std::optional<Date>& lastCheck, std::string_view locale) {
    if (!lastCheck) return tr("Not checked yet", "Not checked yet", "Updates settings");
    // An empty locale is resolved to the current locale's name at each call, not once.
    const std::string localeName = locale.empty() ? LocaleSource::current().name() : std::string(locale);
    // The abbreviated date with the short time, as the locale joins them.
    const std::string when = DateFormatters::format(*lastCheck, "yMMMdjmm", {}, localeName);
    return substituted(
        tr("Last checked: %@", "Last checked: %@", "Updates settings: the date of the last check"), "%@",
        when);
}

std::optional<std::string> statusLine(const UpdatesViewModel& model) {
    // The manual check's explanation comes before everything else, even a failed install.
    if (std::optional<std::string> reason = explanation(model.manualCheck())) return reason;
    // A failed install says there what its card says.
    if (const std::optional<FailedInstallTexts> failed = failedInstall(model))
        return failed->title + ". " + failed->detail;
    // A failure that failedInstall refused, such as one outside an update, reaches the general
    // message below.
    if (const std::optional<UpdatesViewModel::Problem> problem = model.lastProblem()) {
        // Says why the settings cannot be saved and what to do, in place of the general words.
        if (*problem == UpdatesViewModel::Problem::settingsNotSaved)
            return title(UpdateProblem::settingsNotSaved, model.lastProblemDuringUpdate()) + ". " +
                   settingsNotSavedDetail(model.lastProblemCause());
        return message(*problem, model.lastProblemDuringUpdate(), model.checksAutomatically());
    }
    return std::nullopt;
}

// All three setters follow the same order of model change, then announcement; the controller is
// told about each change separately.
void setChecksAutomatically(UpdatesViewModel& model, bool value) {
    model.setChecksAutomatically(value);
    announceSettings(model);
}

void setFrequency(UpdatesViewModel& model, UpdatesViewModel::Frequency value) {
    model.setFrequency(value);
    announceSettings(model);
}

void setDownloadsAutomatically(UpdatesViewModel& model, bool value) {
    model.setDownloadsAutomatically(value);
    announceSettings(model);
}

}  // namespace varnel::UpdateTexts
