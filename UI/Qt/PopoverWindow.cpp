#include "UI/Qt/PopoverWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/X11WindowProperties.h"
#include "UI/Values/VNColor.h"

namespace varnel {

PopoverWindow::PopoverWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("VarnelPopover"));
    setWindowRole(objectName());
}

void PopoverWindow::setContent(std::unique_ptr<DropdownContent> content) {
    delete content_;
    content_ = content.release();
    if (content_ == nullptr) return;
    content_->setParent(this);
    content_->setGeometry(0, contentTop(), static_cast<int>(contentSize_.width),
                          static_cast<int>(contentSize_.height));
    content_->show();
}

void PopoverWindow::setContentSize(Size size) {
    // Asked again after every layout request of the content: the same size changes nothing, and
    // placing the window again would repaint all of it.
    if (size == contentSize_ && content_ != nullptr &&
        content_->geometry() ==
            QRect(0, contentTop(), static_cast<int>(size.width), static_cast<int>(std::ceil(size.height))))
        return;
    contentSize_ = size;
    setFixedSize(static_cast<int>(std::ceil(size.width)),
                 static_cast<int>(std::ceil(size.height)) + arrowHeight);
    if (content_ != nullptr)
        content_->setGeometry(0, contentTop(), static_cast<int>(size.width),
                              static_cast<int>(std::ceil(size.height)));
    if (isVisible()) place();
}

void PopoverWindow::layOutUnseen() {
    if (isVisible()) return;
    setAttribute(Qt::WA_DontShowOnScreen, true);
    show();
}

void PopoverWindow::showRelativeTo(Rect rect) {
    if (testAttribute(Qt::WA_DontShowOnScreen)) {
        hide();
        setAttribute(Qt::WA_DontShowOnScreen, false);
    }
    positioningRect_ = rect;
    place();
    giveFirstFrameAsBackground();
    show();
    raise();
    activateWindow();
}

void PopoverWindow::giveFirstFrameAsBackground() {
    // The server draws a window's background the moment it maps it, while the window's own first
    // paint follows only once the application hears of the mapping: with its first frame as its
    // background, the window is never on the screen empty. The background goes after that paint,
    // so that a later change of size shows no stale picture.
    (void)winId();
    const qreal ratio = devicePixelRatioF();
    QImage frame(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    render(&frame, QPoint(), QRegion(), QWidget::DrawChildren);
    firstFrameAsBackground_ = X11WindowProperties::setBackgroundPicture(*this, frame);
}

void PopoverWindow::setPositioningRect(Rect rect) {
    positioningRect_ = rect;
    place();
}

void PopoverWindow::place() {
    const double anchorX = positioningRect_.center().x;
    double x = anchorX - width() / 2.0;
    const QPoint probe(static_cast<int>(anchorX), static_cast<int>(positioningRect_.center().y));
    if (const QScreen* screen = QGuiApplication::screenAt(probe) ? QGuiApplication::screenAt(probe)
                                                                 : QGuiApplication::primaryScreen()) {
        const QRect usable = screen->availableGeometry();
        x = std::clamp(
            x, static_cast<double>(usable.left()),
            std::max(static_cast<double>(usable.left()), static_cast<double>(usable.right() + 1 - width())));
    }
    double y = positioningRect_.maxY();
    bool above = false;
    if (const QScreen* screen = QGuiApplication::screenAt(probe) ? QGuiApplication::screenAt(probe)
                                                                 : QGuiApplication::primaryScreen()) {
        // A rectangle low on the screen (an item in a panel at the bottom) has the window above it,
        // growing upwards from it, when it has no room below.
        const QRect usable = screen->availableGeometry();
        const double roomBelow = usable.bottom() + 1 - positioningRect_.maxY();
        const double roomAbove = positioningRect_.y - usable.top();
        above = roomBelow < height() && roomAbove > roomBelow;
        if (above) y = positioningRect_.y - height();
        // Wholly on the screen's usable part: never over a panel along the top edge, and never past
        // the bottom (a window taller than the room below its item moves up).
        y = std::clamp(
            y, static_cast<double>(usable.top()),
            std::max(static_cast<double>(usable.top()), static_cast<double>(usable.bottom() + 1 - height())));
    }
    const double arrowX = std::clamp(anchorX - x, 14.0, std::max(14.0, width() - 14.0));
    const QPoint at(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    if (at != placedAt_) placeKept_ = 0;
    placedAt_ = at;
    move(at);
    if (above != above_) {
        above_ = above;
        if (content_ != nullptr) content_->move(0, contentTop());
        update();
    }
    // Without a compositing manager the transparent pixels around the arrow and the corners come
    // out black: what lies under the window is taken before it shows and drawn there instead. The
    // whole height of the screen is taken, since the window grows and moves up or down as its
    // content changes, while it covers that place itself.
    if (!isVisible()) {
        backdrop_ = QPixmap();
        QScreen* screen = QGuiApplication::primaryScreen();
        if (screen != nullptr && !X11WindowProperties::isCompositing()) {
            const QRect whole = screen->geometry();
            backdropOrigin_ = QPoint(at.x(), whole.top());
            backdrop_ = screen->grabWindow(0, at.x(), whole.top(), width(), whole.height());
        }
    }
    // Moving the window repaints nothing of it; a moved arrow repaints the band it lies in.
    if (arrowX != arrowX_) {
        arrowX_ = arrowX;
        update(above_ ? QRect(0, height() - arrowHeight - 2, width(), arrowHeight + 2)
                      : QRect(0, 0, width(), arrowHeight + 2));
    }
}

void PopoverWindow::keepPlace(bool askServer) {
    // A window manager may put a just-mapped window elsewhere than it was placed: openbox, busy,
    // put a dropdown that grew as it was being mapped in the screen's top left corner, over a panel
    // at the top, and left it there, at times without Qt taking the move in. The dropdown's place
    // is its own (it is never dragged): it is looked at once the move has been handled.
    if (!placedAt_ || placeKept_ >= placeKeptAgainstMoves) return;
    askServer_ = askServer_ || askServer;
    if (placeCheckPending_) return;
    placeCheckPending_ = true;
    QTimer::singleShot(0, this, [this] {
        const bool serverAsked = std::exchange(askServer_, false);
        placeCheckPending_ = false;
        if (!placedAt_ || testAttribute(Qt::WA_DontShowOnScreen) || !isVisible() ||
            placeKept_ >= placeKeptAgainstMoves)
            return;
        if (pos() != *placedAt_) {
            ++placeKept_;
            move(*placedAt_);
            return;
        }
        // Where Qt believes the window stands is not always where it is: after a new geometry told
        // by the server, the server is asked.
        if (!serverAsked) return;
        const QPoint wanted = *placedAt_ + (geometry().topLeft() - pos());
        if (const std::optional<QPoint> actual = X11WindowProperties::rootPosition(*this);
            actual && *actual != wanted) {
            ++placeKept_;
            X11WindowProperties::moveTo(*this, wanted);
        }
    });
}

void PopoverWindow::requestClose() {
    closeRequested_ = true;
    close();
    closeRequested_ = false;
}

void PopoverWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    QWidget::closeEvent(event);
    if (onDidClose) {
        auto call = onDidClose;
        call();
    }
}

QRegion PopoverWindow::clearMargins() const {
    // The band the arrow stands in, and a square at each rounded corner of the body (its radius
    // and the outline's pixel).
    constexpr int corner = 12;
    const int band = arrowHeight + 2;
    const int top = above_ ? 0 : arrowHeight;
    const int bottom = above_ ? height() - arrowHeight : height();
    QRegion margins(above_ ? QRect(0, height() - band, width(), band) : QRect(0, 0, width(), band));
    for (const int y : {top, bottom - corner})
        for (const int x : {0, width() - corner})
            margins += QRect(x, y, corner, corner);
    return margins;
}

QRect PopoverWindow::bodyInterior() const {
    // The body's outline runs half a pixel inside the window and, at the corners, along a radius
    // of 10: a margin of the radius and the outline's pixel on every side clears both.
    constexpr int margin = 12;
    const int top = above_ ? 0 : arrowHeight;
    const int bottom = above_ ? height() - arrowHeight : height();
    return QRect(QPoint(margin, top + margin), QPoint(width() - margin - 1, bottom - margin - 1));
}

void PopoverWindow::setFrameLog(const std::string& file) {
    frameLog_.reset(file.empty() ? nullptr : std::fopen(file.c_str(), "a"));
}

bool PopoverWindow::event(QEvent* event) {
    if (!frameLog_ || event->type() != QEvent::UpdateRequest) return handle(event);
    const auto start = std::chrono::steady_clock::now();
    const bool handled = handle(event);
    const auto took =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::fprintf(frameLog_.get(), "frame %lld\n", static_cast<long long>(took.count()));
    std::fflush(frameLog_.get());
    return handled;
}

bool PopoverWindow::nativeEvent(const QByteArray& type, void* message, qintptr* result) {
    if (X11WindowProperties::isConfigureNotify(type, message)) keepPlace(true);
    return QWidget::nativeEvent(type, message, result);
}

bool PopoverWindow::handle(QEvent* event) {
    if (event->type() == QEvent::Move && placedAt_ && pos() != *placedAt_) keepPlace(false);
    // Before a repaint, the layouts the new figures asked for: each level of the content posts its
    // parent's request only once its own is done, so without this the figures would be painted in
    // their old places and again in their new ones.
    if (event->type() == QEvent::UpdateRequest) {
        constexpr int deepestNesting = 24;
        for (int level = 0; level < deepestNesting; ++level)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    // The content has no layout of this window's: a change of its size hint arrives as a layout
    // request here.
    if (event->type() == QEvent::LayoutRequest && onContentSizeChange) {
        auto call = onContentSizeChange;
        call();
    }
    return QWidget::event(event);
}

void PopoverWindow::showEvent(QShowEvent* event) {
    // Before the window is mapped: a dropdown belongs to the strip, not to the taskbar or pager.
    X11WindowProperties::setType(*this, X11WindowProperties::WindowType::utility);
    X11WindowProperties::skipTaskbarAndPager(*this);
    QWidget::showEvent(event);
}

void PopoverWindow::paintEvent(QPaintEvent* event) {
    if (firstFrameAsBackground_) {
        // This paint reaches the screen before the next turn of the event loop.
        firstFrameAsBackground_ = false;
        QTimer::singleShot(0, this, [this] {
            if (!firstFrameAsBackground_) X11WindowProperties::clearBackgroundPicture(*this);
        });
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is worked out again only when the window's size or the arrow changed: a repaint
    // of a card repaints the part of the window under it.
    if (outlineSize_ != size() || outlineArrowX_ != arrowX_ || outlineAbove_ != above_) {
        QPainterPath path;
        // The arrow points up from the top edge, or down from the bottom one when the window is above.
        const double top = above_ ? 0 : arrowHeight;
        const QRectF body(0.5, top + 0.5, width() - 1.0, height() - arrowHeight - 1.0);
        path.addRoundedRect(body, 10, 10);
        const double base = above_ ? height() - arrowHeight - 1.0 : arrowHeight + 1.0;
        const double tip = above_ ? height() - 0.5 : 0.5;
        QPainterPath arrow;
        arrow.moveTo(arrowX_ - arrowHeight, base);
        arrow.lineTo(arrowX_, tip);
        arrow.lineTo(arrowX_ + arrowHeight, base);
        arrow.closeSubpath();
        outline_ = path.united(arrow);
        outlineSize_ = size();
        outlineArrowX_ = arrowX_;
        outlineAbove_ = above_;
    }
    if (!backdrop_.isNull()) {
        // The opaque body covers the rest: the backdrop is copied only into the clear margins, a few
        // rows each, one rectangle at a time. Under the repaint's clip of several rectangles Qt copies
        // a picture span by span and hands a tall one to its thread pool.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        const QPoint offset = geometry().topLeft() - backdropOrigin_;
        for (const QRect& part : clearMargins() & event->region())
            painter.drawPixmap(part, backdrop_, part.translated(offset));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // The dropdown's own background token, the colour its content is drawn on.
    const Color background = VNColor::popoverBackground.resolve(appearanceOf(this));
    const QColor fill =
        QColor::fromRgbF(static_cast<float>(background.red), static_cast<float>(background.green),
                         static_cast<float>(background.blue), static_cast<float>(background.alpha));
    // A repaint of cards lies inside the body, away from its rounded corners and outline, where the
    // outline filled with an opaque colour gives every pixel that colour: those rectangles are
    // filled as they are, without rasterising the whole outline under the clip.
    // The painter's clip is the repainted region, in whole device pixels; a pixel more around the
    // interior is still filled body.
    const QRect interior = bodyInterior();
    if (fill.alpha() == 255 && interior.contains(event->region().boundingRect())) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(interior.adjusted(-1, -1, 1, 1), fill);
        return;
    }
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(fill);
    painter.drawPath(outline_);
}

}  // namespace varnel
