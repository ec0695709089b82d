/*
 * Builds one graph card of the day panel: a Card titled from the DayChartCard, with an optional
 * measure menu in its corner, holding either the history chart with wind arrows over it or a
 * wrapped note. ChartArea stacks the arrows above the chart, places them on each resize and passes
 * appearance changes to the chart when it paints. WindArrowsView recomputes its arrows from the
 * stored columns, blocks and range for the size it is drawn at. The menu's actions form one
 * exclusive group and hand the chosen metric to the caller's callback, so the view itself keeps no
 * choice.
 */
#include "UI/Qt/Weather/DayChartCardView.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include "Foundation/WeatherTexts.h"
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/HistoryChartWidget.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/Weather/DayPanelBlock.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"
#include "UI/Weather/VNWeather.h"
#include "UI/Weather/WeatherSymbol.h"

namespace varnel {

namespace {

// Side of the square menu button in points, used for both width and height.
constexpr double menuButtonSize = 18;

// The graph with its arrows over the plot: the chart fills the width at its own height, the arrows
// lie on the plot's top leading corner, clear of the label column.
class ChartArea final : public QWidget {
public:
    ChartArea(HistoryChartWidget* chart, WindArrowsView* arrows, QWidget* parent)
        : QWidget(parent), chart_(chart), arrows_(arrows) {
        // The chart is reparented first and the arrows after, then raised, so the arrows paint
        // above the chart and ChartArea's resizeEvent sets both geometries.
        chart_->setParent(this);
        if (arrows_ != nullptr) {
            arrows_->setParent(this);
            arrows_->raise();
        }
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The height is fixed from the chart's own hint, so the area never grows or shrinks with
        // the layout's height.
        setFixedHeight(chart_->sizeHint().height());
    }

    QSize sizeHint() const override {
        return {static_cast<int>(DayPanelBlock::contentWidth), chart_->sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        chart_->setGeometry(0, 0, width(), height());
        if (arrows_ == nullptr) return;
        // The arrows start below the label overhang so they line up with the plot's top. Their
        // width drops the trailing padding and is clamped at 0, so a very narrow area gives an
        // empty box rather than a negative width.
        const int top = static_cast<int>(HistoryChart::labelOverhang);
        arrows_->setGeometry(0, top,
                             std::max(0, width() - static_cast<int>(DayChartCard::arrowTrailingPadding)),
                             static_cast<int>(DayChartCard::chartHeight));
    }
    // Draws nothing itself; painting is only the moment to see an appearance change, and the chart
    // is told only when the appearance differs from the last one passed.
    void paintEvent(QPaintEvent*) override {
        const AppearanceVariant appearance = appearanceOf(this);
        if (appearance != appearance_) {
            appearance_ = appearance;
            chart_->setAppearance(appearance);
        }
    }

private:
    HistoryChartWidget* chart_;
    WindArrowsView* arrows_;
    AppearanceVariant appearance_ = AppearanceVariant::light;
};

// The measure menu's button: the symbol "chevron.up.chevron.down" alone, no bezel.
class MenuSymbolButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const AppearanceVariant appearance = appearanceOf(this);
        const double scale = devicePixelRatioF();
        // The chevron symbol at 10 points, tinted with the secondary text colour, rendered for the
        // device pixel ratio.
        const Bitmap& image = widgetSymbols().image("chevron.up.chevron.down",
                                                    VNColor::textSecondary.resolve(appearance), scale, 10);
        // A zero width means no image was made, and the button stays blank.
        if (image.width() == 0) return;
        // The QImage reads the bitmap's bytes directly and is used only within this paint call.
        QImage picture(image.bytes(), image.width(), image.height(), image.bytesPerRow(),
                       QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, deviceIndependentSize is in points, so centring works in points: a
        // 10-point image in the 18-point button lands 4 points in from each edge.
        picture.setDevicePixelRatio(scale);
        const QSizeF size = picture.deviceIndependentSize();
        painter.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), picture);
    }
};

}  // namespace

WindArrowsView::WindArrowsView(DayColumns columns, std::vector<IndexRange> blocks, ChartScale::Fixed range,
                               QWidget* parent)
    : CanvasWidget(parent), columns_(std::move(columns)), blocks_(std::move(blocks)), range_(range) {
    // Mouse events pass through to the chart beneath, and the accessible name is empty.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName({});
}

std::vector<DayChartCard::Arrow> WindArrowsView::arrows(Size size) const {
    // Computed anew for each size, so arrow positions follow the plot when it is resized.
    return DayChartCard::windArrows(columns_, blocks_, range_, size.width, size.height);
}

void WindArrowsView::drawOn(Canvas& canvas, SymbolImages& images, Size size, AppearanceVariant appearance,
                            double scale) const {
    const Color color = primaryText.resolve(appearance);
    // The colour keeps 0.8 of its alpha: an opaque colour becomes 0.8.
    const Color faded = color.withAlpha(color.alpha * 0.8);
    for (const DayChartCard::Arrow& arrow : arrows(size))
        drawWindArrow(canvas, images, arrow.rotation - 180, {arrow.x, arrow.y}, VNWeather::ornament.size,
                      faded, scale);
}

void WindArrowsView::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    // The widget path uses the shared symbol images and the paint scale; drawOn takes both as
    // arguments so another canvas and image source can be used.
    drawOn(canvas, widgetSymbols(), size, appearance, paintScale());
}

DayChartCardView::DayChartCardView(DayChartCard card, std::function<void(DayMetric)> choose, QWidget* parent)
    : QWidget(parent), card_(std::move(card)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button and menu exist only when the card has menu rows; otherwise both stay null and the
    // Card gets a null corner widget.
    if (!card_.menu.empty()) {
        menuButton_ = new MenuSymbolButton;
        menuButton_->setFixedSize(static_cast<int>(menuButtonSize), static_cast<int>(menuButtonSize));
        // A click opens the menu at once, with no separate arrow area.
        menuButton_->setPopupMode(QToolButton::InstantPopup);
        menuButton_->setToolTip(QString::fromStdString(weatherText("Choose what the graph shows")));
        menuButton_->setAccessibleName(QString::fromStdString(card_.menuLabel));
        menuButton_->setCursor(Qt::PointingHandCursor);
        menu_ = new QMenu(menuButton_);
        // A window of its own, which inherits no palette: it takes the dropdown's appearance.
        QObject::connect(menu_, &QMenu::aboutToShow, menu_,
                         [this] { takeOpenersAppearance(menu_, menuButton_); });
        // The exclusive group unchecks the other rows when one is triggered; the first check marks
        // come from each row's checked flag.
        auto* group = new QActionGroup(menu_);
        group->setExclusive(true);
        for (const DayChartCard::MenuRow& row : card_.menu) {
            QAction* action = menu_->addAction(QString::fromStdString(row.title));
            action->setCheckable(true);
            action->setChecked(row.checked);
            group->addAction(action);
            // The slot copies `choose` and the row's metric and does not capture `this`; an empty
            // `choose` makes a trigger do nothing.
            QObject::connect(action, &QAction::triggered, menu_, [choose, metric = row.metric] {
                if (choose) choose(metric);
            });
        }
        menuButton_->setMenu(menu_);
    }
    auto* frame = new Card(LabelText::verbatim(card_.title), menuButton_);
    if (card_.chart) {
        chart_ = new HistoryChartWidget(*card_.chart);
        // Arrows are made only when there are arrow blocks; otherwise arrows_ stays null and
        // ChartArea places the chart alone.
        if (!card_.arrowBlocks.empty())
            arrows_ = new WindArrowsView(card_.columns, card_.arrowBlocks, card_.range);
        frame->addContent(new ChartArea(chart_, arrows_, nullptr));
    } else {
        // With no chart, the note is wrapped to the content width and drawn from the leading edge.
        frame->addContent(wrappedTextBlock(card_.note, VNFont::detail, VNColor::textSecondary,
                                           DayPanelBlock::contentWidth, false));
    }
    layout->addWidget(frame);
    // The whole card's accessible name is the card's spoken summary.
    setAccessibleName(QString::fromStdString(card_.summary));
}

}  // namespace varnel
