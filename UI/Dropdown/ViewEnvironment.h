#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include "UI/Drawing/Geometry.h"
#include "UI/Dropdown/CardOrderStore.h"
#include "UI/Dropdown/SidePanelAnchors.h"
#include "UI/Values/NetworkUnit.h"
#include "UI/Values/VNActions.h"

namespace varnel {

class DiskHistoryViewModel;
class UpdatesViewModel;

/// The values every dropdown view may need, passed down the widget constructors instead of as
/// arguments. A widget that sets one passes its children a changed copy. Each starts at its default.
struct ViewEnvironment {
    /// The application's actions; closures that do nothing by default.
    VNActions actions;
    /// The disk-history view model of the long-range charts; none by default.
    std::shared_ptr<DiskHistoryViewModel> diskHistory;
    /// The unit network rates are shown in; bytes by default.
    NetworkUnit networkUnit = NetworkUnit::bytes;
    /// Where card columns read and write their order; none by default (cards cannot be moved).
    std::optional<CardOrderStore> cardOrder;
    /// The update cards' model; none by default (no update cards).
    std::shared_ptr<UpdatesViewModel> updates;
    /// Where side-panel anchors are reported; none by default.
    std::optional<SidePanelAnchorReporter> sidePanelAnchorReporter;
    /// Whether the weather views render as a still picture: no menus, at most 6 hours and no
    /// scrolling in the hourly strip, the attribution as plain text. The application never sets it;
    /// a host that renders the dropdown into an image does.
    bool weatherStaticRendering = false;

    /// A copy with `change` applied, for a widget's children.
    template <typename Change>
    ViewEnvironment with(Change&& change) const {
        ViewEnvironment copy = *this;
        change(copy);
        return copy;
    }
};

}  // namespace varnel
