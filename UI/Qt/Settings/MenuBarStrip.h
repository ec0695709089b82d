#pragma once

#include <QWidget>
#include <optional>
#include <utility>
#include <vector>
#include "Foundation/Observation.h"
#include "UI/MenuBar/BarItemSpec.h"
#include "UI/MenuBar/BarOnScreen.h"

namespace varnel {

class BarRoundModel;
class DashboardModel;
class MenuBarRenderer;

/// A read-only picture of all of the application's menu bar items side by side, in the order the
/// menu bar shows them (with ellipsis marks where other applications' items stand), 16 points
/// apart, on the imitation menu bar, at its ideal size: never wrapped or squeezed. Laid out as on a
/// screen with a notch when `onNotchScreen` is set. Pictures draw from `data`'s figures. Follows
/// the model one event-loop turn after a change. Main thread; the references outlive it.
class MenuBarStrip final : public QWidget {
public:
    MenuBarStrip(DashboardModel& model, const BarRoundModel& roundModel, MenuBarRenderer& renderer,
                 bool onNotchScreen, QWidget* parent = nullptr);
    ~MenuBarStrip() override;

    using Items = std::vector<std::pair<BarOnScreen::Slot, std::optional<BarItemSpec>>>;
    const Items& items() const noexcept { return built_; }
    void refresh();

private:
    Items current() const;
    void rebuild();

    DashboardModel& model_;
    const BarRoundModel& data_;
    MenuBarRenderer& renderer_;
    bool onNotchScreen_;
    Items built_;
    QWidget* backdrop_ = nullptr;
    Observation observation_;
};

}  // namespace varnel
