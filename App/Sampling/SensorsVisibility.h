#pragma once

namespace varnel {

/// Which sensors-related surfaces are visible. Equal when all four flags are equal.
struct SensorsVisibility {
    /// The sensors status item is shown.
    bool menuBar = false;
    /// The sensors dropdown is open.
    bool popover = false;
    /// Carried and compared only: the unidentified-sensors section's state comes from the view
    /// model's `isOthersExpanded`.
    bool othersExpanded = false;
    /// The CPU module's dropdown is open (it shows CPU performance and the GPU).
    bool cpuPopover = false;

    friend constexpr bool operator==(const SensorsVisibility&, const SensorsVisibility&) noexcept = default;
};

}  // namespace varnel
