#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>
#include "UI/MenuBar/BarItemSpec.h"
#include "UI/Values/BarMode.h"

namespace varnel {

class DashboardModel;
class MenuBarRenderer;
class PreferencesViewModel;

/// How much of the menu bar the application's items take, on ordinary screens and on screens with
/// a notch, with the settings window's advice. The estimate builds the same pictures as the real
/// status items and measures them with the shared renderer, without touching any status item; it
/// keeps no state between calls. Main thread only.
class BarFootprint {
public:
    /// A summary and an advice; either may be none.
    struct Texts {
        std::optional<std::string> summary;
        std::optional<std::string> advice;
        friend bool operator==(const Texts&, const Texts&) = default;
    };

    /// Points each status item takes beside its picture.
    static constexpr double itemPadding = 16;
    /// A footprint above this (points) draws advice.
    static constexpr double adviceThreshold = 280;

    /// `renderer` is the application's shared renderer and must outlive this object.
    explicit BarFootprint(MenuBarRenderer& renderer) : renderer_(renderer) {}

    /// The texts for the arrangement of `model` (its preferences and visible modules), with
    /// pictures filled from `previewData`'s figures: both none when no module is visible or no
    /// screen may have a notch (`DashboardModel::screensMayHaveNotch`).
    Texts notchAdvice(const DashboardModel& model, const DashboardModel& previewData);

    /// The picture width in points of each of `items`, in order: a module's picture at scale 2 with
    /// a fresh Exact stabilizer and no update dot, its configuration taken from `preferences` and
    /// its figures (and the network unit, sensors and weather preferences) from `data`; the combined
    /// item's width is its layout's over its modules' widths, 0 without modules.
    std::vector<double> itemWidths(const std::vector<BarItemSpec>& items,
                                   const PreferencesViewModel& preferences, const DashboardModel& data);

    /// The summary of footprints `normal` and `notch` (points) and the advice, if any: about the
    /// notch when `notch` is above 280, else about an external display when `normal` is.
    static Texts footprintTexts(BarMode mode, double normal, double notch);

    /// A length rounded to whole points (halves away from zero), then U+202F and "pt"; "—" when
    /// not finite.
    static std::string pointsText(double points);

    /// What the settings say under a combined item of `combined` modules beside `separate` separate
    /// ones; none when more than one module is combined.
    static std::optional<std::string> combinedItemHint(std::size_t combined, std::size_t separate);

private:
    double footprint(const std::vector<BarItemSpec>& items, const PreferencesViewModel& preferences,
                     const DashboardModel& data);

    MenuBarRenderer& renderer_;
};

}  // namespace varnel
