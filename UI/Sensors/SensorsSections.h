#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "UI/Drawing/Geometry.h"
#include "UI/Sensors/SensorsGaugeHeader.h"

namespace varnel {

class SensorsViewModel;

/// What one sensor row of the dropdown shows, as its section decides it. Compared field by field.
struct SensorRowContent {
    /// The row id (SensorRowID).
    std::string id;
    std::string title;
    /// Already formatted; an em dash without a reading.
    std::string value;
    bool notUpdating = false;
    bool estimated = false;
    std::optional<std::string> help;
    /// The 14 pt accessory ring; none: no accessory.
    std::optional<RingStyle> ring;
    /// The fan's mode menu stands in the row (fan rows while fan control takes part).
    bool hasMenu = false;
    /// The fan's index, for a fan row.
    std::optional<std::int64_t> fanIndex;
    friend bool operator==(const SensorRowContent&, const SensorRowContent&) = default;
};

/// The rules of a sensor row that do not depend on how it is drawn.
namespace SensorRowRules {

/// The row's tooltip: the not-updating text when `notUpdating`; else `help` when not `estimated`;
/// else the estimated-figure text.
std::optional<std::string> helpText(bool notUpdating, bool estimated, const std::optional<std::string>& help);
/// The spoken hint: the help text and the action hint ("Closes the history" when pinned, else
/// "Pins the history beside the dropdown"), joined by one space.
std::string hintText(const std::optional<std::string>& help, bool pinned);
/// How far around the fan mode menu a click still belongs to the menu.
inline constexpr double menuSlop = 2;
/// Whether a click at `point` (row coordinates) falls on the menu `menuFrame` grown by 2 pt.
bool isOnMenu(const std::optional<Rect>& menuFrame, Point point) noexcept;

/// The row's geometry: 6 pt between its parts, the accessory in a 14 pt box, the highlight reaching
/// 6 pt left and right and 2 pt above and below the text, hover fill radius 6 pt.
inline constexpr double spacing = 6;
inline constexpr double accessorySize = 14;
inline constexpr double accessoryLineWidth = 2.5;
inline constexpr double accessoryGap = 70;
inline constexpr double horizontalInset = 6;
inline constexpr double verticalInset = 2;
inline constexpr double hoverRadius = 6;
inline constexpr double selectionRadius = 8;

}  // namespace SensorRowRules

/// The temperature card's rows: a placeholder "CPU" row before the first data, then one row per
/// temperature group not hidden. None when the card draws nothing (data, but every row hidden).
std::optional<std::vector<SensorRowContent>> temperatureSectionRows(const SensorsViewModel& model);

/// The fans card's rows, one per fan not hidden; empty when the card draws nothing.
/// `fanControlTakesPart`: fan control is ready or active, so each row carries its mode menu.
std::vector<SensorRowContent> fanSectionRows(const SensorsViewModel& model, bool fanControlTakesPart);

/// One of the power section's cards.
struct SensorPowerCard {
    std::string_view cardID;
    std::string title;
    std::vector<SensorRowContent> rows;
    friend bool operator==(const SensorPowerCard&, const SensorPowerCard&) = default;
};
/// The power, power adapter and voltage cards that have rows, in that order.
std::vector<SensorPowerCard> powerCards(const SensorsViewModel& model);

/// The frequency card.
struct SensorFrequencySection {
    /// The trailing "Hide CPU Frequency and Power" button (while the CPU figures are shown).
    bool showsHideButton = false;
    std::vector<SensorRowContent> rows;
    /// The "Show CPU Frequency and Power" button and its note (while they are not), except where the
    /// machine exposes no energy counters.
    bool showsShowButton = false;
    friend bool operator==(const SensorFrequencySection&, const SensorFrequencySection&) = default;
};
SensorFrequencySection frequencySection(const SensorsViewModel& model);

/// The unidentified-sensors card.
struct SensorOthersSection {
    enum class Content { showButton, searching, list, noMoreSensors };
    Content content = Content::showButton;
    /// The trailing "Hide" button (while the list is open).
    bool showsHideButton = false;
    /// The list's lines ("Sensor <key>", temperature), when `content` is `list`.
    struct Line {
        std::string key;
        std::string label;
        std::string value;
        friend bool operator==(const Line&, const Line&) = default;
    };
    std::vector<Line> lines;
    friend bool operator==(const SensorOthersSection&, const SensorOthersSection&) = default;
};
SensorOthersSection othersSection(const SensorsViewModel& model);
/// The list's largest height; longer lists scroll.
inline constexpr double othersListHeight = 160;

/// One child of the dropdown's column: a notice line or a card.
struct SensorsDropdownChild {
    enum class Kind { notice, gauges, fans, temperatures, power, adapter, voltage, frequency, others };
    Kind kind = Kind::notice;
    /// The card id; none for notices, which keep their place at the top.
    std::optional<std::string_view> cardID;
    /// The notice's text, shown verbatim.
    std::string notice;
    friend bool operator==(const SensorsDropdownChild&, const SensorsDropdownChild&) = default;
};
/// The dropdown's children in their default order: the notices, the header, the fans card when
/// there are fans, temperatures, the power cards that have rows, frequency and others.
std::vector<SensorsDropdownChild> sensorsDropdownChildren(const SensorsViewModel& model);

/// The children with a card id put in the saved order by the dropdowns' card ordering
/// (`CardOrdering::arrange`: unknown and retired ids dropped, a card the order does not name right
/// after its nearest earlier neighbour); children without a card id keep their places.
std::vector<SensorsDropdownChild> arrangeSensorsCards(std::vector<SensorsDropdownChild> children,
                                                      const std::vector<std::string>& savedOrder);

}  // namespace varnel
