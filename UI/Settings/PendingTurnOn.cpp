/*
 * Builds the texts of the turn-on confirmation: its title from the module's title, and its message
 * from the module kind.
 */
#include "UI/Settings/PendingTurnOn.h"

#include "Foundation/TextCatalog.h"
#include "UI/Settings/PrivacySummary.h"
#include "UI/Values/UnicodeText.h"

namespace varnel {

std::string PendingTurnOn::title() const {
    return substituted(tr("Turn on %@?", "Turn on %@?", "Settings, Menu Bar: title of the turn-on alert"),
                       "%@", varnel::title(kind));
}

// Each sentence carries its own translator comment, so the two are localised separately and joined
// later by note.
std::vector<std::string> sensorsDescriptionSentences() {
    return {tr("The Mac\u2019s temperatures, fans, and power.",
               "The Mac\u2019s temperatures, fans, and power.", "Settings: what the sensors module shows"),
            tr("Uses private Apple interfaces; if a macOS version changes them, the module turns itself off.",
               "Uses private Apple interfaces; if a macOS version changes them, the module turns itself off.",
               "Settings: where the sensors module reads its figures")};
}

std::string PendingTurnOn::note(ModuleKind kind, AppLanguage language) {
    // Only sensors gets its own description; every other kind falls through to the weather
    // module's privacy detail.
    if (kind == ModuleKind::sensors) return joinedSentences(sensorsDescriptionSentences(), language);
    return PrivacySummary::weatherDetail();
}

}  // namespace varnel
