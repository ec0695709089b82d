#pragma once

#include <optional>
#include <string>
#include <string_view>
#include "Foundation/Clock.h"
#include "UI/ViewModels/UpdatesViewModel.h"

/// The texts and small decisions of the update views: the cards in the dropdown, the updates section
/// of the General settings page. Pure functions of the updates model; the widgets only draw them.
namespace varnel::UpdateTexts {

/// The host of the update feed's address ("https://updates.example.org/feed.xml" gives
/// "updates.example.org"), the server every update request goes to; none for a build without a
/// feed, or an address without a host. Userinfo and a port are not part of the host.
std::optional<std::string> updateDomain(const std::optional<std::string>& feed);

/// Whether a link in release notes may open: its scheme is exactly "https" and its host, as written
/// (percent-encoded, not case-folded), is exactly `domain`. A link with userinfo is judged by the host
/// after the "@", so "https://<domain>@elsewhere/" is refused. An empty domain trusts nothing.
bool isTrustedUpdateLink(std::string_view link, std::string_view domain);

/// The problem's title for `duringUpdate`, ". ", its detail, and " Varnel will try again later." when
/// checks run automatically; one localised text.
std::string message(UpdatesViewModel::Problem problem, bool duringUpdate, bool checksAutomatically);

/// "Varnel Zuvuz will check <domain> once a day. …": the consent card's explanation.
std::string consentText(std::string_view domain);

/// The updates section's footer: "Connects to <domain>. Sends the app version …".
std::string settingsFooter(std::string_view domain);

/// How release notes are shown.
struct ReleaseNotes {
    enum class Kind : std::uint8_t { plain, markdown };
    Kind kind = Kind::plain;
    /// Trimmed; for html, with every tag removed.
    std::string text;
    friend bool operator==(const ReleaseNotes&, const ReleaseNotes&) = default;
};
/// The notes trimmed of white space and line breaks at both ends. Format "html" (exactly, case
/// matters): every "<…>" removed, plain text. "plain-text": plain text. Anything else or none:
/// inline Markdown (the widget falls back to plain text when that fails).
ReleaseNotes releaseNotes(std::string_view notes, const std::optional<std::string>& format);

/// The notice card's title: "Important update: <v>" or "Varnel Zuvuz <v> is ready" (ready), "A new
/// version is available: <v>" with " (<size>)" when a size is known (available), "Can’t update from
/// here" (moveToApplications).
std::string noticeTitle(const UpdatesViewModel::Notice& notice);
/// The failed install the dropdown tells of while it has no notice: the last problem, when it
/// is a failure while an update was being installed ("Couldn’t install the update"), as its title
/// and detail (the cause the system gave, or the general words without one, then the version that
/// still runs and the way to try again); none otherwise.
struct FailedInstallTexts {
    std::string title;
    std::string detail;
    friend bool operator==(const FailedInstallTexts&, const FailedInstallTexts&) = default;
};
std::optional<FailedInstallTexts> failedInstall(const UpdatesViewModel& model);
/// A ready notice offers "Later" only when it is not critical.
bool offersLater(const UpdatesViewModel::Notice& notice);
/// A ready notice offers "What’s New" when it has notes that are not empty (white space counts).
bool offersNotes(const UpdatesViewModel::Notice& notice);

/// "Version <v>".
std::string versionLine(std::string_view version);
/// "Not checked yet", or "Last checked: " with the date in the locale's abbreviated date and short
/// time (in `locale`, the current one when empty, and the machine's zone).
std::string lastCheckLine(const std::optional<Date>& lastCheck, std::string_view locale = {});
/// The section's one line: the manual check's explanation first, else the last problem's message,
/// else none.
std::optional<std::string> statusLine(const UpdatesViewModel& model);

/// The settings bindings: each sets its property on the model and then hands the controller all three
/// settings through `changeSettings`, in the order checks, frequency, downloads.
void setChecksAutomatically(UpdatesViewModel& model, bool value);
void setFrequency(UpdatesViewModel& model, UpdatesViewModel::Frequency value);
void setDownloadsAutomatically(UpdatesViewModel& model, bool value);

}  // namespace varnel::UpdateTexts
