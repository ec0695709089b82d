#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Foundation/UpdateProblemTexts.h"
#include "Updates/ErrorInfo.h"

namespace varnel {

/// The case name, for diagnostics.
std::string_view toString(UpdateProblem problem) noexcept;

/// How a check or update cycle ended.
struct UpdateOutcome {
    enum class Kind : std::uint8_t {
        problem,       ///< failed with `problem`
        completed,     ///< finished without a problem (also: no update, installation cancelled or put off)
        notAttempted,  ///< the application's own check policy refused the check
    };

    Kind kind = Kind::completed;
    /// The problem of a `problem` outcome; none for the others.
    std::optional<UpdateProblem> problem;

    static constexpr UpdateOutcome of(UpdateProblem failure) noexcept { return {Kind::problem, failure}; }
    static constexpr UpdateOutcome completed() noexcept { return {Kind::completed, std::nullopt}; }
    static constexpr UpdateOutcome notAttempted() noexcept { return {Kind::notAttempted, std::nullopt}; }

    /// The updater's error codes (domain `updaterErrorDomain`) that the outcome tells apart; the
    /// raw value is the code. A code not listed has no case.
    enum class FrameworkCode : std::int64_t {
        insecureFeed = 1,           ///< a feed address that is not secure
        unreadableFeed = 2,         ///< a feed that cannot be parsed
        noUpdate = 3,               ///< no newer update in the feed
        feedFailed = 4,             ///< a feed that cannot be loaded
        downloadFailed = 5,         ///< a failed download of the update
        extractionFailed = 6,       ///< a downloaded archive that cannot be unpacked
        badSignature = 7,           ///< an update whose signature does not verify
        validationFailed = 8,       ///< an update that fails validation
        installationCancelled = 9,  ///< an installation the user cancelled
        installationLater = 10,     ///< an installation the user chose to authorise later
        invalidUpdate = 11,         ///< a download that is not a valid update
        outdatedFeed = 12,          ///< a signed feed older than one taken before, or too old
    };

    /// The case whose raw value is `code`, or none.
    static std::optional<FrameworkCode> frameworkCode(std::int64_t code) noexcept;

    friend constexpr bool operator==(const UpdateOutcome&, const UpdateOutcome&) = default;
};

/// What `error` means to the user (none: the cycle completed). The error's chain (at most 8
/// errors) decides, in this order: the updates module's own domain on top → not attempted; the
/// updater's no-update, cancelled or later code on top → completed; any signature or validation
/// failure → invalid signature; an outdated feed → outdated feed (settings not saved where a
/// settings error lies under it); an insecure feed → insecure
/// connection; the first URL loading
/// error, by its code; the first description ending in "(NNN)" with NNN from 400 to 599 → not
/// published (4xx) or server not responding (5xx); an unreadable feed → invalid feed; a failed
/// feed or download → server not responding; anything else → failed.
UpdateOutcome updateProblem(const ErrorInfo* error);

}  // namespace varnel
