/*
 * Builds a text-only tool button that owns a `QMenu` and opens it on press. Callers fill the menu
 * with `addItem` and `addDivider`, and `clearItems` empties it. Each item runs its own callback
 * when triggered, and the returned `QAction` lets the caller adjust it further. The menu takes on
 * the button's appearance every time it is about to show.
 */
#include "UI/Qt/Settings/FormMenuButton.h"

#include <QMenu>
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

FormMenuButton::FormMenuButton(std::string title, QWidget* parent)
    : QToolButton(parent), menu_(new QMenu(this)) {
    setText(QString::fromStdString(title));
    setFont(widgetFont(VNTextStyle::body));
    // The menu is a separate window, so it needs the font set on it as well.
    menu_->setFont(widgetFont(VNTextStyle::body));
    setMenu(menu_);
    // The menu is a window of its own: it takes the page's light or dark each time it opens.
    connect(menu_, &QMenu::aboutToShow, this, [this] { takeOpenersAppearance(menu_, this); });
    // `InstantPopup` opens the menu on the press itself, with no separate arrow part.
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Fixed in both directions, so the button keeps its hint size in a row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize FormMenuButton::sizeHint() const { return QToolButton::sizeHint() + QSize(14, 0); }

void FormMenuButton::clearItems() { menu_->clear(); }

// The callback is moved into the slot, and an empty one makes the item do nothing. The
// "destructive" property is set on every item, false by default.
QAction* FormMenuButton::addItem(const std::string& title, bool enabled, std::function<void()> action,
                                 bool destructive) {
    QAction* item = menu_->addAction(QString::fromStdString(title));
    item->setEnabled(enabled);
    item->setProperty("destructive", destructive);
    connect(item, &QAction::triggered, this, [action = std::move(action)] {
        if (action) action();
    });
    return item;
}

void FormMenuButton::addDivider() { menu_->addSeparator(); }

}  // namespace varnel
