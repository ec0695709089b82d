/*
 * Lists the screens Qt knows, primary first and the rest in Qt's order, each with its full and
 * available geometry as rectangles, and reports the pointer's global position.
 */
#include "UI/Qt/QtScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace varnel {

namespace {

Rect rectOf(const QRect& r) {
    return {static_cast<double>(r.x()), static_cast<double>(r.y()), static_cast<double>(r.width()),
            static_cast<double>(r.height())};
}

ScreenDescription describe(const QScreen& screen) {
    return {screen.name().toStdString(), rectOf(screen.geometry()), rectOf(screen.availableGeometry())};
}

}  // namespace

std::vector<ScreenDescription> QtScreens::screens() const {
    std::vector<ScreenDescription> all;
    const QScreen* primary = QGuiApplication::primaryScreen();
    // With no primary screen the list is every screen in Qt's order; otherwise the primary is
    // skipped in the loop so it appears once.
    if (primary != nullptr) all.push_back(describe(*primary));
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary) all.push_back(describe(*screen));
    return all;
}

Point QtScreens::cursor() const {
    const QPoint p = QCursor::pos();
    return {static_cast<double>(p.x()), static_cast<double>(p.y())};
}

}  // namespace varnel
