#pragma once

#include <memory>
#include "UI/MenuBar/ClosureMenuItem.h"

class QMenu;
class QWidget;

namespace varnel {

/// Turns a menu given as data into a QMenu: one action per entry with its title, enabled flag and
/// tooltip, separators as separators, and the command key equivalents as Ctrl shortcuts (Ctrl+,
/// and Ctrl+Q). Choosing an action runs its entry's handler on the GUI thread. The QMenu owns
/// copies of the entries, so `model` may go away before it. GUI thread only.
namespace QtStatusItemMenu {
std::unique_ptr<QMenu> make(const MenuModel& model, QWidget* parent = nullptr);
}  // namespace QtStatusItemMenu

}  // namespace varnel
