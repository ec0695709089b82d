#pragma once

namespace varnel {

class MenuBarController;
class QtStripHost;

/// Shows the controller's item menus (right click or Control-click) as a QMenu popping up under
/// the item in the strip (or under the point where the panel clicked it), and hands them to the
/// desktop's panel as the items' menus there. The strip must outlive the controller's use of it.
/// GUI thread only.
void installMenuPopup(MenuBarController& controller, QtStripHost& strip);

}  // namespace varnel
