/*
 * Builds the widget shown in a module's dropdown. `ModulePopover` picks the view: sensors and
 * weather get their own wrappers, and every other kind goes through the builder table with inputs
 * read from the preferences, falling back to an empty `PopoverContainer`. `SensorsModulePopover`
 * puts the sensors content in a container and syncs the performance flag between the settings and
 * the sensors model while it is shown. `WeatherModulePopover` rebuilds its content from the
 * weather settings, the selection and the store's states, merging changes into one rebuild per
 * event-loop turn. When no place is shown, `WrappedText` and `TextButton` make up its empty-state
 * card.
 */
#include "UI/Qt/Dropdown/ModulePopover.h"

#include <QLayout>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Dropdown/PopoverRootRules.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/StackChild.h"
#include "UI/Qt/Sensors/SensorsPopoverContent.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

/// The width of a card's contents in a dropdown: the dropdown less the container's and the card's
/// 12-point paddings on both sides. A wrapped text decides its height at this width.
constexpr double modulePopoverCardContentWidth = PopoverRootRules::popoverWidth - 4 * 12;

/// A paragraph wrapped at word boundaries to the width it is given, drawn verbatim, leading-aligned,
/// taking its column's full width.
class WrappedText final : public CanvasWidget, public StackChild {
public:
    // The accessible name is the whole unwrapped text.
    WrappedText(std::string text, FontSpec font, AdaptiveColor color, QWidget* parent = nullptr)
        : CanvasWidget(parent), text_(std::move(text)), font_(font), color_(color) {
        setAccessibleName(QString::fromStdString(text_));
    }

    const std::string& text() const noexcept { return text_; }

    // Greedy wrap: each space-separated word joins the current line while the measured line stays
    // within `width`. For example, "a b c", where "a b" fits and "a b c" does not, gives "a b" and
    // then "c". Two spaces in a row produce an empty word, so the spaces stay inside the line.
    std::vector<std::string> lines(double width) const {
        std::vector<std::string> result;
        std::string line;
        std::size_t start = 0;
        // Using `<=` lets the last word, which has no space after it, be handled too. A text
        // ending in a space gets one more pass with an empty word.
        while (start <= text_.size()) {
            std::size_t end = text_.find(' ', start);
            if (end == std::string::npos) end = text_.size();
            const std::string word = text_.substr(start, end - start);
            const std::string candidate = line.empty() ? word : line + ' ' + word;
            // The first word of a line is always taken, so a word wider than `width` gets a line
            // of its own instead of looping.
            if (!line.empty() && widgetMeasurer().advance(candidate, font_) > width) {
                result.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            // After the last word `end` equals the size, so `start` goes one past it and the loop
            // ends.
            start = end + 1;
        }
        // An empty text gives no lines.
        if (!line.empty()) result.push_back(line);
        return result;
    }

    // There is always at least one line height, so an empty text still takes one line of space.
    double heightAt(double width) const {
        return widgetMeasurer().lineHeight(font_) *
               static_cast<double>(std::max<std::size_t>(lines(width).size(), 1));
    }

    // The height is measured at the card content width, not at the widget's actual width.
    // `fillsCrossAxis` then stretches the widget across the column.
    StackItem stackItem() const override {
        StackItem item =
            StackItem::fixed({modulePopoverCardContentWidth, heightAt(modulePopoverCardContentWidth)});
        item.fillsCrossAxis = true;
        return item;
    }
    QSize sizeHint() const override {
        return {static_cast<int>(modulePopoverCardContentWidth),
                static_cast<int>(std::ceil(heightAt(modulePopoverCardContentWidth)))};
    }

protected:
    // This wraps at the width the widget is drawn at, while its size was computed at
    // `modulePopoverCardContentWidth`.
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override {
        double top = 0;
        for (const std::string& line : lines(size.width)) {
            canvas.drawText(line, Point{0, top}, font_, color_.resolve(appearance));
            top += widgetMeasurer().lineHeight(font_);
        }
    }

private:
    std::string text_;
    FontSpec font_;
    AdaptiveColor color_;
};

/// A borderless button of one line of text in the label font and the module's tint.
class TextButton final : public CanvasWidget {
public:
    // The fixed size policy keeps the button at its text's measured size instead of stretching it
    // across the card.
    TextButton(std::string title, AdaptiveColor tint, std::function<void()> action, QWidget* parent = nullptr)
        : CanvasWidget(parent), title_(std::move(title)), tint_(tint), action_(std::move(action)) {
        setAccessibleName(QString::fromStdString(title_));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        return {static_cast<int>(std::ceil(widgetMeasurer().advance(title_, VNFont::label))),
                static_cast<int>(widgetMeasurer().lineHeight(VNFont::label))};
    }

protected:
    void draw(Canvas& canvas, Size, AppearanceVariant appearance) const override {
        canvas.drawText(title_, Point{0, 0}, VNFont::label, tint_.resolve(appearance));
    }
    // The action runs only for a left-button release inside the button. A press that is dragged
    // off before release does nothing.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_)
            action_();
        CanvasWidget::mouseReleaseEvent(event);
    }

private:
    std::string title_;
    AdaptiveColor tint_;
    std::function<void()> action_;
};

// The layout is installed on `owner`, with no margins or spacing, so the child fills it edge to
// edge.
QVBoxLayout* bareColumn(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

/// A pointer to a member of the dashboard model that does not own it (the model outlives every view).
template <typename Member>
std::shared_ptr<Member> borrowed(Member& member) {
    // The aliasing constructor with an empty owner makes a pointer with no control block. Copies
    // never delete `member` and do not keep it alive.
    return std::shared_ptr<Member>(std::shared_ptr<void>{}, &member);
}

}  // namespace

// `environment` is taken by value, so setting the network unit and the updates model changes only
// this dropdown's copy.
ModulePopover::ModulePopover(ModuleKind kind, DashboardModel& model, ViewEnvironment environment,
                             const ModuleViewBuilders& builders, QWidget* parent)
    : QWidget(parent), kind_(kind) {
    PreferencesViewModel& preferences = model.preferences;
    environment.networkUnit = preferences.networkUnit();
    environment.updates = borrowed(model.updates);
    switch (kind) {
        case ModuleKind::sensors:
            view_ = new SensorsModulePopover(model, environment, builders);
            break;
        case ModuleKind::weather:
            view_ = new WeatherModulePopover(model, environment, builders);
            break;
        default: {
            const ModuleViewInputs inputs{kind,
                                          model,
                                          preferences.settings(kind),
                                          SettingBinding::processList(preferences, kind),
                                          SettingBinding::performance(preferences, kind),
                                          environment};
            // An empty builder and a builder that returns null both end in the empty container
            // below.
            if (const auto& build = builders.builder(kind)) view_ = build(inputs);
            if (view_ == nullptr) view_ = new PopoverContainer(kind, {}, environment, builders.updateCards);
        }
    }
    bareColumn(this)->addWidget(view_);
}

// A `sensorsContent` builder in the table replaces the default sensors content. The default is
// used only when that builder is empty or returns null.
SensorsModulePopover::SensorsModulePopover(DashboardModel& model, const ViewEnvironment& environment,
                                           const ModuleViewBuilders& builders, QWidget* parent)
    : QWidget(parent), model_(model) {
    QWidget* content = nullptr;
    if (builders.sensorsContent) content = builders.sensorsContent(model, environment);
    if (content == nullptr) {
        auto* sensors = new SensorsPopoverContent(model.sensors, environment);
        // The sensors content brings its own width and 10-point margins for a dropdown of its own;
        // inside the container, which pads 12 points, it takes the column's width as the other
        // modules' cards do, less beside the dropdown's scroll bar.
        sensors->layout()->setContentsMargins(0, 0, 0, 0);
        sensors->setMinimumWidth(0);
        sensors->setMaximumWidth(QWIDGETSIZE_MAX);
        sensors->setSizePolicy(QSizePolicy::Preferred, sensors->sizePolicy().verticalPolicy());
        if (environment.sidePanelAnchorReporter) {
            // The sensors content reports in its own points; the environment's reporter takes window
            // points.
            sensors->setAnchorReporter([sensors, reporter = *environment.sidePanelAnchorReporter](
                                           const std::string& id, Rect frame) {
                if (!reporter.report) return;
                // Maps the content's top-left into window points. If the content sits at (12, 40)
                // in the window, a frame at x 5 is reported at x 17.
                const QPoint origin = sensors->mapTo(sensors->window(), QPoint(0, 0));
                reporter.report(id, {frame.x + origin.x(), frame.y + origin.y(), frame.width, frame.height});
            });
        }
        content = sensors;
        // Only the default content is kept here, so custom content does not get the appearance
        // push in `showEvent`.
        sensors_ = sensors;
    }
    bareColumn(this)->addWidget(
        new PopoverContainer(ModuleKind::sensors, {content}, environment, builders.updateCards));
}

// Order matters. The stored setting is pushed into the model and recorded in `lastSeen_` before
// `watch` starts, so that push is not written back.
void SensorsModulePopover::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The sensors content keeps its own appearance; give it the dropdown's.
    if (sensors_ != nullptr) sensors_->setAppearance(appearanceOf(this));
    const bool stored = model_.preferences.settings(ModuleKind::sensors).showsPerformance;
    model_.sensors.setShowsCPUPerformance(stored);
    lastSeen_ = stored;
    watch();
}

void SensorsModulePopover::hideEvent(QHideEvent* event) {
    // Ending the observation here means flag changes made while hidden are not saved. The next
    // show reloads the stored value.
    observation_.cancel();
    QWidget::hideEvent(event);
}

// The first closure reads the flag so the observation tracks it; the second runs after a change
// and saves it. Comparing with `lastSeen_` skips writing settings when the value has not really
// changed.
void SensorsModulePopover::watch() {
    observation_ = Observation::rearming([this] { (void)model_.sensors.showsCPUPerformance(); },
                                         [this] {
                                             const bool now = model_.sensors.showsCPUPerformance();
                                             if (now == lastSeen_) return;
                                             lastSeen_ = now;
                                             model_.preferences.update(
                                                 ModuleKind::sensors,
                                                 [now](ModuleSettings& s) { s.showsPerformance = now; });
                                         });
}

// `layout_` is created in the initializer list, so `rebuild` can add the first view at once.
WeatherModulePopover::WeatherModulePopover(DashboardModel& model, const ViewEnvironment& environment,
                                           const ModuleViewBuilders& builders, QWidget* parent)
    : QWidget(parent),
      model_(model),
      environment_(environment),
      builders_(builders),
      layout_(bareColumn(this)) {
    rebuild();
    // The tracked reads are the weather settings, the selected place, the highlighted day and,
    // only when a store exists, its states. A change to any of these schedules a rebuild.
    observation_ = Observation::rearming(
        [this] {
            (void)model_.preferences.weather();
            (void)model_.weather.selectedLocationID();
            (void)model_.weather.highlightedDay();
            if (const std::shared_ptr<WeatherStateSource>& source = model_.weather.source())
                (void)source->states();
        },
        [this] {
            // `pending_` merges every change within one event-loop turn into a single queued
            // rebuild.
            if (pending_) return;
            pending_ = true;
            QTimer::singleShot(0, this, [this] { refresh(); });
        });
}

void WeatherModulePopover::hideEvent(QHideEvent* event) {
    // The note belongs to one showing of the dropdown.
    refreshNote_->reset();
    QWidget::hideEvent(event);
}

// Calling this directly rebuilds at once and clears `pending_`, so the queued timer then does
// nothing.
void WeatherModulePopover::refresh() {
    if (!pending_) return;
    pending_ = false;
    rebuild();
}

void WeatherModulePopover::rebuild() {
    const WeatherSettings settings = model_.preferences.weather();
    WeatherModuleModel& weather = model_.weather;
    // The place to show comes from the settings and the current selection. None leads to the
    // empty-state card.
    location_ = PopoverRootRules::shownWeatherLocation(settings, weather.selectedLocationID());
    const VNActions actions = environment_.actions;
    QWidget* view = nullptr;
    if (!location_) {
        auto* card = new Card(std::nullopt);
        card->addContent(new WrappedText(PopoverRootRules::weatherEmptyText(settings.isEnabled),
                                         VNFont::label, VNColor::textSecondary));
        card->addContent(new TextButton(PopoverRootRules::weatherSettingsButtonTitle(),
                                        textTint(ModuleKind::weather),
                                        [actions] { actions.openPreferences(ModuleKind::weather); }));
        view = new PopoverContainer(ModuleKind::weather, {card}, environment_, builders_.updateCards);
    } else if (builders_.weather) {
        WeatherModuleModel* model = &weather;
        const std::shared_ptr<WeatherStateSource>& source = weather.source();
        WeatherPopoverActions popoverActions{
            {},
            [model](const std::string& id) {
                model->setSelectedLocationID(id);
                // `onSelect` is called only when it is both present and set.
                if (const auto& onSelect = model->onSelect(); onSelect && *onSelect) (*onSelect)(id);
            },
            [actions] { actions.openPreferences(ModuleKind::weather); },
            weather.showDay(),
        };
        std::optional<WeatherState> state;
        if (source) {
            // A weak pointer keeps the refresh action from holding the store alive. If the store
            // has gone or the id does not parse as a UUID, the action answers unavailable.
            popoverActions.refresh = [held =
                                          std::weak_ptr<WeatherStateSource>(source)](const std::string& id) {
                const std::shared_ptr<WeatherStateSource> current = held.lock();
                const std::optional<UUID> place = UUID::fromString(id);
                if (!current || !place) return ManualRefreshResult::unavailable();
                return current->refresh(*place);
            };
            // The state is passed only when the store has an entry for this place's id. Otherwise
            // it stays empty.
            if (const auto found = source->states().find(location_->id); found != source->states().end())
                state = found->second;
        }
        // `now` is read at rebuild time. `refreshNote_` is shared with the view, so the note
        // outlives this rebuild.
        view = builders_.weather(WeatherPopoverInputs{
            *location_, settings.locations, std::move(state), settings, std::chrono::system_clock::now(),
            weather.highlightedDay(), std::move(popoverActions), environment_, std::nullopt, refreshNote_,
            builders_.updateCards});
    }
    if (view == nullptr)
        view = new PopoverContainer(ModuleKind::weather, {}, environment_, builders_.updateCards);
    // The old view is removed and hidden now but deleted only later, so it is not destroyed while
    // one of its own handlers may still be running.
    if (view_ != nullptr) {
        layout_->removeWidget(view_);
        view_->deleteLater();
        view_->hide();
    }
    view_ = view;
    layout_->addWidget(view_);
}

}  // namespace varnel
