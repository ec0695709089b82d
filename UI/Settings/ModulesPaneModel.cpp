/*
 * Builds the Menu Bar settings page from the live preferences and writes the page's edits back to
 * them. `content` takes the visible modules from the arrangement, narrows them to the combined box
 * and then to the notch subset, and from these three lists and the bar mode assembles the texts,
 * the notch rows and the order lists. The mutators go to `PreferencesViewModel` for the mode, the
 * notch choices, the order and the group of a module. A pending turn-on, shared with the
 * arrangement, drives the alert: it supplies the title and message, confirming places the module
 * where it was dropped, and dismissing clears it.
 */
#include "UI/Settings/ModulesPaneModel.h"

#include <algorithm>
#include "Foundation/TextCatalog.h"
#include "UI/MenuBar/BarFootprint.h"
#include "UI/Values/UnicodeText.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

// The translator comment shared by every string on this page.
constexpr const char* comment = "Settings, Menu Bar";

/// `list` with the elements at `from` moved in front of the element that stood at `to` (the end
/// when `to` is the list's length); offsets outside the list are ignored.
template <class T>
std::vector<T> moved(const std::vector<T>& list, const std::set<std::size_t>& from, std::size_t to) {
    // Taken elements keep their original order. Example: list [A,B,C,D], from {0,2}, to 3 gives
    // kept [B,D] with insertAt 1, so the result is [B,A,C,D], with A and C now in front of D.
    // Offsets outside the list never equal any `i`, so they are ignored.
    std::vector<T> taken;
    std::vector<T> kept;
    std::size_t insertAt = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (from.contains(i)) {
            taken.push_back(list[i]);
        } else {
            // insertAt counts the kept elements that stand before `to`, which is the index of
            // `to`'s element once the taken ones are removed. A `to` at or beyond the length
            // counts every kept element, so the taken ones go to the end.
            if (i < to) ++insertAt;
            kept.push_back(list[i]);
        }
    }
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(insertAt), taken.begin(), taken.end());
    return kept;
}

}  // namespace

// The arrangement gets references to the live model and to this object's `session_` and
// `pending_`, so a turn-on it leaves pending is the one the alert methods read. `previewData_` is
// a second model, used only for the footprint advice.
ModulesPaneModel::ModulesPaneModel(DashboardModel& model, DashboardModel& previewData,
                                   MenuBarRenderer& renderer)
    : model_(model),
      previewData_(previewData),
      renderer_(renderer),
      arrangement_(model, session_, pending_) {}

ModulesPaneContent ModulesPaneModel::content() const {
    const PreferencesViewModel& prefs = model_.preferences;
    const bool combined = prefs.barMode() == BarMode::combined;
    // Each list is narrowed from the one before it: the visible modules, then the box's modules
    // among them, then the notch modules among the box.
    const std::vector<ModuleKind> visible = arrangement_.visible();
    const std::vector<ModuleKind> box = prefs.combinedModules(visible);
    const std::vector<ModuleKind> notch = prefs.notchModules(box);

    ModulesPaneContent page;
    page.navigationTitle = tr("Menu Bar", "Menu Bar", comment);
    page.mode.label = tr("Menu bar items", "Menu bar items", comment);
    for (BarMode mode : allBarModes)
        page.mode.entries.push_back({mode, title(mode)});
    page.mode.selection = prefs.barMode();
    page.modeFooter =
        tr("Every menu bar item makes macOS do a little work, whatever app it belongs to. With one item "
           "per module, that work is several times what it is with one combined item.",
           "Every menu bar item makes macOS do a little work, whatever app it belongs to. With one item "
           "per module, that work is several times what it is with one combined item.",
           comment);

    page.previewHeader = tr("Preview", "Preview", comment);
    const bool notched = model_.screensMayHaveNotch();
    // The row is shown only when hiding can happen: screens may have a notch, the mode is
    // combined, the box holds at least two modules, and the notch subset leaves some out. With a
    // box of 3 and all 3 checked there is no row; with 2 checked there is one.
    page.showsNotchRow = notched && combined && box.size() >= 2 && notch.size() < box.size();
    page.notchRowLabel = tr("With a notch", "With a notch", comment);
    page.instruction =
        combined
            ? tr("Drag a module into the box to combine it, or out of it to keep it separate. Drop one on "
                 "\u201COff the Menu Bar\u201D to remove it.",
                 "Drag a module into the box to combine it, or out of it to keep it separate. Drop one on "
                 "\u201COff the Menu Bar\u201D to remove it.",
                 comment)
            : tr("Drag the items to reorder them, as with \u2318 in the menu bar. Drop one on \u201COff the "
                 "Menu "
                 "Bar\u201D to remove it.",
                 "Drag the items to reorder them, as with \u2318 in the menu bar. Drop one on \u201COff the "
                 "Menu "
                 "Bar\u201D to remove it.",
                 comment);
    // The note is added only while the items are kept out of the desktop panel. The remedy
    // sentence is appended only when the model reports one.
    if (model_.itemsKeptFromPanel()) {
        std::string note =
            tr("The desktop\u2019s panel shows status items too small to read, so they are "
               "in Varnel\u2019s own strip along the top of the screen, below any panel there.",
               "The desktop\u2019s panel shows status items too small to read, so they are "
               "in Varnel\u2019s own strip along the top of the screen, below any panel there.",
               comment);
        // The setting of the panel that brings them back, with the size it needs.
        if (const std::optional<TrayPicture::TrayRemedy>& remedy = model_.panelRemedy()) {
            std::string change;
            switch (remedy->setting) {
                case TrayPicture::TrayRemedy::Setting::rowSize:
                    change =
                        tr("To have them in the panel, make its Row size at least %1$@ px (the panel\u2019s "
                           "preferences, Display).",
                           "To have them in the panel, make its Row size at least %1$@ px (the panel\u2019s "
                           "preferences, Display).",
                           comment);
                    break;
                case TrayPicture::TrayRemedy::Setting::panelIconSize:
                    change =
                        tr("To have them in the panel, make its Icon size at least %1$@ px (the panel\u2019s "
                           "preferences, Appearance), or give its Status Tray a fixed icon size of %1$@ px.",
                           "To have them in the panel, make its Icon size at least %1$@ px (the panel\u2019s "
                           "preferences, Appearance), or give its Status Tray a fixed icon size of %1$@ px.",
                           comment);
                    break;
                case TrayPicture::TrayRemedy::Setting::trayIconSize:
                    change =
                        tr("To have them in the panel, give its Status Tray a fixed icon size of at least "
                           "%1$@ px (the Status Tray\u2019s properties).",
                           "To have them in the panel, give its Status Tray a fixed icon size of at least "
                           "%1$@ px (the Status Tray\u2019s properties).",
                           comment);
                    break;
            }
            // `atLeast` fills the `%1$@` placeholder. The icon-size text uses that placeholder in
            // two places, for the same size.
            note += " " + substituted(std::move(change), "%1$@", std::to_string(remedy->atLeast));
            // An icon size that grows in a row too small for it: the row has to grow with it.
            if (remedy->rowAtLeast > 0)
                note += " " +
                        substituted(tr("Its Row size needs to be at least %1$@ px as well (the panel\u2019s "
                                       "preferences, Display).",
                                       "Its Row size needs to be at least %1$@ px as well (the panel\u2019s "
                                       "preferences, Display).",
                                       comment),
                                    "%1$@", std::to_string(remedy->rowAtLeast));
        }
        page.panelNote = std::move(note);
    }
    // The second count is the number of visible modules minus the number in the box.
    if (combined) page.combinedHint = BarFootprint::combinedItemHint(box.size(), visible.size() - box.size());
    // The footprint is measured with the renderer against both the live model and the preview
    // data. Its summary and its advice become separate fields of the page.
    const BarFootprint::Texts footprint = BarFootprint(renderer_).notchAdvice(model_, previewData_);
    page.footprint = footprint.summary;
    page.footprintWarning = footprint.advice;

    page.trayHeader = tr("Off the Menu Bar", "Off the Menu Bar", comment);
    page.trayFooter =
        tr("Drag a module to the preview to add it to the menu bar. Sensors and Weather are turned on "
           "with their notes.",
           "Drag a module to the preview to add it to the menu bar. Sensors and Weather are turned on "
           "with their notes.",
           comment);

    // These are the same conditions as the notch row, minus the subset test, so the checkboxes
    // stay shown when every module in the box is checked.
    page.showsNotchSection = notched && combined && box.size() >= 2;
    page.notchHeader =
        tr("On screens with a notch, show only:", "On screens with a notch, show only:", comment);
    if (page.showsNotchSection)
        for (ModuleKind kind : box) {
            const bool on = std::find(notch.begin(), notch.end(), kind) != notch.end();
            // A row is enabled unless it is the only checked one. With notch {cpu}, the cpu row is
            // on but disabled, which keeps at least one checked, as the footer says.
            page.notchRows.push_back({kind, title(kind), on, !(on && notch.size() == 1)});
        }
    page.notchFooter =
        tr("On a MacBook with a notch, macOS hides the whole item if it doesn\u2019t fit beside the camera. "
           "If every "
           "screen has a notch (the laptop without an external display), the combined item shows only these "
           "modules; "
           "the others stay in the module row of its dropdown. With an external display, it shows in full. "
           "At least "
           "one must stay checked.",
           "On a MacBook with a notch, macOS hides the whole item if it doesn\u2019t fit beside the camera. "
           "If every "
           "screen has a notch (the laptop without an external display), the combined item shows only these "
           "modules; "
           "the others stay in the module row of its dropdown. With an external display, it shows in full. "
           "At least "
           "one must stay checked.",
           comment);

    page.listsTitle = tr("Order with lists", "Order with lists", comment);
    const std::vector<ModuleSettings>& stored = prefs.modules();
    if (combined) {
        // Groups are built in a fixed order: the combined item (`isApart` false) first, then the
        // separate ones. Each lists the stored modules in stored order. `menuTitle` names the move
        // to the other group.
        for (bool apart : {false, true}) {
            OrderGroup group;
            group.apart = apart;
            group.title = apart ? tr("Separate", "Separate", comment)
                                : tr("In the combined item", "In the combined item", comment);
            for (const ModuleSettings& settings : stored)
                if (settings.isApart == apart) group.kinds.push_back(settings.kind);
            group.emptyText =
                apart ? tr("None.", "None.", comment)
                      : tr("None: all modules are separate.", "None: all modules are separate.", comment);
            group.menuTitle =
                apart ? tr("Move to Combined Item", "Move to Combined Item", comment)
                      : tr("Move to \u201CSeparate\u201D", "Move to \u201CSeparate\u201D", comment);
            page.groups.push_back(std::move(group));
        }
        page.listsFooter =
            tr("The same, in lists: drag to reorder. To move a module to the other group, use its "
               "shortcut menu (secondary click). Sensors and Weather are turned on from their own pages.",
               "The same, in lists: drag to reorder. To move a module to the other group, use its "
               "shortcut menu (secondary click). Sensors and Weather are turned on from their own pages.",
               comment);
    } else {
        // Outside combined mode there is a single group with every stored module and its default
        // `apart`. It is the list `moveInList` handles with no group given.
        OrderGroup group;
        for (const ModuleSettings& settings : stored)
            group.kinds.push_back(settings.kind);
        page.groups.push_back(std::move(group));
        page.listsFooter =
            tr("The same, in a list: drag to reorder. The first one is the leftmost in the menu bar. "
               "Sensors and Weather are turned on from their own pages.",
               "The same, in a list: drag to reorder. The first one is the leftmost in the menu bar. "
               "Sensors and Weather are turned on from their own pages.",
               comment);
    }
    return page;
}

void ModulesPaneModel::setBarMode(BarMode mode) { model_.preferences.setBarMode(mode); }

void ModulesPaneModel::setNotchModule(ModuleKind kind, bool shown) {
    PreferencesViewModel& prefs = model_.preferences;
    // The current box goes along with the change, so the preferences judge the notch choice
    // against the modules actually combined.
    prefs.setNotchModule(kind, shown, prefs.combinedModules(arrangement_.visible()));
}

void ModulesPaneModel::moveInList(std::optional<bool> apart, const std::set<std::size_t>& fromOffsets,
                                  std::size_t toOffset) {
    PreferencesViewModel& prefs = model_.preferences;
    // With a group given, the offsets refer to positions within that group and the preferences do
    // the move. Without one, they index the whole stored list.
    if (apart) {
        prefs.moveModules(*apart, fromOffsets, toOffset);
        return;
    }
    std::vector<ModuleSettings> list = moved(prefs.modules(), fromOffsets, toOffset);
    // Storing happens only when the order changed, so a drop onto a module's own place writes
    // nothing.
    if (list != prefs.modules()) prefs.setModules(std::move(list));
}

// Flips `isApart` of the first entry of `kind`. When no entry has that kind, the unchanged list is
// still written back.
void ModulesPaneModel::switchGroup(ModuleKind kind) {
    PreferencesViewModel& prefs = model_.preferences;
    std::vector<ModuleSettings> list = prefs.modules();
    for (ModuleSettings& settings : list)
        if (settings.kind == kind) {
            settings.isApart = !settings.isApart;
            break;
        }
    prefs.setModules(std::move(list));
}

// Empty while nothing is pending.
std::string ModulesPaneModel::alertTitle() const {
    const auto& pending = pending_.get();
    return pending ? pending->title() : std::string();
}

// The message depends only on the pending module's kind.
std::string ModulesPaneModel::alertMessage() const {
    const auto& pending = pending_.get();
    return pending ? PendingTurnOn::note(pending->kind) : std::string();
}

// Places the pending module at its drop position. The alert is dismissed afterwards whether or not
// anything was pending.
void ModulesPaneModel::confirmTurnOn() {
    if (const std::optional<PendingTurnOn> pending = pending_.peek())
        model_.preferences.place(pending->kind, pending->drop);
    dismissAlert();
}

// Once the pending turn-on is cleared, `alertTitle` and `alertMessage` return empty strings.
void ModulesPaneModel::dismissAlert() { pending_.set(std::nullopt); }

}  // namespace varnel
