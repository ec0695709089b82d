#pragma once

#include <QWidget>
#include "UI/Qt/Dropdown/ModulePopover.h"

namespace varnel {

class DailyCards;
class HourlyStrip;
class PopoverContainer;
class WeatherFooter;
class WeatherHeader;
class WeatherPlaceholder;

/// The weather dropdown of one place: with a forecast younger than a day, the current conditions
/// ("weather.current"), the next hours ("weather.hours", left out without any) and the next days
/// ("weather.days", left out without any) in the order stored for the weather module; otherwise the
/// placeholder alone. Under them the weather footer. With a height limit the whole scrolls once it
/// is taller than the limit. A tap on the hours or on a day opens that day's side panel through
/// `showDay`, when there is one. Main thread.
class WeatherPopover final : public QWidget {
public:
    explicit WeatherPopover(const WeatherPopoverInputs& inputs, QWidget* parent = nullptr);

    PopoverContainer* container() const noexcept { return container_; }
    /// The cards that stand (none of them in the placeholder's case).
    WeatherHeader* header() const noexcept { return header_; }
    HourlyStrip* hours() const noexcept { return hours_; }
    DailyCards* days() const noexcept { return days_; }
    WeatherPlaceholder* placeholder() const noexcept { return placeholder_; }
    WeatherFooter* footer() const noexcept { return footer_; }

private:
    PopoverContainer* container_ = nullptr;
    WeatherHeader* header_ = nullptr;
    HourlyStrip* hours_ = nullptr;
    DailyCards* days_ = nullptr;
    WeatherPlaceholder* placeholder_ = nullptr;
    WeatherFooter* footer_ = nullptr;
};

}  // namespace varnel
