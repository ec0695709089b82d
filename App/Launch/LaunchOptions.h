#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Samples/Demand.h"
#include "Foundation/DefaultsValue.h"
#include "Foundation/Diagnostics.h"
#include "Foundation/SamplingConditions.h"
#include "UI/Values/BarMode.h"
#include "UI/Values/HistoryRange.h"
#include "UI/Values/ModuleKind.h"

namespace varnel {

/// The parsed command-line options of one launch: a plain value, built once by `parse` and never
/// changed afterwards. Every field holds its absent value when its option was not given or was
/// dropped with a warning.
struct LaunchOptions {
    /// What `-openCurveEditor` asks of the fan curve editor: close it after a whole number of
    /// milliseconds, or leave it open.
    struct CurveEditorRequest {
        enum class Kind : std::uint8_t { closeAfter, stayOpen };

        Kind kind = Kind::stayOpen;
        /// The delay of `closeAfter` in whole milliseconds; 0 for `stayOpen`.
        std::int64_t milliseconds = 0;

        static constexpr CurveEditorRequest stayOpen() noexcept { return {Kind::stayOpen, 0}; }
        static constexpr CurveEditorRequest closeAfter(std::int64_t ms) noexcept {
            return {Kind::closeAfter, ms};
        }

        /// Both `stayOpen`, or both `closeAfter` with equal durations.
        friend constexpr bool operator==(const CurveEditorRequest& a, const CurveEditorRequest& b) noexcept {
            return a.kind == b.kind && (a.kind == Kind::stayOpen || a.milliseconds == b.milliseconds);
        }
    };

    std::optional<double> samplingInterval;  ///< seconds, > 0 and finite
    std::optional<std::vector<ModuleKind>> modules;
    bool headless = false;
    Demand headlessDemand{Demand::menuBar, Demand::diskSpace};
    std::optional<SamplingConditions> forcedConditions;
    std::optional<ModuleKind> openPopover;
    std::optional<BarMode> barMode;
    bool logClicks = false;
    std::optional<bool> assumeNotch;
    bool popoverProcesses = false;
    std::optional<double> popoverInterval;  ///< seconds: 1, 2, 3, 5 or 10
    std::optional<HistoryRange> popoverRange;
    bool openSidePanel = false;
    std::optional<CurveEditorRequest> openCurveEditor;
    std::optional<bool> networkProcesses;
    std::optional<bool> backgroundHistory;
    std::optional<double> backgroundInterval;  ///< seconds: one of BackgroundSchedule::intervalOptions
    std::optional<bool> diskHistory;
    std::optional<double> diskHistoryInterval;        ///< whole seconds from 10 to 86400
    std::optional<std::string> diskHistoryDirectory;  ///< an absolute path

    /// Reads the options from the argument domain (`domain`: option name without its "-" to value).
    ///
    /// Options are read, and warnings handed to `warnings`, in a fixed order; a bad value is
    /// dropped with at most one warning, which quotes the value untouched. A value that is not text
    /// counts as absent, silently. Never fails. The application passes standard error.
    static LaunchOptions parse(const DefaultsDictionary& domain,
                               const Diagnostics& warnings = Diagnostics::discarding());

    /// True only when `name`'s value is text equal to "YES", "1" or "true" exactly (no trimming,
    /// case-sensitive); false for any other value, a value that is not text or no value.
    static bool flag(std::string_view name, const DefaultsDictionary& domain);

    /// A run given any option but `-logClicks`, `-assumeNotch`, `-detail` and `-processes` (that
    /// was not dropped): it reads and writes no stored settings.
    bool isMeasurement() const noexcept;

    /// A measurement run that opens the weather dropdown or lists weather among its modules, and
    /// so shows the built-in weather sample instead of fetching.
    bool usesWeatherSample() const noexcept;

    friend bool operator==(const LaunchOptions&, const LaunchOptions&) = default;
};

/// `text` without leading and trailing whitespace: tab and the Unicode space separators (U+0020,
/// U+00A0, U+1680, U+2000 to U+200A, U+202F, U+205F, U+3000), never line feeds or other line
/// breaks. `text` is UTF-8; a malformed sequence is not whitespace.
std::string_view trimmedLaunchValue(std::string_view text) noexcept;

/// `value` formatted with "%g" in the C locale (2 → "2", 0.5 → "0.5").
std::string formattedG(double value);

}  // namespace varnel
