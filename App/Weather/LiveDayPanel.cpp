/*
 * Keeps one weather day panel shown through the shared SidePanelController. The panel widget is
 * created inside a factory that is handed to the controller. This object keeps a QPointer to that
 * widget and the controller's show count from the moment it was shown. `panel()` returns the
 * widget only while it is alive, the controller still shows this id, and no other show has
 * happened since. `show` refills an open panel for the same place and otherwise shows a new one;
 * `update` rebuilds from a newer store report; `close` acts only on this object's panel.
 */
#include "App/Weather/LiveDayPanel.h"

#include <QWidget>
#include "App/Windows/SidePanelController.h"
#include "UI/Dropdown/SidePanelAnchors.h"
#include "Weather/Store/WeatherStore.h"

namespace varnel {

LiveDayPanel::LiveDayPanel(SidePanelController& panels, Host host)
    : panels_(panels), host_(std::move(host)) {}

WeatherDayPanel* LiveDayPanel::panel() const {
    // Null in any of three cases: the widget was destroyed, another id is shown, or the controller
    // has shown again since (its count moved on from `showCount_`).
    if (panel_.isNull() || panels_.shownID != shownID || panels_.showCount() != showCount_) return nullptr;
    return panel_.data();
}

WeatherDayPanelModel::Inputs LiveDayPanel::inputs(const WeatherLocation& location,
                                                  const WeatherReport& report, Date day) const {
    // Without host functions, the units default to metric and the time to the system clock.
    return {.location = location,
            .report = report,
            .day = day,
            .units = host_.units ? host_.units() : WeatherUnits::metric(),
            .now = host_.now ? host_.now() : std::chrono::system_clock::now(),
            .locale = std::nullopt,
            .staticRendering = false};
}

bool LiveDayPanel::show(const WeatherLocation& location, const WeatherReport& report, Date day,
                        const std::string& anchor, std::function<void()> onClose) {
    QWidget* owner = host_.owner ? host_.owner() : nullptr;
    // With no open dropdown there is no owner window, so nothing is shown and the result is false.
    if (owner == nullptr) return false;
    const std::shared_ptr<SidePanelAnchors> anchors = host_.anchors ? host_.anchors() : nullptr;
    // Another day of the place shown: the open panel takes it and moves to its row.
    if (WeatherDayPanel* open = panel(); open != nullptr && open->inputs().location.id == location.id) {
        open->setInputs(inputs(location, report, day));
        // The new caller's `onClose` replaces the old one, so only the latest requester is told
        // when the panel closes.
        panels_.onClose = std::move(onClose);
        // With anchors, the panel follows the new row. Without them, the existing top is set again
        // so that the window refits the new content.
        if (anchors)
            panels_.follow(anchors, anchor, *owner);
        else if (panels_.placement())
            panels_.setTop(panels_.placement()->top);
        return true;
    }
    WeatherDayPanelModel::Inputs first = inputs(location, report, day);
    panels_.show(*owner, anchor, anchors, host_.appearance ? host_.appearance() : std::nullopt,
                 std::string(shownID), std::move(onClose),
                 [this, first = std::move(first)](double maxHeight) {
                     // The close button closes the controller's panel only while it is still this
                     // one, so it never closes another place's panel.
                     auto content = std::make_unique<WeatherDayPanel>(first, maxHeight, [this] {
                         if (panel() != nullptr) panels_.close();
                     });
                     // `panel()` sees the new widget at the end of `show` only if the factory has
                     // run by then.
                     panel_ = content.get();
                     return content;
                 });
    // Taken after the show, so that `panel()` matches this show and no later one.
    showCount_ = panels_.showCount();
    // False when no widget was built or the controller has no window, for example with no screen
    // to place it on.
    return panel() != nullptr && panels_.window() != nullptr;
}

void LiveDayPanel::update(const WeatherStore& store) {
    WeatherDayPanel* open = panel();
    if (open == nullptr) return;
    const WeatherDayPanelModel::Inputs& shown = open->inputs();
    const auto state = store.states().find(shown.location.id);
    // Nothing is rebuilt when the store has no state or no report for the place, or when its
    // report equals the one shown.
    if (state == store.states().end() || !state->second.report || *state->second.report == shown.report)
        return;
    open->setInputs(inputs(shown.location, *state->second.report, shown.day));
    // The content's height may change, so the top is set again and the window refits.
    if (panels_.placement()) panels_.setTop(panels_.placement()->top);
}

void LiveDayPanel::close() {
    // Only this object's panel is closed; a panel shown since under another id stays open.
    if (panel() != nullptr) panels_.close();
}

}  // namespace varnel
