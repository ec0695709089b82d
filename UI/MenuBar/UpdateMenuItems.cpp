/*
 * Builds the update entries of a status item's menu from the updates view model. A restart entry
 * appears only while a downloaded version is ready. A check entry always follows; its enabled
 * state and tooltip both come from the model's manual-check state through `explanation`. Both
 * handlers capture the model by reference and call its actions only when the entry is chosen.
 */
#include "UI/MenuBar/UpdateMenuItems.h"

#include "Foundation/TextCatalog.h"
#include "UI/Values/UnicodeText.h"

namespace varnel {

// Each state but `available` maps to a translated reason. `available` gives none, which `make`
// turns into an empty tooltip.
std::optional<std::string> explanation(UpdatesViewModel::ManualCheck check) {
    switch (check) {
        case UpdatesViewModel::ManualCheck::available:
            return std::nullopt;
        case UpdatesViewModel::ManualCheck::notInstallable:
            return tr("Move Varnel Zuvuz to the Applications folder to update it.",
                      "Move Varnel Zuvuz to the Applications folder to update it.");
        case UpdatesViewModel::ManualCheck::busy:
            return tr("Varnel is already checking for or downloading an update.",
                      "Varnel is already checking for or downloading an update.");
        case UpdatesViewModel::ManualCheck::unavailable:
            return tr("Updates aren\u2019t available in this build.",
                      "Updates aren\u2019t available in this build.");
    }
    // Reached only for a value outside the listed enumerators, which is treated like `available`.
    return std::nullopt;
}

namespace UpdateMenuItems {

std::vector<ClosureMenuItem> make(UpdatesViewModel& model) {
    std::vector<ClosureMenuItem> items;
    // The restart entry goes first, and only while a version is ready; "%@" in the translated
    // title is replaced with that version.
    if (const std::optional<std::string>& version = model.readyVersion()) {
        items.emplace_back(substituted(tr("Restart to Update to %@", "Restart to Update to %@",
                                          "Status item menu: install the downloaded update"),
                                       "%@", *version),
                           [&model] { model.actions().installAndRelaunch(); });
    }
    ClosureMenuItem check(tr("Check for Updates\u2026", "Check for Updates\u2026", "Status item menu"),
                          [&model] { model.actions().checkNow(); });
    const UpdatesViewModel::ManualCheck manualCheck = model.manualCheck();
    // Disabled for `notInstallable`, `busy` and `unavailable`, with the tooltip below naming which
    // one applies.
    check.isEnabled = manualCheck == UpdatesViewModel::ManualCheck::available;
    check.toolTip = explanation(manualCheck).value_or("");
    items.push_back(std::move(check));
    return items;
}

}  // namespace UpdateMenuItems
}  // namespace varnel
