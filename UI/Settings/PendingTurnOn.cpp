#include "UI/Settings/PendingTurnOn.h"

#include "Foundation/TextCatalog.h"
#include "UI/Values/UnicodeText.h"

namespace varnel {

std::string PendingTurnOn::title() const {
    return substituted(tr("Turn on %@?", "Turn on %@?", "Settings, Menu Bar: title of the turn-on alert"),
                       "%@", varnel::title(kind));
}

std::vector<std::string> sensorsDescriptionSentences() {
    return {tr("The Mac\u2019s temperatures, fans, and power.",
               "The Mac\u2019s temperatures, fans, and power.", "Settings: what the sensors module shows"),
            tr("Uses private Apple interfaces; if a macOS version changes them, the module turns itself off.",
               "Uses private Apple interfaces; if a macOS version changes them, the module turns itself off.",
               "Settings: where the sensors module reads its figures")};
}

std::string PendingTurnOn::note(ModuleKind kind, AppLanguage language) {
    if (kind == ModuleKind::sensors) return joinedSentences(sensorsDescriptionSentences(), language);
    return tr(
        "Your locations, rounded to about 1\u202Fkm (11\u202Fkm if you typed the coordinates), go to the "
        "weather "
        "service you chose, every hour by default, and only while you\u2019re at your Mac. Searching for a "
        "city "
        "on the internet sends what you typed, only when you click the button.",
        "Your locations, rounded to about 1\u202Fkm (11\u202Fkm if you typed the coordinates), go to the "
        "weather "
        "service you chose, every hour by default, and only while you\u2019re at your Mac. Searching for a "
        "city "
        "on the internet sends what you typed, only when you click the button.",
        "Settings, Menu Bar: the weather module's turn-on note");
}

}  // namespace varnel
