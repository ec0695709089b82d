/*
 * Shows the side panel in one reusable frameless tool window. show swaps in new content, applies
 * the appearance and stay-on-top level, and sizes the window with sidePanelSize. It then places
 * the window at the frame the caller's FrameRule gives for that size. showEvent sets the window's
 * X11 type and taskbar properties before each mapping, so they survive a change of flags.
 */
#include "UI/Qt/SidePanelWindow.h"

#include <QApplication>
#include <QVBoxLayout>
#include <cmath>

#include "UI/Dropdown/SidePanelPlacement.h"
#include "UI/Qt/AppearancePalette.h"
#include "UI/Qt/X11WindowProperties.h"

namespace varnel {

SidePanelWindow::SidePanelWindow() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The content paints the rounded background; the corners outside it stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("VarnelSidePanel"));
    // The window role is set to the object name.
    setWindowRole(objectName());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

Size SidePanelWindow::size(const DropdownContent& content, double maxHeight) {
    // The width is always sidePanelWidth. The height is the content's fitting height at that
    // width, passed with maxHeight to sidePanelSize.
    return sidePanelSize(content.fittingHeight(sidePanelWidth), maxHeight);
}

void SidePanelWindow::show(std::unique_ptr<DropdownContent> content, double maxHeight,
                           std::optional<AppearancePreference> appearance, bool staysOnTop,
                           const FrameRule& frame) {
    applyAppearance(*this, appearance.value_or(AppearancePreference::system));
    // The flag is changed only when it differs, because changing window flags on a shown Qt widget
    // hides it.
    if (staysOnTop != windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        setWindowFlag(Qt::WindowStaysOnTopHint, staysOnTop);
    // The old content is deleted before the new one is added, so the layout holds one content
    // widget at a time.
    clearContent();
    // From here the window holds the raw pointer, and clearContent deletes it.
    content_ = content.release();
    layout()->addWidget(content_);
    // The size is computed from the content now in the layout and turned into a frame by the rule.
    setFrameRect(frame(size(*content_, maxHeight)));
    QWidget::show();
    raise();
}

void SidePanelWindow::clearContent() {
    // Deleting null does nothing, so this can be called when the panel has no content.
    delete content_;
    content_ = nullptr;
}

Rect SidePanelWindow::frameRect() const {
    const QRect g = geometry();
    return {static_cast<double>(g.x()), static_cast<double>(g.y()), static_cast<double>(g.width()),
            static_cast<double>(g.height())};
}

void SidePanelWindow::setFrameRect(Rect frame) {
    // Each coordinate is rounded to the nearest integer, with halves rounded away from zero: an x
    // of 10.5 becomes 11.
    setGeometry(static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)),
                static_cast<int>(std::lround(frame.width)), static_cast<int>(std::lround(frame.height)));
}

void SidePanelWindow::showEvent(QShowEvent* event) {
    // Before the window is mapped (again after a change of its flags): a utility window of the
    // dropdown, out of the taskbar and pager.
    X11WindowProperties::setType(*this, X11WindowProperties::WindowType::utility);
    X11WindowProperties::skipTaskbarAndPager(*this);
    QWidget::showEvent(event);
}

}  // namespace varnel
