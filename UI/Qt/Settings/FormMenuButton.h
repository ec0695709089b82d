#pragma once

#include <QToolButton>
#include <functional>
#include <string>

class QMenu;

namespace varnel {

/// A pop-up menu button of the settings forms: its title in the body font with a menu indicator,
/// opening its menu on a press. Items are added in order with their action and state; a destructive
/// item carries the property "destructive" for the desktop's style. Main thread.
class FormMenuButton final : public QToolButton {
public:
    explicit FormMenuButton(std::string title, QWidget* parent = nullptr);

    /// Empties the menu.
    void clearItems();
    QAction* addItem(const std::string& title, bool enabled, std::function<void()> action,
                     bool destructive = false);
    void addDivider();
    QMenu* itemsMenu() const noexcept { return menu_; }
    /// The style's size with room for the menu indicator beside the title.
    QSize sizeHint() const override;

private:
    QMenu* menu_;
};

}  // namespace varnel
