/*
 * Maps an updater's error chain to the problem shown to the user. updateProblem first reads the
 * top error for a refused check or a quietly completed cycle. It then gathers the updater-domain
 * codes of every link and tests them in a fixed priority. After that come URL loading codes and an
 * HTTP status read from a description, with a generic failure last. toString and frameworkCode
 * convert between the enums and their raw forms.
 */
#include "Updates/UpdateOutcome.h"

#include <algorithm>
#include <vector>

namespace varnel {
namespace {

using FrameworkCode = UpdateOutcome::FrameworkCode;

bool isFramework(const ErrorInfo& error) { return error.domain == updaterErrorDomain; }

// The problem of a URL loading error's code.
UpdateProblem urlLoadingProblem(std::int64_t code) {
    using Code = URLLoadingErrorCode;
    const auto is = [code](Code known) { return code == static_cast<std::int64_t>(known); };
    // Every code in the closed range between the two named codes, plus the transport-security
    // code, counts as insecure. Any unlisted code falls through to serverNotResponding.
    if ((code <= static_cast<std::int64_t>(Code::secureConnectionFailed) &&
         code >= static_cast<std::int64_t>(Code::clientCertificateRequired)) ||
        is(Code::appTransportSecurityRequiresSecureConnection))
        return UpdateProblem::insecureConnection;
    if (is(Code::dataNotAllowed) || is(Code::callIsActive) || is(Code::internationalRoamingOff) ||
        is(Code::notConnectedToInternet) || is(Code::networkConnectionLost))
        return UpdateProblem::noConnection;
    if (is(Code::fileDoesNotExist)) return UpdateProblem::notPublished;
    return UpdateProblem::serverNotResponding;
}

// The HTTP status a description ends with, as "… (404)": three digits between the last "(" and a
// closing ")" at the very end, from 400 to 599.
std::optional<int> trailingStatus(std::string_view description) {
    if (!description.ends_with(')')) return std::nullopt;
    const std::size_t open = description.rfind('(');
    // A difference of 5 leaves exactly three characters between the brackets. For "Not found
    // (404)" the size is 15 and "(" sits at 10, so the digits 404 are read; "(4040)" is rejected.
    if (open == std::string_view::npos || description.size() - open != 5) return std::nullopt;
    int status = 0;
    for (std::size_t index = open + 1; index < open + 4; ++index) {
        const char digit = description[index];
        if (digit < '0' || digit > '9') return std::nullopt;
        status = status * 10 + (digit - '0');
    }
    // Statuses outside 400 to 599, such as 200 or 302, give none.
    if (status < 400 || status > 599) return std::nullopt;
    return status;
}

}  // namespace

std::string_view toString(UpdateProblem problem) noexcept {
    constexpr std::array<std::string_view, allUpdateProblems.size()> names{
        "noConnection", "serverNotResponding", "insecureConnection", "notPublished", "invalidSignature",
        "invalidFeed",  "outdatedFeed",        "settingsNotSaved",   "failed"};
    // The index is the enum's value, so the names must follow UpdateProblem's declaration order.
    return names[static_cast<std::size_t>(problem)];
}

std::optional<UpdateOutcome::FrameworkCode> UpdateOutcome::frameworkCode(std::int64_t code) noexcept {
    // The cases run without gaps from 1 to 12, so a range check suffices: 0 and 13 give none.
    if (code < static_cast<std::int64_t>(FrameworkCode::insecureFeed) ||
        code > static_cast<std::int64_t>(FrameworkCode::outdatedFeed))
        return std::nullopt;
    return static_cast<FrameworkCode>(code);
}

UpdateOutcome updateProblem(const ErrorInfo* error) {
    if (error == nullptr) return UpdateOutcome::completed();
    const std::vector<const ErrorInfo*> chain = error->chain();
    // The chain's first element is the error itself.
    const ErrorInfo& top = *chain.front();
    if (top.domain == updatesErrorDomain) return UpdateOutcome::notAttempted();
    if (isFramework(top)) {
        const std::optional<FrameworkCode> code = UpdateOutcome::frameworkCode(top.code);
        // Only the top error can mark the cycle completed; the same code deeper in the chain does
        // not.
        if (code == FrameworkCode::noUpdate || code == FrameworkCode::installationCancelled ||
            code == FrameworkCode::installationLater)
            return UpdateOutcome::completed();
    }
    // Codes from every updater-domain link, in chain order; unknown codes are skipped.
    std::vector<FrameworkCode> codes;
    for (const ErrorInfo* link : chain) {
        if (!isFramework(*link)) continue;
        if (const std::optional<FrameworkCode> code = UpdateOutcome::frameworkCode(link->code))
            codes.push_back(*code);
    }
    const auto any = [&codes](std::initializer_list<FrameworkCode> wanted) {
        return std::ranges::any_of(
            codes, [wanted](FrameworkCode code) { return std::ranges::find(wanted, code) != wanted.end(); });
    };
    // Signature problems rank first. feedFailed on top with badSignature below gives
    // invalidSignature, not serverNotResponding.
    if (any({FrameworkCode::badSignature, FrameworkCode::validationFailed, FrameworkCode::invalidUpdate}))
        return UpdateOutcome::of(UpdateProblem::invalidSignature);
    if (any({FrameworkCode::outdatedFeed})) {
        // Refused because the settings cannot be saved, not for the feed's age.
        for (const ErrorInfo* link : chain) {
            if (link->domain == settingsErrorDomain)
                return UpdateOutcome::of(UpdateProblem::settingsNotSaved);
        }
        return UpdateOutcome::of(UpdateProblem::outdatedFeed);
    }
    if (any({FrameworkCode::insecureFeed})) return UpdateOutcome::of(UpdateProblem::insecureConnection);
    // The first URL loading link in chain order decides, even when later links differ.
    for (const ErrorInfo* link : chain) {
        if (link->domain == urlLoadingErrorDomain) return UpdateOutcome::of(urlLoadingProblem(link->code));
    }
    for (const ErrorInfo* link : chain) {
        // 404 gives notPublished; 503 gives serverNotResponding.
        if (const std::optional<int> status = trailingStatus(link->description))
            return UpdateOutcome::of(*status < 500 ? UpdateProblem::notPublished
                                                   : UpdateProblem::serverNotResponding);
    }
    if (any({FrameworkCode::unreadableFeed})) return UpdateOutcome::of(UpdateProblem::invalidFeed);
    if (any({FrameworkCode::feedFailed, FrameworkCode::downloadFailed}))
        return UpdateOutcome::of(UpdateProblem::serverNotResponding);
    return UpdateOutcome::of(UpdateProblem::failed);
}

}  // namespace varnel
