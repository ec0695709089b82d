#pragma once

#include <QWidget>
#include <optional>
#include <vector>
#include "UI/Qt/Weather/LocationPicker.h"
#include "UI/Weather/WeatherFooterNotes.h"

namespace varnel {

class WeatherText;

/// The card that stands in for the forecast while the place has none that is usable: the place
/// picker, then, centred, a symbol (hidden from assistive technology) over a text that says the
/// weather is on its way, why it failed, or that the data are too old. Main thread.
class WeatherPlaceholder final : public QWidget {
public:
    WeatherPlaceholder(const WeatherLocation& location, const std::vector<WeatherLocation>& locations,
                       LocationPicker::Select select, const std::optional<WeatherState>& state, Date now,
                       bool staticRendering, QWidget* parent = nullptr);

    const WeatherPlaceholderContent& content() const noexcept { return content_; }
    LocationPicker* picker() const noexcept { return picker_; }

private:
    WeatherPlaceholderContent content_;
    LocationPicker* picker_;
};

}  // namespace varnel
