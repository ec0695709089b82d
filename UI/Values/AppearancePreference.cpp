/*
 * Maps each appearance preference to its localised display name through the text catalog.
 */
#include "UI/Values/AppearancePreference.h"

#include "Foundation/TextCatalog.h"

namespace varnel {

std::string title(AppearancePreference appearance) {
    switch (appearance) {
        case AppearancePreference::system:
            return tr("System", "System");
        case AppearancePreference::light:
            return tr("Light", "Light");
        case AppearancePreference::dark:
            return tr("Dark", "Dark");
    }
    // A value outside the three cases gives an empty string.
    return {};  // not a case of the enumeration
}

}  // namespace varnel
