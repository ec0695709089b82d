/*
 * Builds the whole day panel again whenever its inputs, maximum height or a graph's measure
 * change. build() remakes the model from the inputs, stacks the cards in a new content widget
 * inside a new side-panel container, and swaps that container in for the old one. Only the two
 * measures in metrics_ survive from one build to the next. A graph menu's choice runs its build
 * from a zero-delay timer, and layOutNow forces pending layout and deferred deletions to run at
 * once.
 */
#include "UI/Qt/Weather/WeatherDayPanel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include "Foundation/WeatherTexts.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/SidePanelContainer.h"
#include "UI/Qt/Weather/DayChartCardView.h"
#include "UI/Qt/Weather/HourlyStrip.h"
#include "UI/Qt/Weather/WeatherDayCards.h"
#include "UI/Weather/VNWeather.h"

namespace varnel {

namespace {

constexpr double cardSpacing = 8;

}  // namespace

WeatherDayPanel::WeatherDayPanel(WeatherDayPanelModel::Inputs inputs, std::optional<double> maxHeight,
                                 std::function<void()> close, QWidget* parent)
    : DropdownContent(parent), inputs_(std::move(inputs)), maxHeight_(maxHeight), close_(std::move(close)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setFixedWidth(static_cast<int>(width));
    // Building here sets container_, which sizeHint and fittingHeight dereference without a check.
    build();
}

void WeatherDayPanel::setInputs(WeatherDayPanelModel::Inputs inputs) {
    inputs_ = std::move(inputs);
    build();
}

void WeatherDayPanel::setMaxHeight(std::optional<double> maxHeight) {
    maxHeight_ = maxHeight;
    build();
}

void WeatherDayPanel::choose(int graph, DayMetric metric) {
    // An index other than 0 or 1, or the measure already shown, changes nothing and schedules no
    // build.
    if (graph < 0 || graph > 1 || metrics_[static_cast<std::size_t>(graph)] == metric) return;
    metrics_[static_cast<std::size_t>(graph)] = metric;
    // The menu that asked is inside what a build replaces: build once its event is over.
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // A build that ran in the meantime, for new inputs or a new height, cleared the flag, so
        // this queued call does nothing.
        if (!rebuildPending_) return;
        build();
    });
}

HourlyStrip* WeatherDayPanel::hourlyStrip() const {
    ViewEnvironment environment;
    environment.weatherStaticRendering = inputs_.staticRendering;
    auto* strip = new HourlyStrip(model_.columns, inputs_.units, LabelText::verbatim(weatherText("Hourly")),
                                  std::nullopt, environment);
    // The strip starts at the column of the current hour when the day has one.
    const auto current = std::ranges::find_if(model_.columns, &HourColumn::isCurrent);
    if (current != model_.columns.end())
        strip->startAtColumn(static_cast<std::size_t>(current - model_.columns.begin()));
    return strip;
}

void WeatherDayPanel::build() {
    // Clearing the flag first lets a later choice schedule again and turns an already queued timer
    // into a no-op.
    rebuildPending_ = false;
    ++builds_;
    model_ = WeatherDayPanelModel::make(inputs_);
    graphs_.clear();

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(static_cast<int>(cardSpacing));
    if (model_.noHoursNote)
        column->addWidget(WeatherDayCards::noHours(*model_.noHoursNote));
    else
        column->addWidget(hourlyStrip());
    column->addWidget(WeatherDayCards::sunMoon(model_));
    column->addWidget(WeatherDayCards::twilight(model_));
    column->addWidget(WeatherDayCards::goldenHours(model_));
    // Without steps no graph is made, so graphs_ stays empty.
    if (!model_.steps.empty()) {
        for (int graph = 0; graph < 2; ++graph) {
            auto* view = new DayChartCardView(
                DayChartCard::make(metrics_[static_cast<std::size_t>(graph)], model_.chartInputs),
                [this, graph](DayMetric metric) { choose(graph, metric); });
            graphs_.push_back(view);
            column->addWidget(view);
        }
    }
    column->addWidget(WeatherDayCards::attribution(model_.provider, inputs_.staticRendering));

    std::optional<std::function<void()>> close;
    // An empty close_ becomes no close action rather than an empty function.
    if (close_) close = close_;
    auto* container =
        new SidePanelContainer(LabelText::verbatim(model_.title), LabelText::verbatim(model_.subtitle),
                               VNWeather::skyText, maxHeight_, close, content);
    // The old container leaves the layout and is hidden now, but is deleted only later, since the
    // menu that asked for this build may live inside it.
    if (container_ != nullptr) {
        layout()->removeWidget(container_);
        container_->hide();
        container_->deleteLater();
    }
    container_ = container;
    layout()->addWidget(container_);
    updateGeometry();
    // A hidden panel only refreshes its hint; a visible one is laid out and resized to the new
    // content's height at once.
    if (isVisible()) {
        layout()->activate();
        resize(static_cast<int>(width), sizeHint().height());
    }
}

void WeatherDayPanel::layOutNow() {
    layout()->activate();
    resize(static_cast<int>(width), sizeHint().height());
    // Posted layout requests run before the deferred deletions, so callers see final geometry and
    // no old containers without running the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double WeatherDayPanel::fittingHeight(double at) const { return container_->fittingHeight(at); }

QSize WeatherDayPanel::sizeHint() const { return container_->sizeHint(); }

}  // namespace varnel
