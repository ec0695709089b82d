/*
 * Maps a settings page to its localised title, the window title built from that title, and its
 * sidebar symbol. Module pages defer to the module's own title and symbol.
 */
#include "UI/Settings/PreferencesPane.h"

#include "Foundation/TextCatalog.h"
#include "UI/Values/UnicodeText.h"

namespace varnel {

std::string PreferencesPane::title() const {
    switch (page) {
        case Page::module:
            // A module page without a kind falls back to what the General page shows, both here
            // and in symbolName.
            return kind ? varnel::title(*kind) : tr("General", "General", "Settings page");
        case Page::about:
            return tr("About Varnel", "About Varnel", "Settings page");
        case Page::general:
            return tr("General", "General", "Settings page");
        case Page::modules:
            return tr("Menu Bar", "Menu Bar", "Settings page");
        case Page::performance:
            return tr("Performance", "Performance", "Settings page");
    }
    // Reached only for a Page value outside the five enumerators, and then yields an empty title.
    return {};
}

std::string PreferencesPane::windowTitle() const {
    return substituted(
        tr("%@ — Varnel Zuvuz", "%@ — Varnel Zuvuz", "Settings window title: the page's title"), "%@",
        title());
}

std::string_view PreferencesPane::symbolName() const {
    switch (page) {
        case Page::module:
            return kind ? varnel::symbolName(*kind) : "gearshape";
        case Page::about:
            return "info.circle";
        case Page::general:
            return "gearshape";
        case Page::modules:
            return "menubar.rectangle";
        case Page::performance:
            return "gauge.with.dots.needle.33percent";
    }
    return {};
}

}  // namespace varnel
