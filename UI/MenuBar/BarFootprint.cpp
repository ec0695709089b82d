/*
 * Estimates the menu bar width of the visible modules, once with the ordinary arrangement and once
 * with the notch one, and turns both totals into advice texts. footprint adds itemPadding per item
 * to the widths from itemWidths. itemWidths builds each module's snapshot and measures it with the
 * shared renderer, passing combined items through CombinedLayout. The static helpers format points
 * and put them into translated strings.
 */
#include "UI/MenuBar/BarFootprint.h"

#include <charconv>
#include <cmath>
#include <utility>
#include "Foundation/TextCatalog.h"
#include "UI/MenuBar/CombinedLayout.h"
#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/MenuBar/MenuBarSnapshot.h"
#include "UI/Values/UnicodeText.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

// Translator context shared by the footprint summary and advice strings.
constexpr std::string_view comment = "Settings, menu bar: how much room Varnel's items take";

}  // namespace

BarFootprint::Texts BarFootprint::notchAdvice(const DashboardModel& model,
                                              const DashboardModel& previewData) {
    std::vector<ModuleKind> visible;
    for (const ModuleSettings& entry : model.visibleModules())
        visible.push_back(entry.kind);
    // The estimate is about the room beside a notch's camera: without such a screen it has nothing
    // to say.
    if (visible.empty() || !model.screensMayHaveNotch()) return {};
    const BarMode mode = model.preferences.barMode();
    // Both estimates use the same visible list and preferences and differ only in barItems' notch
    // flag. In combined mode that flag swaps the combined item's modules for the notch subset.
    const double normal =
        footprint(model.preferences.barItems(visible, false), model.preferences, previewData);
    const double notch = footprint(model.preferences.barItems(visible, true), model.preferences, previewData);
    return footprintTexts(mode, normal, notch);
}

double BarFootprint::footprint(const std::vector<BarItemSpec>& items, const PreferencesViewModel& preferences,
                               const DashboardModel& data) {
    // Padding is charged per item, even one measured at zero. Example: items of 40 and 60 points
    // give 2×16 + 100 = 132.
    double total = itemPadding * static_cast<double>(items.size());
    for (double width : itemWidths(items, preferences, data))
        total += width;
    return total;
}

std::vector<double> BarFootprint::itemWidths(const std::vector<BarItemSpec>& items,
                                             const PreferencesViewModel& preferences,
                                             const DashboardModel& data) {
    // Each module is measured from a snapshot built at scale 2 with that module's own menu bar
    // settings and the figures of data.
    const auto moduleWidth = [&](ModuleKind kind) {
        const MenuBarSnapshot snapshot =
            MenuBarSnapshot::make(kind, data, preferences.settings(kind).menuBar, 2);
        return renderer_.size(snapshot.parts, false).width;
    };
    std::vector<double> widths;
    widths.reserve(items.size());
    for (const BarItemSpec& item : items) {
        if (!item.isCombined()) {
            // A module item measures the one kind it carries; an item without modules counts as
            // zero width.
            widths.push_back(item.modules().empty() ? 0 : moduleWidth(item.modules().front()));
            continue;
        }
        std::vector<std::pair<ModuleKind, double>> modules;
        for (ModuleKind kind : item.modules())
            modules.emplace_back(kind, moduleWidth(kind));
        // The combined width comes from CombinedLayout over kind–width pairs in the item's module
        // order.
        widths.push_back(modules.empty() ? 0 : CombinedLayout(modules).width);
    }
    return widths;
}

BarFootprint::Texts BarFootprint::footprintTexts(BarMode mode, double normal, double notch) {
    Texts texts;
    // The second figure appears only when the notch arrangement is narrower. Example: normal 300,
    // notch 250 gives both figures; 250 and 250 give the one-figure text.
    if (notch < normal) {
        std::string summary =
            tr("Varnel takes up %1$@ of the menu bar; on screens with a notch, %2$@.",
               "Varnel takes up %1$@ of the menu bar; on screens with a notch, %2$@.", comment);
        // Each placeholder is replaced by its own name, so a translation may put the two figures
        // in either order.
        texts.summary = substituted(substituted(std::move(summary), "%1$@", pointsText(normal)), "%2$@",
                                    pointsText(notch));
    } else {
        texts.summary = substituted(
            tr("Varnel takes up %@ of the menu bar.", "Varnel takes up %@ of the menu bar.", comment), "%@",
            pointsText(normal));
    }

    // Notch advice takes precedence and the threshold is strict. Notch 300 with normal 320 gives
    // notch advice; notch 200 with normal 320 gives display advice; both at or below 280 leave
    // advice none.
    if (notch > adviceThreshold) {
        std::string advice =
            tr("On a MacBook with a notch, there may be no room beside the camera for menu bar "
               "items from macOS and other apps, and macOS would hide the ones that don\u2019t "
               "fit.",
               "On a MacBook with a notch, there may be no room beside the camera for menu bar "
               "items from macOS and other apps, and macOS would hide the ones that don\u2019t "
               "fit.",
               comment);
        // A space joins the general warning and the mode-specific suggestion into one string.
        advice += ' ';
        // In combined mode the user can trim the notch subset; otherwise the advice points to
        // switching to Combined.
        if (mode == BarMode::combined) {
            advice += tr(
                "Check fewer modules in \u201COn screens with a notch,\u201D move the \u201CSeparate\u201D "
                "ones into the combined item, or use narrower styles.",
                "Check fewer modules in \u201COn screens with a notch,\u201D move the \u201CSeparate\u201D "
                "ones into the combined item, or use narrower styles.",
                comment);
        } else {
            advice += tr(
                "With \u201CCombined\u201D you can choose what shows on screens with a notch; you can also "
                "use narrower styles.",
                "With \u201CCombined\u201D you can choose what shows on screens with a notch; you can also "
                "use narrower styles.",
                comment);
        }
        texts.advice = std::move(advice);
    } else if (normal > adviceThreshold) {
        texts.advice =
            tr("With an external display connected, the laptop\u2019s menu bar shows the whole combined "
               "item, and there may be no room for it beside the camera. If that happens, remove modules "
               "from the combined item or use narrower styles.",
               "With an external display connected, the laptop\u2019s menu bar shows the whole combined "
               "item, and there may be no room for it beside the camera. If that happens, remove modules "
               "from the combined item or use narrower styles.",
               comment);
    }
    return texts;
}

std::string BarFootprint::pointsText(double points) {
    // Rounding comes before toWhole; when toWhole gives none, the missing mark is returned.
    // Example: 123.5 → 124 → "124 pt".
    const std::optional<std::int64_t> whole = VNFormat::toWhole(std::round(points));
    if (!whole) return std::string(VNFormat::missing);
    // 24 characters hold any 64-bit integer in decimal with its sign.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, *whole).ptr;
    std::string text(digits, end);
    // U+202F is a narrow no-break space, which keeps the number and unit on one line.
    text += "\u202Fpt";
    return text;
}

std::optional<std::string> BarFootprint::combinedItemHint(std::size_t combined, std::size_t separate) {
    // Only a combined item of zero or one module gets a hint, since either looks like per-module
    // items.
    if (combined > 1) return std::nullopt;
    constexpr std::string_view hintComment = "Settings, menu bar: under a combined item of one or no module";
    // The first sentence depends on the combined count; the second suggests moving a separate
    // module in, or turning one on when none is separate.
    std::string text = combined == 1 ? tr("With only one module in the combined item, the menu bar looks the "
                                          "same as with one item per "
                                          "module.",
                                          "With only one module in the combined item, the menu bar looks the "
                                          "same as with one item per "
                                          "module.",
                                          hintComment)
                                     : tr("With no modules in the combined item, the menu bar looks the same "
                                          "as with one item per module.",
                                          "With no modules in the combined item, the menu bar looks the same "
                                          "as with one item per module.",
                                          hintComment);
    text += ' ';
    text +=
        separate > 0
            ? tr("Move one of the \u201CSeparate\u201D ones into the combined item with its shortcut menu.",
                 "Move one of the \u201CSeparate\u201D ones into the combined item with its shortcut menu.",
                 hintComment)
            : tr("Turn on another module to combine them.", "Turn on another module to combine them.",
                 hintComment);
    return text;
}

}  // namespace varnel
