#pragma once

#include <functional>
#include <string>
#include <vector>
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "Weather/WeatherLocation.h"

class QMenu;

namespace varnel {

/// The name of the shown place in the title font. With two places or more it is followed by a small
/// chevron and, unless the dropdown is a still picture, a click opens the menu of the saved places
/// (the shown one checked); choosing one calls `select` with its id, the shown one included. With one
/// place it is the name alone. Main thread.
class LocationPicker final : public CanvasWidget {
public:
    using Select = std::function<void(const std::string& locationID)>;

    LocationPicker(WeatherLocation location, std::vector<WeatherLocation> locations, Select select,
                   bool staticRendering, QWidget* parent = nullptr);

    /// Whether a click opens the menu.
    bool isMenu() const noexcept { return isMenu_; }
    bool showsChevron() const noexcept { return locations_.size() >= 2; }
    /// The distance from the top to the name's baseline.
    double baseline() const;
    /// The menu a click opens, filled afresh (none when the picker is no menu).
    QMenu* makeMenu();

    QSize sizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    WeatherLocation location_;
    std::vector<WeatherLocation> locations_;
    Select select_;
    bool isMenu_;
};

}  // namespace varnel
