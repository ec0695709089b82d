#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "App/TestSupport/QtTestApplication.h"
#include "App/Windows/EventMonitoring.h"
#include "App/Windows/PopoverController.h"
#include "UI/Dropdown/ScreenSpace.h"
#include "UI/Qt/DropdownContent.h"

namespace varnel::testing {

/// Screens set by the test, the primary first.
class FixedScreens final : public ScreenSource {
public:
    std::vector<ScreenDescription> all;
    Point pointer{};
    // Returns a copy of `all`, so a test may change `all` between calls.
    std::vector<ScreenDescription> screens() const override { return all; }
    Point cursor() const override { return pointer; }
};

/// A status item's button at a fixed place.
class FakeButton final : public PopoverButton {
public:
    // By default the bounds are a 60×24 rectangle at the origin, with no screen frame, no window
    // and a scale of 1.
    Rect boundsRect{0, 0, 60, 24};
    std::optional<Rect> frame;
    QWidget* itemWindow = nullptr;
    double scale = 1;
    Rect bounds() const override { return boundsRect; }
    std::optional<Rect> screenFrame() const override { return frame; }
    QWidget* window() const override { return itemWindow; }
    double zoneScale() const override { return scale; }
};

/// Content of a set fitting height.
class FixedContent final : public DropdownContent {
public:
    explicit FixedContent(double height) : height_(height) {}
    double fittingHeight(double) const override { return height_; }
    void report(const std::string& id, Rect frame) const {
        // Forwards only when a reporter with a set `report` callback exists; otherwise the report
        // is dropped.
        if (anchorReporter() && anchorReporter()->report) anchorReporter()->report(id, frame);
    }

private:
    double height_;
};

/// Monitors kept in maps; the test delivers events to them.
class FakeEventMonitoring final : public EventMonitoring {
public:
    // Global and local monitors draw ids from the one counter `last`, starting at 1, so an id
    // names at most one entry across both maps.
    std::map<MonitorID, std::function<void(const MonitoredEvent&)>> global;
    std::map<MonitorID, std::function<bool(const MonitoredEvent&)>> local;
    std::vector<EventMask> globalMasks, localMasks;
    Point pointer{};
    bool refuseGlobal = false;

    std::optional<MonitorID> addGlobalMonitor(EventMask mask,
                                              std::function<void(const MonitoredEvent&)> handler) override {
        // With `refuseGlobal` set, the request fails and records neither a mask nor a handler.
        if (refuseGlobal) return std::nullopt;
        globalMasks.push_back(mask);
        global.emplace(++last, std::move(handler));
        return last;
    }
    std::optional<MonitorID> addLocalMonitor(EventMask mask,
                                             std::function<bool(const MonitoredEvent&)> handler) override {
        localMasks.push_back(mask);
        local.emplace(++last, std::move(handler));
        return last;
    }
    void removeMonitor(MonitorID monitor) override {
        global.erase(monitor);
        // Erasing from both maps lets one call remove either kind of monitor; an unknown id does
        // nothing.
        local.erase(monitor);
    }
    Point mouseLocation() const override { return pointer; }

    /// A click in another application.
    void clickElsewhere() {
        // Iterates over a copy, so a handler that removes a monitor during delivery does not
        // invalidate the loop. Each handler receives a default event.
        auto copy = global;
        for (auto& [id, handler] : copy)
            handler({});
    }
    /// An event of this application: whether a monitor swallowed it.
    bool deliver(const MonitoredEvent& event) {
        // Handlers run in ascending id order over a copy, and delivery stops at the first one that
        // returns true.
        auto copy = local;
        for (auto& [id, handler] : copy)
            if (handler(event)) return true;
        return false;
    }

private:
    MonitorID last = 0;
};

/// A mouse-down in `window` (nullptr: none).
MonitoredEvent mouseDown(const void* window, std::string windowClass = "QWidget");
/// A key-down.
MonitoredEvent keyDown(PopoverKey key, const void* window = nullptr);
MonitoredEvent escape(const void* window = nullptr);

}  // namespace varnel::testing
