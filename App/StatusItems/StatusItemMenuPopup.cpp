#include "App/StatusItems/StatusItemMenuPopup.h"

#include <QMenu>
#include <QPoint>

#include "App/StatusItems/MenuBarController.h"
#include "UI/Qt/QtStatusItemMenu.h"
#include "UI/Qt/QtStripHost.h"

namespace varnel {

void installMenuPopup(MenuBarController& controller, QtStripHost& strip) {
    QtStripHost* host = &strip;
    controller.showMenu = [host](StatusItemID item, const MenuModel& model) {
        const auto frame = host->screenFrame(item);
        if (!frame) return;
        // The menu owns copies of its entries; it deletes itself once closed.
        QMenu* menu = QtStatusItemMenu::make(model, &host->window()).release();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(QPoint(static_cast<int>(frame->x), static_cast<int>(frame->maxY())));
    };
}

}  // namespace varnel
