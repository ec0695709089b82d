#include "App/StatusItems/StatusItemMenuPopup.h"

#include <QMenu>
#include <QPoint>
#include <memory>
#include <optional>
#include <utility>

#include "App/StatusItems/MenuBarController.h"
#include "UI/Qt/QtStatusItemMenu.h"
#include "UI/Qt/QtStripHost.h"

namespace varnel {

void installMenuPopup(MenuBarController& controller, QtStripHost& strip) {
    QtStripHost* host = &strip;
    // A panel about to show an item's menu asks for it as a right click would: the menu the
    // controller then shows is taken instead of shown.
    auto taken = std::make_shared<std::optional<MenuModel>>();
    auto taking = std::make_shared<bool>(false);
    host->setTrayMenus([host, taken, taking](StatusItemID item) {
        taken->reset();
        *taking = true;
        host->click(item, StatusClick{StatusClickButton::right, 0, false});
        *taking = false;
        return std::exchange(*taken, std::nullopt);
    });
    controller.showMenu = [host, taken, taking](StatusItemID item, const MenuModel& model) {
        if (*taking) {
            *taken = model;
            return;
        }
        const auto frame = host->screenFrame(item);
        if (!frame) return;
        // The menu owns copies of its entries; it deletes itself once closed.
        QMenu* menu = QtStatusItemMenu::make(model, &host->window()).release();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(QPoint(static_cast<int>(frame->x), static_cast<int>(frame->maxY())));
    };
}

}  // namespace varnel
