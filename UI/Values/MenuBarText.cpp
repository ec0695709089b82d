/*
 * Maps each text style to its localised name in the settings picker, looked up in the text catalog
 * at every call.
 */
#include "UI/Values/MenuBarText.h"

#include "Foundation/TextCatalog.h"

namespace varnel {

std::string title(MenuBarText text) {
    // The switch has no default, so a case added to MenuBarText without a title here can be
    // reported by the compiler's switch warnings.
    switch (text) {
        case MenuBarText::none:
            return tr("None", "None");
        // The percent style shows as "Percentage".
        case MenuBarText::percent:
            return tr("Percentage", "Percentage");
        case MenuBarText::labeled:
            return tr("Label over value", "Label over value");
        case MenuBarText::amount:
            return tr("Amount", "Amount");
        // The rates style shows as "Speeds".
        case MenuBarText::rates:
            return tr("Speeds", "Speeds");
        case MenuBarText::time:
            return tr("Time remaining", "Time remaining");
        case MenuBarText::byState:
            return tr("By state", "By state");
        case MenuBarText::percentAndTime:
            return tr("Percentage and time", "Percentage and time");
        case MenuBarText::labeledRates:
            return tr("Label over speed", "Label over speed");
    }
    return {};  // not a case of the enumeration
}

}  // namespace varnel
