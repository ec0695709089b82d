#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "UI/Dropdown/ViewEnvironment.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Weather/DailyRow.h"

namespace varnel {

class Card;

/// One day of the "Next days" card: its symbol in a frame 26 points wide, its name, how much of it
/// the forecast covers, the precipitation probability from 20 %, the low and the high each in a frame
/// 34 points wide aligned trailing, and under them the day's summary in up to 3 lines. One
/// accessibility element; a button when it opens the day, selected when its panel is open. Main
/// thread.
class DailyRowView final : public CanvasWidget {
public:
    static constexpr double symbolFrame = 26;
    static constexpr double temperatureFrame = 34;

    DailyRowView(DailyRow row, bool opens, QWidget* parent = nullptr);

    const DailyRow& row() const noexcept { return row_; }
    bool opens() const noexcept { return opens_; }
    /// The height at `width` points.
    double height(double width) const;
    /// Draws the row at its size, for tests on a recording canvas.
    void paint(Canvas& canvas, AppearanceVariant appearance, double scale = 2) const;

    QSize sizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;

private:
    DailyRow row_;
    bool opens_;
};

/// The "Next days" card: the rows of `days` in order, divided by hairlines, each as wide as the card
/// plus 6 points on both sides, the open day's row on the selection background. With `open` each row
/// reports its frame under its day's anchor and a tap on it calls `open` with the day and the anchor;
/// without, a tap does nothing. Main thread.
class DailyCards final : public QWidget {
public:
    using Open = std::function<void(const DailyForecast& day, const std::string& anchor)>;

    DailyCards(const std::vector<DailyForecast>& days, std::string_view timeZoneID, const WeatherUnits& units,
               Date now, std::optional<Date> highlighted, std::optional<Open> open,
               const ViewEnvironment& environment, QWidget* parent = nullptr);

    const std::vector<DailyRowView*>& rows() const noexcept { return rows_; }
    Card* card() const noexcept { return card_; }
    /// What a tap on row `index` does.
    void tap(std::size_t index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Lays the rows out at `width` points (the card's contents plus 6 on each side); their height.
    double placeRows(double width);

    Card* card_;
    std::optional<Open> open_;
    QWidget* placeholder_ = nullptr;
    QWidget* column_ = nullptr;
    std::vector<DailyRowView*> rows_;
    std::vector<QWidget*> dividers_;
    std::optional<std::size_t> pressed_;
};

}  // namespace varnel
