/*
 * Walks and compares chains of update errors linked through `underlying`, and builds the error
 * that a refused check reports. chain collects at most chainLimit links, however long the chain
 * is, while equality follows the links to their end.
 */
#include "Updates/ErrorInfo.h"

#include "Foundation/TextCatalog.h"

namespace varnel {

std::vector<const ErrorInfo*> ErrorInfo::chain() const {
    std::vector<const ErrorInfo*> errors;
    // Stops at a null link or after chainLimit entries, so a chain nine deep yields eight
    // pointers.
    for (const ErrorInfo* error = this; error != nullptr && errors.size() < chainLimit;
         error = error->underlying.get())
        errors.push_back(error);
    return errors;
}

bool operator==(const ErrorInfo& left, const ErrorInfo& right) {
    if (left.domain != right.domain || left.code != right.code || left.description != right.description ||
        left.recoverySuggestion != right.recoverySuggestion || left.userInfo != right.userInfo)
        return false;
    // If either side lacks an underlying error, they are equal only when both lack one. Otherwise
    // the errors below are compared by content, recursively, not by pointer.
    if (!left.underlying || !right.underlying) return left.underlying == right.underlying;
    return *left.underlying == *right.underlying;
}

ErrorInfo checkRefusedError() {
    return ErrorInfo{
        .domain = std::string(updatesErrorDomain),
        .code = static_cast<std::int64_t>(UpdatesErrorCode::checkRefused),
        .description = tr("Can’t check for updates right now.", "Can’t check for updates right now."),
        .recoverySuggestion = std::nullopt,
        .userInfo = {},
        .underlying = nullptr};
}

}  // namespace varnel
