#pragma once

#include <optional>
#include <string>
#include <vector>
#include "UI/Drawing/Geometry.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Qt/Weather/LocationPicker.h"
#include "UI/Weather/WeatherPopoverRules.h"
#include "Weather/WeatherReport.h"
#include "Weather/WeatherUnits.h"

namespace varnel {

/// The current-conditions card's contents: the large temperature beside the condition symbol, both
/// on the hero line through the middle of the figures, with "Forecast for this hour" under the symbol
/// while the values are the forecast hour's; under them a grid whose row 0 holds the place picker
/// and whose first column continues with wind, dew point and pressure, beside a second column of
/// feels like, UV, humidity and visibility aligned trailing. One accessibility element with the
/// picker inside. Main thread.
class WeatherHeader final : public CanvasWidget {
public:
    WeatherHeader(const WeatherLocation& location, const std::vector<WeatherLocation>& locations,
                  LocationPicker::Select select, const WeatherReport& report, const WeatherUnits& units,
                  Date now, bool staticRendering, QWidget* parent = nullptr);

    using Line = WeatherPopoverRules::HeaderLine;
    const std::vector<Line>& firstColumnLines() const noexcept { return first_; }
    const std::vector<Line>& secondColumnLines() const noexcept { return second_; }
    std::size_t gridRows() const noexcept { return rows_.size(); }
    LocationPicker* picker() const noexcept { return picker_; }
    const std::string& conditionTitle() const noexcept { return conditionTitle_; }
    bool showsNote() const noexcept { return showsNote_; }

    /// The hero line's height from the widget's top, and the frame of the condition symbol, at the
    /// current width.
    double heroLine() const { return layout(width()).heroLine; }
    Rect symbolFrame() const { return layout(width()).symbol; }
    /// Draws the contents at the current size (what a paint does), for tests on a recording canvas.
    void paint(Canvas& canvas, AppearanceVariant appearance, double scale = 2) const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Cell {
        double x = 0;
        double baseline = 0;
        const Line* line = nullptr;
    };
    struct Row {
        double top = 0;
        double height = 0;
        double baseline = 0;
    };
    struct Layout {
        FontSpec heroFont;
        double heroBaseline = 0;
        double heroLine = 0;
        Rect symbol;
        Point note;
        std::vector<Row> rows;
        std::vector<Cell> cells;
        double pickerTop = 0;
        double height = 0;
    };
    Layout layout(double width) const;
    void drawLine(Canvas& canvas, const Cell& cell, AppearanceVariant appearance, double scale) const;
    double lineWidth(const Line& line) const;

    LocationPicker* picker_;
    std::optional<CurrentConditions> current_;
    std::string hero_;
    std::string symbol_;
    std::string conditionTitle_;
    bool showsNote_ = false;
    std::vector<Line> first_;
    std::vector<Line> second_;
    std::vector<int> rows_;
};

}  // namespace varnel
