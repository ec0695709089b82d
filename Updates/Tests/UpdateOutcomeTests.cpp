/*
 * Checks how a chain of linked errors is turned into an update outcome, and the text shown for
 * each problem. Small builders make errors in the updater, URL-loading and an unrelated domain.
 * `chained` links a list of them so the first is on top and each points to the next through
 * `underlying`. The table test feeds each chain to `updateProblem` and compares the result with
 * the expected outcome. Later tests pin the eight-error limit, the titles and details per problem,
 * and which updater codes are recognised.
 */
#include "Updates/UpdateOutcome.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace varnel {
namespace update_outcome_tests {

using Code = UpdateOutcome::FrameworkCode;

// Builds an updater-domain error with the given framework code. Only the description varies
// between cases, which matters for the tests that read a trailing "(status)" from it.
ErrorInfo framework(Code code, std::string description = "The updater failed.") {
    return {
        std::string(updaterErrorDomain), static_cast<std::int64_t>(code), std::move(description), {}, {}, {}};
}

// A URL-loading error whose code alone decides the connection problem; its description carries no
// status.
ErrorInfo urlLoading(URLLoadingErrorCode code) {
    return {std::string(urlLoadingErrorDomain),
            static_cast<std::int64_t>(code),
            "The network failed.",
            {},
            {},
            {}};
}

// An error from a domain that is neither the updater nor URL loading, so any outcome it leads to
// comes from other links of the chain or from a status in its description.
ErrorInfo other(std::string description = "An error of another kind.") {
    return {"org.example.other", 42, std::move(description), {}, {}, {}};
}

// The chain of `errors`, the first on top.
ErrorInfo chained(std::vector<ErrorInfo> errors) {
    // Links are built from the last to the first, so each new link can point to the one already
    // built below it. `errors` must not be empty: with no element, `below` stays null and the
    // dereference at the end has nothing to read.
    std::shared_ptr<const ErrorInfo> below;
    for (auto error = errors.rbegin(); error != errors.rend(); ++error) {
        // Each link is a copy of the input with only `underlying` replaced, so the elements of
        // `errors` themselves stay unlinked.
        ErrorInfo link = *error;
        link.underlying = below;
        below = std::make_shared<const ErrorInfo>(std::move(link));
    }
    // The top link is returned by value; the links below it stay shared through the pointers.
    return *below;
}

TEST(UpdateOutcome, FromErrorChains) {
    struct Case {
        const char* name;
        std::vector<ErrorInfo> chain;
        UpdateOutcome expected;
    };
    // Short alias so each expected failure in the table reads as `problem(...)`.
    const auto problem = UpdateOutcome::of;
    // Rules the table pins down. noUpdate, installationCancelled and installationLater count as
    // completed only on top; noUpdate below another error is a failure. A signature, validation or
    // invalid-update error anywhere wins over download and URL errors. An outdated feed over a
    // settings-domain error becomes settingsNotSaved. The first URL error in the chain decides and
    // beats a status. A status is a trailing "(NNN)" from 400 to 599, read at any depth: 404 and
    // 410 give notPublished, and any other text falls to serverNotResponding for a failed feed.
    const Case cases[] = {
        {"the check policy refused", {checkRefusedError()}, UpdateOutcome::notAttempted()},
        {"no update on top", {framework(Code::noUpdate)}, UpdateOutcome::completed()},
        {"installation cancelled", {framework(Code::installationCancelled)}, UpdateOutcome::completed()},
        {"installation later", {framework(Code::installationLater), other()}, UpdateOutcome::completed()},
        {"no update below another error",
         {other(), framework(Code::noUpdate)},
         problem(UpdateProblem::failed)},
        {"signature below a download failure, with a URL error",
         {framework(Code::downloadFailed), framework(Code::badSignature),
          urlLoading(URLLoadingErrorCode::notConnectedToInternet)},
         problem(UpdateProblem::invalidSignature)},
        {"validation failed", {framework(Code::validationFailed)}, problem(UpdateProblem::invalidSignature)},
        {"invalid update",
         {other(), framework(Code::invalidUpdate)},
         problem(UpdateProblem::invalidSignature)},
        {"an outdated feed over a URL error",
         {framework(Code::outdatedFeed), urlLoading(URLLoadingErrorCode::timedOut)},
         problem(UpdateProblem::outdatedFeed)},
        {"a feed refused because the settings cannot be saved",
         {framework(Code::outdatedFeed),
          {std::string(settingsErrorDomain), 0, "writing /x/defaults.json.tmp: EROFS", {}, {}, {}}},
         problem(UpdateProblem::settingsNotSaved)},
        {"insecure feed over a URL error",
         {framework(Code::insecureFeed), urlLoading(URLLoadingErrorCode::timedOut)},
         problem(UpdateProblem::insecureConnection)},
        {"download over not connected",
         {framework(Code::downloadFailed), urlLoading(URLLoadingErrorCode::notConnectedToInternet)},
         problem(UpdateProblem::noConnection)},
        {"download over timed out",
         {framework(Code::downloadFailed), urlLoading(URLLoadingErrorCode::timedOut)},
         problem(UpdateProblem::serverNotResponding)},
        {"the first URL error decides",
         {framework(Code::feedFailed), urlLoading(URLLoadingErrorCode::fileDoesNotExist),
          urlLoading(URLLoadingErrorCode::networkConnectionLost)},
         problem(UpdateProblem::notPublished)},
        {"a URL error before a status",
         {framework(Code::feedFailed, "Not found (404)"),
          urlLoading(URLLoadingErrorCode::secureConnectionFailed)},
         problem(UpdateProblem::insecureConnection)},
        {"feed failed with (404)",
         {framework(Code::feedFailed, "The feed could not be loaded (404)")},
         problem(UpdateProblem::notPublished)},
        {"feed failed with (503)",
         {framework(Code::feedFailed, "The feed could not be loaded (503)")},
         problem(UpdateProblem::serverNotResponding)},
        {"feed failed with (4040)",
         {framework(Code::feedFailed, "The feed could not be loaded (4040)")},
         problem(UpdateProblem::serverNotResponding)},
        {"feed failed with (abc)",
         {framework(Code::feedFailed, "The feed could not be loaded (abc)")},
         problem(UpdateProblem::serverNotResponding)},
        {"a status of 399 or 600 is no status",
         {framework(Code::unreadableFeed, "x (399)"), other("y (600)")},
         problem(UpdateProblem::invalidFeed)},
        {"a status not at the end", {other("Failed (404) here")}, problem(UpdateProblem::failed)},
        {"a status below an unrelated error",
         {other(), other("Gone (410)")},
         problem(UpdateProblem::notPublished)},
        {"unparsable feed", {framework(Code::unreadableFeed)}, problem(UpdateProblem::invalidFeed)},
        {"unpacking failure alone", {framework(Code::extractionFailed)}, problem(UpdateProblem::failed)},
        {"unrelated error", {other()}, problem(UpdateProblem::failed)},
        {"a code the updater does not name",
         {ErrorInfo{std::string(updaterErrorDomain), 99, "?", {}, {}, {}}},
         problem(UpdateProblem::failed)},
        {"insecure URL loading codes",
         {framework(Code::downloadFailed), urlLoading(URLLoadingErrorCode::clientCertificateRequired)},
         problem(UpdateProblem::insecureConnection)},
        {"transport security",
         {urlLoading(URLLoadingErrorCode::appTransportSecurityRequiresSecureConnection)},
         problem(UpdateProblem::insecureConnection)},
        {"data not allowed",
         {urlLoading(URLLoadingErrorCode::dataNotAllowed)},
         problem(UpdateProblem::noConnection)},
        {"roaming off",
         {urlLoading(URLLoadingErrorCode::internationalRoamingOff)},
         problem(UpdateProblem::noConnection)},
        {"call active",
         {urlLoading(URLLoadingErrorCode::callIsActive)},
         problem(UpdateProblem::noConnection)},
        {"cannot find host",
         {urlLoading(URLLoadingErrorCode::cannotFindHost)},
         problem(UpdateProblem::serverNotResponding)},
        {"just past the insecure codes",
         {ErrorInfo{std::string(urlLoadingErrorDomain), -1207, "?", {}, {}, {}}},
         problem(UpdateProblem::serverNotResponding)},
    };
    // A null error means nothing went wrong, so it reads as completed rather than as a failure.
    EXPECT_EQ(updateProblem(nullptr), UpdateOutcome::completed());
    for (const Case& c : cases) {
        // Each case is rebuilt into a linked chain here because `updateProblem` follows
        // `underlying`, not the vector.
        const ErrorInfo error = chained(c.chain);
        EXPECT_EQ(updateProblem(&error), c.expected) << c.name;
    }
}

TEST(UpdateOutcome, OnlyTheFirstEightErrorsOfAChainCount) {
    // Seven unrelated errors fill places one to seven, putting unreadableFeed eighth and
    // badSignature ninth.
    std::vector<ErrorInfo> chain(7, other());
    chain.push_back(framework(Code::unreadableFeed));
    chain.push_back(framework(Code::badSignature));  // the ninth
    const ErrorInfo error = chained(chain);
    // `chain()` stops at eight links even though nine are linked.
    EXPECT_EQ(error.chain().size(), 8u);
    // Were the ninth link read, the signature error would win as in the table above; invalidFeed
    // shows it is cut off.
    EXPECT_EQ(updateProblem(&error), UpdateOutcome::of(UpdateProblem::invalidFeed));
}

TEST(UpdateOutcome, TitlesAndDetails) {
    struct Case {
        UpdateProblem problem;
        const char* during;
        const char* otherwise;
        const char* detail;
    };
    const Case cases[] = {
        {UpdateProblem::noConnection, "Couldn’t download the update", "Couldn’t check for updates",
         "There’s no internet connection."},
        {UpdateProblem::serverNotResponding, "Couldn’t download the update", "Couldn’t check for updates",
         "The update server isn’t responding."},
        {UpdateProblem::insecureConnection, "Couldn’t download the update", "Couldn’t check for updates",
         "Couldn’t establish a secure connection to the server."},
        {UpdateProblem::notPublished, "Couldn’t download the update", "Couldn’t check for updates",
         "The server doesn’t offer any update information."},
        {UpdateProblem::invalidSignature, "The update won’t be installed", "No update will be installed",
         "The information received doesn’t have a valid signature."},
        {UpdateProblem::invalidFeed, "The update won’t be installed", "No update will be installed",
         "The information received can’t be read."},
        {UpdateProblem::outdatedFeed, "The update won’t be installed", "No update will be installed",
         "The information received is out of date."},
        {UpdateProblem::settingsNotSaved, "The update won’t be installed", "No update will be installed",
         "Varnel can’t save its settings, so it doesn’t take update information it couldn’t remember "
         "after a restart."},
        {UpdateProblem::failed, "Couldn’t install the update", "Couldn’t check for updates",
         "An unexpected error occurred."},
    };
    // Ties the table to `allUpdateProblems`, so adding a problem without a row here stops the test
    // before the loop.
    ASSERT_EQ(std::size(cases), allUpdateProblems.size());
    for (const Case& c : cases) {
        // The `true` title is the one for a problem met during an update. Connection problems
        // share one pair of titles and feed problems another, while `failed` differs from the
        // connection pair only in its first title.
        EXPECT_EQ(title(c.problem, true), c.during) << toString(c.problem);
        EXPECT_EQ(title(c.problem, false), c.otherwise) << toString(c.problem);
        EXPECT_EQ(detailText(c.problem), c.detail) << toString(c.problem);
    }
    // The refusal error used when the check policy says no has a fixed domain, code and text; the
    // table above maps it to notAttempted.
    const ErrorInfo refused = checkRefusedError();
    EXPECT_EQ(refused.domain, "com.ostrand.VarnelZuvuz.updates");
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.description, "Can’t check for updates right now.");
    EXPECT_EQ(updaterErrorDomain, "com.ostrand.VarnelZuvuz.updater");
}

TEST(UpdateOutcome, FrameworkCodesAreTheTwelveCases) {
    // Scanning from -2 to 14 crosses both ends of the known range 1 to 12, so zero, negatives and
    // 13 to 14 must give no code.
    for (std::int64_t code = -2; code < 15; ++code) {
        const std::optional<Code> known = UpdateOutcome::frameworkCode(code);
        EXPECT_EQ(known.has_value(), code >= 1 && code <= 12) << code;
        if (known) {
            // A known code converts back to the same number, so the enum values equal the raw
            // updater codes.
            EXPECT_EQ(static_cast<std::int64_t>(*known), code);
        }
    }
}

}  // namespace update_outcome_tests
}  // namespace varnel
