/*
 * Builds the right-click menu for one status item as closure items and separators. The order is
 * the module's settings, the general settings, the update entries when a view model is given, and
 * then Quit. Each closure keeps its own copy of the action it calls, taken by init-capture from
 * `actions`.
 */
#include "UI/MenuBar/StatusItemMenu.h"

#include "Foundation/TextCatalog.h"
#include "UI/MenuBar/UpdateMenuItems.h"
#include "UI/Values/UnicodeText.h"

namespace varnel::StatusItemMenu {

MenuModel make(ModuleKind module, const VNActions& actions, UpdatesViewModel* updates) {
    MenuModel menu;
    // The translated title keeps %@ as a slot, and substituted fills that slot with the module's
    // title.
    menu.entries.emplace_back(ClosureMenuItem(
        substituted(
            tr("%@ Settings\u2026", "%@ Settings\u2026", "Status item menu: a module's title, then Settings"),
            "%@", title(module)),
        [open = actions.openPreferences, module] { open(module); }));

    ClosureMenuItem settings(tr("Varnel Settings\u2026", "Varnel Settings\u2026", "Status item menu"),
                             [open = actions.openPreferences] { open(std::nullopt); });
    settings.keyEquivalent = ",";
    menu.entries.emplace_back(std::move(settings));

    // This null check is the only thing that keeps `*updates` below from dereferencing a null
    // pointer.
    if (updates != nullptr) {
        menu.entries.emplace_back(MenuSeparator{});
        for (ClosureMenuItem& item : UpdateMenuItems::make(*updates))
            menu.entries.emplace_back(std::move(item));
    }

    menu.entries.emplace_back(MenuSeparator{});
    ClosureMenuItem quit(tr("Quit Varnel", "Quit Varnel", "Status item menu"),
                         [quit = actions.quit] { quit(); });
    quit.keyEquivalent = "q";
    menu.entries.emplace_back(std::move(quit));
    return menu;
}

}  // namespace varnel::StatusItemMenu
