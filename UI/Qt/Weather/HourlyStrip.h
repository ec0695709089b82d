#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "UI/Dropdown/LabelText.h"
#include "UI/Dropdown/ViewEnvironment.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Weather/HourColumn.h"
#include "Weather/WeatherUnits.h"

namespace varnel {

class Card;

/// One hour of the strip, exactly 44 points wide: its hour (primary colour for the current one,
/// shrinking to 0.8 of its size when short of room), its condition symbol at 16 points in a frame 20
/// high, the temperature and, when the strip has the row, its precipitation probability (a blank
/// line where it is below 20 %). One accessibility element. Main thread.
class HourColumnView final : public CanvasWidget {
public:
    HourColumnView(HourColumn column, const WeatherUnits& units, bool showsPrecipitation,
                   QWidget* parent = nullptr);

    const HourColumn& column() const noexcept { return column_; }
    const std::string& temperature() const noexcept { return temperature_; }
    /// The precipitation line: none when the strip has no such row, a space below 20 %.
    const std::optional<std::string>& precipitation() const noexcept { return precipitation_; }
    /// Draws the column at its size, for tests on a recording canvas.
    void paint(Canvas& canvas, AppearanceVariant appearance, double scale = 2) const;

    QSize sizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;

private:
    HourColumn column_;
    std::string temperature_;
    std::optional<std::string> precipitation_;
};

/// The card of the next hours: a titled card over the columns side by side. In a still picture it
/// shows the first 6 columns, not scrollable; otherwise all of them in a strip that scrolls sideways
/// (no indicators; a drag or a sideways wheel scrolls). With `open`, the whole card is a button for
/// assistive technology and reports its frame under "weather.hours"; a press and release without a
/// drag anywhere on it calls `open` with that id. Main thread.
class HourlyStrip final : public QWidget {
public:
    using Open = std::function<void(const std::string& anchor)>;

    HourlyStrip(std::vector<HourColumn> columns, const WeatherUnits& units, LabelText title,
                std::optional<Open> open, const ViewEnvironment& environment, QWidget* parent = nullptr);

    const std::vector<HourColumnView*>& columnViews() const noexcept { return views_; }
    bool showsPrecipitation() const noexcept { return showsPrecipitation_; }
    bool opens() const noexcept { return open_.has_value(); }
    bool scrolls() const noexcept { return scrolls_; }
    /// Points the strip is scrolled by.
    double offset() const noexcept { return offset_; }
    void setOffset(double offset);
    /// The widest offset: the columns' width past the strip's.
    double maximumOffset() const;
    Card* card() const noexcept { return card_; }
    /// Scrolls so that the shown column `index` comes first, as far as the row allows, and keeps
    /// it there as the strip's width changes until the strip is scrolled otherwise.
    void startAtColumn(std::size_t index);
    /// What a tap does.
    void tap();
    /// Keeps the offset within the row after the strip's window changed width.
    void viewportResized();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void placeRow();

    std::optional<Open> open_;
    Card* card_;
    QWidget* viewport_ = nullptr;
    QWidget* row_ = nullptr;
    std::vector<HourColumnView*> views_;
    bool showsPrecipitation_ = false;
    bool scrolls_ = false;
    double offset_ = 0;
    // The offset of the column to start at, until the strip is scrolled otherwise.
    std::optional<double> start_;
    bool pressed_ = false;
};

}  // namespace varnel
