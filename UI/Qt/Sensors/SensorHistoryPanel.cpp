/*
 * Builds the sensor history panel from the view model. describe gathers what the panel shows. An
 * observation calls schedule when the model changes, and schedule defers refresh to the event
 * loop; refresh rebuilds only when the description differs from the last one. rebuild deletes
 * every widget in the layout and recreates the title row, the summary, the range buttons and
 * either the chart or an empty-state text, keeping the chart widget while its key is unchanged.
 * Small painted widgets draw their text through SensorsPainting's canvas, and the panel paints a
 * rounded card and reports hover to the model.
 */
#include "UI/Qt/Sensors/SensorHistoryPanel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include "UI/Charts/HistoryChart.h"
#include "UI/Charts/HistoryLayer.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Qt/HistoryChartWidget.h"
#include "UI/Qt/Sensors/SensorsPainting.h"
#include "UI/Sensors/SensorTexts.h"
#include "UI/Sensors/SensorUnit.h"
#include "UI/Sensors/SensorsViewModel.h"
#include "UI/Values/PaletteColor.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

// Panel margin in pixels; the top uses two less, and the text width inside is width minus twice
// this.
constexpr int padding = 14;
// Height of the chart's plot area, also the minimum height of the empty-state text, so the panel
// keeps its height when a series empties.
constexpr double chartHeight = 96;
// Colour of the current value and of the selected range button's label.
const AdaptiveColor tintColor = textColor(PaletteColor::coral);

// Draws lines of text in given fonts and colours, one under the other, or side by side.
class Painted final : public QWidget {
public:
    using Draw = std::function<void(Canvas&, AppearanceVariant, double width)>;
    // Height is fixed and width follows the layout; the draw callback gets the shown width at
    // paint time so it can centre text.
    Painted(int height, Draw draw, QWidget* parent = nullptr) : QWidget(parent), draw_(std::move(draw)) {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        SensorsPainting::paint(*this, [&](Canvas& canvas, AppearanceVariant appearance) {
            draw_(canvas, appearance, static_cast<double>(width()));
        });
    }

private:
    Draw draw_;
};

class Button final : public QAbstractButton {
public:
    // The button is 16 pixels wider than its text and 22 high: a text 40 wide gives a 56×22
    // button, with fractional widths rounded up.
    Button(std::string text, FontSpec font, AdaptiveColor color, bool selected, QWidget* parent = nullptr)
        : QAbstractButton(parent), text_(std::move(text)), font_(font), color_(color), selected_(selected) {
        setText(QString::fromStdString(text_));
        const double width = SensorsPainting::measurer().advance(text_, font_) + 16;
        setFixedSize(static_cast<int>(std::ceil(width)), 22);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        SensorsPainting::paint(*this, [&](Canvas& canvas, AppearanceVariant appearance) {
            const Rect bounds{0, 0, static_cast<double>(width()), static_cast<double>(height())};
            // Only the selected range button draws a rounded track behind its label.
            if (selected_) {
                canvas.setFillColor(VNColor::track.resolve(appearance));
                canvas.fillPath(CanvasPath().addRoundedRect(bounds, 6, 6));
            }
            const TextMeasurer& measurer = SensorsPainting::measurer();
            const double left = (width() - measurer.advance(text_, font_)) / 2;
            // The label is centred both ways using the same measurer that sized the button.
            canvas.drawText(text_, Point{left, (height() - measurer.lineHeight(font_)) / 2}, font_,
                            color_.resolve(appearance));
        });
    }

private:
    std::string text_;
    FontSpec font_;
    AdaptiveColor color_;
    bool selected_;
};

Painted* wrappedText(const std::string& text, FontSpec font, AdaptiveColor color, double width,
                     double minimumHeight, bool centred) {
    // The height is the larger of the wrapped lines and minimumHeight: three lines of 16 with
    // minimum 96 give 96, and centred text then starts at (96 − 48) / 2 = 24.
    const std::vector<std::string> lines = SensorsPainting::wrap(text, font, width);
    const double lineHeight = SensorsPainting::measurer().lineHeight(font);
    const double height = std::max(minimumHeight, lines.size() * lineHeight);
    // Everything is captured by value because the callback runs at paint time, long after this
    // function returns.
    return new Painted(static_cast<int>(std::ceil(height)), [lines, font, color, lineHeight, height, centred](
                                                                Canvas& canvas, AppearanceVariant appearance,
                                                                double shownWidth) {
        double top = centred ? (height - lines.size() * lineHeight) / 2 : 0;
        for (const std::string& line : lines) {
            const double left =
                centred ? (shownWidth - SensorsPainting::measurer().advance(line, font)) / 2 : 0;
            canvas.drawText(line, Point{left, top}, font, color.resolve(appearance));
            top += lineHeight;
        }
    });
}

}  // namespace

SensorHistoryPanel::SensorHistoryPanel(SensorsViewModel& model, std::optional<double> maxHeight,
                                       QWidget* parent)
    : QWidget(parent), model_(model), maxHeight_(maxHeight) {
    // The panel starts in the light appearance.
    setProperty(SensorsPainting::appearanceProperty, static_cast<int>(AppearanceVariant::light));
    setFixedWidth(width);
    setAttribute(Qt::WA_Hover);
    // Only the rounded frame is drawn; the corners outside it stay clear.
    setAttribute(Qt::WA_TranslucentBackground);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(padding, padding - 2, padding, padding);
    layout_->setSpacing(8);
    // The first callback reads the model through describe and discards the result; the second
    // schedules a refresh. refresh then runs at once to build the first contents.
    observation_ = Observation::rearming([this] { (void)describe(); }, [this] { schedule(); });
    refresh();
}

// Cancelled so its callbacks, which capture this, do not run after the panel is gone.
SensorHistoryPanel::~SensorHistoryPanel() { observation_.cancel(); }

SensorHistoryPanel::Shown SensorHistoryPanel::describe() const {
    Shown shown;
    shown.id = model_.historyPanelRowID();
    shown.liveWindow = model_.liveWindow();
    if (const auto header = model_.historyPanelHeader()) {
        shown.title = header->title;
        shown.subtitle = header->subtitle;
    }
    (void)model_.historyRevision();
    if (shown.id) {
        // Rows without a sensor unit get neither summary nor key, and rebuild then shows only the
        // title row.
        if (const std::optional<SensorUnit> unit = sensorUnitForRowID(*shown.id)) {
            shown.summary = sensorHistorySummary(model_, *shown.id, *unit);
            shown.key = sensorHistoryChartKey(model_, *shown.id, *unit);
        }
    }
    return shown;
}

void SensorHistoryPanel::schedule() {
    // Several changes before the next event-loop pass fold into one refresh; refresh clears the
    // flag first, so a change during a rebuild schedules another.
    if (pending_) return;
    pending_ = true;
    // With this as the context, Qt drops the call if the panel is deleted first.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void SensorHistoryPanel::refresh() {
    pending_ = false;
    Shown shown = describe();
    // An equal description skips the rebuild, so an unchanged model recreates no widgets.
    if (shown_ && *shown_ == shown) return;
    shown_ = std::move(shown);
    rebuild(*shown_);
}

void SensorHistoryPanel::rebuild(const Shown& shown) {
    // The chart survives a rebuild while its key stays; every other part is built anew.
    const bool keepChart = chart_ && chartKey_ && shown.key == chartKey_;
    if (chart_) {
        layout_->removeWidget(chart_);
        if (keepChart) {
            // Detaching hides the kept chart while the layout is emptied; addWidget later
            // reparents it, and show() is then needed because reparenting leaves it hidden.
            chart_->setParent(nullptr);
        } else {
            delete chart_;
            chart_ = nullptr;
            chartKey_.reset();
        }
    }
    // Every remaining item is taken out and its widget deleted. Nested layouts are emptied one
    // level deep first, which covers the title row and the range picker built below.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (item->layout()) {
            while (QLayoutItem* inner = item->layout()->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        delete item->widget();
        delete item;
    }
    const double inner = width - 2 * padding;

    // Title row: title, subtitle and the close button.
    const std::string title = shown.title;
    const std::optional<std::string> subtitle = shown.subtitle;
    auto* header = new QHBoxLayout;
    header->addWidget(new Painted(34, [title, subtitle](Canvas& canvas, AppearanceVariant appearance,
                                                        double) {
        canvas.drawText(title, Point{0, 0}, VNFont::title, SensorsPainting::primaryText.resolve(appearance));
        if (subtitle)
            canvas.drawText(*subtitle, Point{0, 18}, VNFont::detail,
                            VNColor::textSecondary.resolve(appearance));
    }));
    auto* close = new Button("\u2715", VNFont::caption, VNColor::textSecondary, false);
    close->setAccessibleName("Close");
    // The button only tells the model; the panel's change arrives through the observation.
    QObject::connect(close, &QAbstractButton::clicked, this, [this] { model_.closeHistoryPanel(); });
    header->addWidget(close, 0, Qt::AlignTop);
    layout_->addLayout(header);

    if (shown.summary && shown.key) {
        const SensorHistorySummaryTexts summary = *shown.summary;
        const std::string maximum = sensorHistoryMaximumLabel();
        const std::string minimum = sensorHistoryMinimumLabel();
        layout_->addWidget(new Painted(44, [summary, maximum, minimum](Canvas& canvas,
                                                                       AppearanceVariant appearance,
                                                                       double shownWidth) {
            const TextMeasurer& measurer = SensorsPainting::measurer();
            const Color primary = SensorsPainting::primaryText.resolve(appearance);
            const Color secondary = VNColor::textSecondary.resolve(appearance);
            const double column = 140;
            // The figure, its unit, a 12-pixel gap and the 140-wide column are centred as one
            // block, never left of 0: width 300, figure 60 and unit 20 (+2) give (300 − 140 − 12 −
            // 60 − 22) / 2 = 33.
            const double left = std::max(
                (shownWidth - column - 12 - measurer.advance(summary.current.figure, VNFont::hero) -
                 (summary.current.unit ? measurer.advance(*summary.current.unit, VNFont::heroUnit) + 2 : 0)) /
                    2,
                0.0);
            const double heroTop = (44 - measurer.lineHeight(VNFont::hero)) / 2;
            canvas.drawText(summary.current.figure, Point{left, heroTop}, VNFont::hero,
                            tintColor.resolve(appearance));
            double x = left + measurer.advance(summary.current.figure, VNFont::hero) + 2;
            if (summary.current.unit) {
                canvas.drawText(
                    *summary.current.unit,
                    Point{x, heroTop + measurer.ascender(VNFont::hero) - measurer.ascender(VNFont::heroUnit)},
                    VNFont::heroUnit, tintColor.resolve(appearance));
                x += measurer.advance(*summary.current.unit, VNFont::heroUnit);
            }
            const double columnLeft = x + 12;
            const double lineHeight = measurer.lineHeight(VNFont::detail);
            // Two detail lines with a 4-pixel gap are centred in the 44-pixel row.
            const double top = (44 - 2 * lineHeight - 4) / 2;
            const auto line = [&](const std::string& label, const std::string& value, double y) {
                canvas.drawText(label, Point{columnLeft, y}, VNFont::detail, secondary);
                canvas.drawText(value,
                                Point{columnLeft + column - measurer.advance(value, VNFont::value), y - 1},
                                VNFont::value, primary);
            };
            line(maximum, summary.maximum, top);
            line(minimum, summary.minimum, top + lineHeight + 4);
        }));

        // Range picker.
        auto* picker = new QHBoxLayout;
        picker->setSpacing(4);
        // The button for the key's range is drawn selected and tinted; clicking only sets the
        // range in the model.
        for (HistoryRange range : allHistoryRanges) {
            auto* button = new Button(varnel::title(range, shown.liveWindow), VNFont::caption,
                                      range == shown.key->range ? tintColor : VNColor::textSecondary,
                                      range == shown.key->range);
            QObject::connect(button, &QAbstractButton::clicked, this,
                             [this, range] { model_.setHistoryPanelRange(range); });
            picker->addWidget(button);
        }
        picker->addStretch(1);
        layout_->addLayout(picker);

        const SensorHistoryChartKey& key = *shown.key;
        const SharedSeries series = model_.series(key.id, key.range);
        // A missing or empty series shows the empty text at chart height instead of a chart.
        if (!series || series->isEmpty()) {
            layout_->addWidget(wrappedText(sensorHistoryEmptyText(key.notUpdating), VNFont::detail,
                                           VNColor::textSecondary, inner, chartHeight, true));
        } else {
            // A kept chart is reused as it is; only a new key builds a chart and counts it in
            // chartBuilds_.
            if (!keepChart) {
                ++chartBuilds_;
                SharedSeries shownSeries = series;
                // Celsius series shown in Fahrenheit are wrapped, so the area and the scale below
                // both use the converted values.
                if (key.unit == SensorUnit::celsius && key.temperatureUnit == TemperatureUnit::fahrenheit)
                    shownSeries = std::make_shared<ShownTemperatureSeries>(series, key.temperatureUnit);
                const double span = varnel::window(key.range, key.liveWindow);
                HistoryLayer layer =
                    HistoryLayer::placed(*shownSeries, span, std::nullopt, color(sensorHistoryColor(key.id)),
                                         HistoryLayer::Style::area);
                const ChartScale scale =
                    sensorHistoryScale(key.unit, key.temperatureUnit, highestInWindow(*shownSeries, span));
                const SensorUnit unit = key.unit;
                const TemperatureUnit temperatureUnit = key.temperatureUnit;
                HistoryChart chart(
                    {std::move(layer)}, {}, scale, chartHeight,
                    [unit, temperatureUnit](double value) {
                        return sensorHistoryLabel(value, unit, temperatureUnit);
                    },
                    std::nullopt, {},
                    [unit, temperatureUnit](double value) {
                        return sensorHistoryValueLabel(value, unit, temperatureUnit);
                    });
                chart_ = new HistoryChartWidget(std::move(chart));
                chart_->setAppearance(SensorsPainting::appearanceOf(*this));
                // The plot height plus label overhang above and below.
                chart_->setFixedHeight(static_cast<int>(chartHeight + 2 * HistoryChart::labelOverhang));
                chartKey_ = key;
            }
            layout_->addWidget(chart_);
            chart_->show();
        }
        // Estimated readings add a wrapped help text at its natural height.
        if (key.estimated)
            layout_->addWidget(wrappedText(SensorTexts::estimatedHelp(), VNFont::detail,
                                           VNColor::textSecondary, inner, 0, false));
    }
    // Activating the layout first makes sizeHint reflect the new widgets; the height is then
    // capped by maxHeight_.
    layout_->activate();
    int height = layout_->sizeHint().height();
    if (maxHeight_) height = std::min(height, static_cast<int>(*maxHeight_));
    resize(width, height);
}

void SensorHistoryPanel::paintEvent(QPaintEvent*) {
    SensorsPainting::paint(*this, [&](Canvas& canvas, AppearanceVariant appearance) {
        // Insetting by half a pixel puts the 1-pixel stroke on whole pixels rather than half
        // outside the widget.
        const Rect bounds =
            Rect{0, 0, static_cast<double>(QWidget::width()), static_cast<double>(height())}.insetBy(0.5);
        canvas.setFillColor(VNColor::popoverBackground.resolve(appearance));
        canvas.setStrokeColor(VNColor::cardStroke.resolve(appearance));
        canvas.setLineWidth(1);
        canvas.fillAndStrokePath(CanvasPath().addRoundedRect(bounds, 12, 12));
    });
}

// Hover is reported to the model on entry and exit.
void SensorHistoryPanel::enterEvent(QEnterEvent*) { model_.panelHover(true); }
void SensorHistoryPanel::leaveEvent(QEvent*) { model_.panelHover(false); }

}  // namespace varnel
