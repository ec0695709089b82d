/*
 * Builds the texts that say how a privileged helper gets approved, from a `HelperApproval` holding
 * its road, its service name and its command words. `waiting` and `denied` choose their text by
 * road: on the supervisor road both end with `rootCommand`, which wraps `commandLine`.
 * `copiedCommand` offers the same line for copying, and only on that road. Callers pass their own
 * translator context, so each section keeps its own translations.
 */
#include "UI/Settings/HelperApprovalTexts.h"

#include "Foundation/TextCatalog.h"
#include "UI/Values/UnicodeText.h"

namespace varnel::HelperApprovalTexts {

namespace {

/// A word as a POSIX shell reads it back: itself when it holds only characters no shell treats
/// specially, else in single quotes (a quote inside written as '\'').
std::string shellWord(const std::string& word) {
    // An empty word is not plain, so it becomes '' and still survives as an argument.
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789_./@%+=:,-") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::string commandLine(const HelperApproval& approval) {
    std::string line;
    for (const std::string& word : approval.command) {
        // Spaces go only between words, so an empty command yields an empty line.
        if (!line.empty()) line += ' ';
        line += shellWord(word);
    }
    return line;
}

std::optional<std::string> copiedCommand(const HelperApproval& approval) {
    // Off the supervisor road, or with no command words, there is nothing for root to copy.
    if (approval.road != HelperApprovalRoad::supervisor || approval.command.empty()) return std::nullopt;
    return commandLine(approval);
}

std::string rootCommand(const HelperApproval& approval, std::string_view comment) {
    // The caller's context tells translators which section this sentence appears in.
    return substituted(tr("As root, run \u201C%@\u201D.", "As root, run \u201C%@\u201D.", comment), "%@",
                       commandLine(approval));
}

std::string waiting(const HelperApproval& approval, std::string_view comment) {
    if (approval.road == HelperApprovalRoad::supervisor) return rootCommand(approval, comment);
    return substituted(
        tr("Turn on Varnel Zuvuz in System Settings \u2192 General \u2192 Login Items & Extensions.",
           "Turn on Varnel Zuvuz in System Settings \u2192 General \u2192 Login Items & Extensions.",
           comment),
        "%@", approval.service);
}

std::string denied(const HelperApproval& approval, std::string_view comment) {
    // Two sentences joined by a space: the refusal naming the service, then root's command.
    if (approval.road == HelperApprovalRoad::supervisor)
        return substituted(tr("Root refused %@.", "Root refused %@.", comment), "%@", approval.service) +
               " " + rootCommand(approval, comment);
    return substituted(tr("An administrator refused %@ when polkit asked, or the request was dismissed. With "
                          "an administrator at hand, choose \u201CAsk for Approval\u2026\u201D to ask again.",
                          "An administrator refused %@ when polkit asked, or the request was dismissed. With "
                          "an administrator at hand, choose \u201CAsk for Approval\u2026\u201D to ask again.",
                          comment),
                       "%@", approval.service);
}

// Only systemd offers to ask again; every other road gets false.
bool offersAsking(HelperApprovalRoad road) { return road == HelperApprovalRoad::systemd; }

}  // namespace varnel::HelperApprovalTexts
