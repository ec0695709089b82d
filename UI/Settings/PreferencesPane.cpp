#include "UI/Settings/PreferencesPane.h"

#include "Foundation/TextCatalog.h"

namespace varnel {

std::string PreferencesPane::title() const {
    switch (page) {
        case Page::module:
            return kind ? varnel::title(*kind) : tr("General", "General", "Settings page");
        case Page::about:
            return tr("About", "About", "Settings page");
        case Page::general:
            return tr("General", "General", "Settings page");
        case Page::modules:
            return tr("Modules", "Modules", "Settings page");
        case Page::performance:
            return tr("Performance", "Performance", "Settings page");
    }
    return {};
}

}  // namespace varnel
