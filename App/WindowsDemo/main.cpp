// varnel-windows-demo: shows the status strip, opens the dropdown of its leftmost item (the first
// visible module) with a side panel beside it, saves a picture of the whole screen and quits.
// For looking at the windows on a display or under Xvfb:
//   xvfb-run -s "-screen 0 1440x900x24" varnel-windows-demo windows.png
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "App/StatusItems/FirstMenuBar.h"
#include "App/StatusItems/StatusItemButton.h"
#include "App/Windows/PopoverController.h"
#include "App/Windows/QtEventMonitoring.h"
#include "App/Windows/SidePanelController.h"
#include "UI/Qt/PopoverPlaceholderContent.h"
#include "UI/Qt/QtMainExecutor.h"
#include "UI/Qt/QtScreens.h"
#include "UI/Qt/QtStripHost.h"

int main(int argc, char** argv) {
    using namespace varnel;
    // The only argument is the picture's path. Any other count exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: varnel-windows-demo <picture.png>\n");
        return 2;
    }
    QApplication application(argc, argv);
    QtMainExecutor main;
    QtScreens screens;
    DashboardModel model;
    // CPU figures with hasData set, so its status item has something to draw.
    model.cpu.setUser(0.31);
    model.cpu.setSystem(0.12);
    model.cpu.setHasData(true);
    FirstMenuBar bar(model, main, "");
    bar.updateAll();

    QtEventMonitoring events(screens);
    NotificationCenter workspace, distributed;
    PopoverDismissal dismissal(events, workspace, distributed,
                               static_cast<int>(QCoreApplication::applicationPid()));
    PopoverController popovers(dismissal, screens);
    popovers.keepsOpen = true;
    SidePanelController panels(screens, main);

    // The steps are timed at 500, 1000 and 2000 ms so that each one runs after the windows of the
    // one before have shown.
    QTimer::singleShot(500, [&] {
        StatusItemID leftmost = 0;
        // Keeps the last item in the bar's order that is not an "other" item. 0 is left when none
        // qualifies, and then no dropdown opens.
        for (StatusItemID id : bar.host().bar().order())
            if (const auto* item = bar.host().bar().item(id); item != nullptr && !item->isOther)
                leftmost = id;
        if (leftmost == 0) return;
        const ModuleKind kind = model.visibleModules().front().kind;
        auto button = std::make_shared<StatusItemButton>(bar.host(), leftmost, &bar.host().window());
        popovers.toggle(kind, button, std::nullopt, std::nullopt, false, {}, model, {});
    });
    QTimer::singleShot(1000, [&] {
        // The side panel needs an open dropdown to stand beside and to take its anchors from.
        if (popovers.popover() == nullptr || !popovers.openKind()) return;
        const ModuleKind kind = *popovers.openKind();
        panels.show(
            *popovers.popover(), PopoverPlaceholderContent::detailsAnchor(kind), popovers.sidePanelAnchors(),
            model.preferences.appearance(), std::nullopt, {}, [kind](double maxHeight) {
                return std::make_unique<PopoverPlaceholderContent>(kind, maxHeight, std::nullopt, false);
            });
    });
    // Stays 1 unless the picture is saved, so a failed save or an early quit exits with 1.
    int status = 1;
    QTimer::singleShot(2000, [&] {
        const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(0);
        status = picture.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
        // The dropdown's visibility is written to stderr as well, next to the picture.
        std::fprintf(stderr, "%s\n", popovers.visibilityDescription().c_str());
        QCoreApplication::quit();
    });
    QApplication::exec();
    // After the event loop ends, the dropdown and panel are closed while the objects they use are
    // still alive.
    popovers.close();
    panels.close();
    return status;
}
