#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "UI/MenuBar/MenuBarSnapshot.h"
#include "UI/MenuBar/MenuBarStabilizer.h"
#include "UI/Sensors/SensorsBarValues.h"
#include "UI/Sensors/SensorsGridItem.h"
#include "UI/Values/TemperatureUnit.h"

namespace varnel {

/// The 2×2 grid picture of the sensors status item: four readings in two `stacked` columns, and
/// their spoken text. Built afresh for each snapshot; what persists between snapshots lives in the
/// caller's stabilizer, under `StabilizerKey::bar("sensors." + the item's bar item name)`, the same
/// keys the single-row picture steadies its figures under. Main thread.
struct SensorsGrid {
    /// The picture: the left and right columns, and the spoken text.
    struct Picture {
        std::vector<BarPart> parts;
        std::string label;
    };

    /// Top left, bottom left, top right, bottom right.
    std::array<SensorsGridItem, 4> items;
    /// The dashboard's readings; must outlive the grid.
    const SensorsBarValues& values;
    /// The fan speed as a fraction of the fans' range, or none.
    std::optional<double> fanFraction;
    /// The unit temperatures are shown in.
    TemperatureUnit unit;

    /// The two columns and the spoken text, each item steadied in `stabilizer`.
    Picture parts(MenuBarStabilizer& stabilizer) const;

    /// The steadied text of `item`: temperatures in whole degrees of the shown unit ("52°"), fan
    /// percent by the 2-point rule without smoothing, rpm in steps of 50 as plain digits, watts in
    /// whole steps ("11 W"), frequency in steps of 100 MHz. "—" for a missing or non-finite
    /// reading, which leaves the stabilizer untouched.
    std::string text(SensorsGridItem item, MenuBarStabilizer& stabilizer) const;

    /// The spoken phrase of `item` showing `text`: its spoken name, a space and the text. CPU power
    /// estimated from another sensor is named "approximate CPU power", and a CPU energy counter the
    /// system stopped updating says "not available" in place of the text.
    std::string spokenItem(SensorsGridItem item, std::string_view text) const;

    /// The spoken name: "CPU", "GPU", "SSD" as they are; "battery", "fans", "system", "CPU power"
    /// and "CPU frequency" localised.
    static std::string spokenName(SensorsGridItem item);

    /// The widest text the item can show: "188°", "100 %", "8888", "188 W", "888 MHz" (U+202F
    /// before a unit).
    static std::string_view widthTemplate(SensorsGridItem item) noexcept;

    /// The localised "not available" said for a stalled CPU energy counter.
    static std::string notAvailable();
};

}  // namespace varnel
