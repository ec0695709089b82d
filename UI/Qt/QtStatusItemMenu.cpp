#include "UI/Qt/QtStatusItemMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QString>
#include <type_traits>

#include "UI/Qt/Dropdown/DropdownAppearance.h"

namespace varnel {

namespace {

QString menuText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// A title from data shown as written: the toolkit reads "&" as the mnemonic marker, "&&" as "&".
QString menuTitle(const std::string& text) {
    return menuText(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

/// The command modifier of the key equivalent is Ctrl on this desktop: "," gives Ctrl+, and "q"
/// gives Ctrl+Q.
QKeySequence shortcut(const std::string& keyEquivalent) {
    if (keyEquivalent.empty()) return {};
    return QKeySequence(QStringLiteral("Ctrl+") + menuText(keyEquivalent).toUpper());
}

}  // namespace

std::unique_ptr<QMenu> QtStatusItemMenu::make(const MenuModel& model, QWidget* parent) {
    auto menu = std::make_unique<QMenu>(parent);
    menu->setToolTipsVisible(true);
    // A menu is a window of its own, which inherits no palette: it takes the appearance of where
    // it opens from.
    if (parent != nullptr) takeOpenersAppearance(menu.get(), parent);
    for (const MenuEntry& entry : model.entries) {
        std::visit(
            [&](const auto& value) {
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, MenuSeparator>) {
                    menu->addSeparator();
                } else {
                    QAction* action = menu->addAction(menuTitle(value.title));
                    action->setEnabled(value.isEnabled);
                    if (!value.toolTip.empty()) action->setToolTip(menuText(value.toolTip));
                    action->setShortcut(shortcut(value.keyEquivalent));
                    QObject::connect(action, &QAction::triggered, action, [handler = value.handler] {
                        if (handler) handler();
                    });
                }
            },
            entry);
    }
    return menu;
}

}  // namespace varnel
