/*
 * Shows a frameless, always-on-top strip across the top of the primary screen. The strip draws the
 * visible CPU and memory modules as pictures beside a clock. updateAll asks the menu bar renderer
 * for one scale-2 bitmap per module that has data, copies each into a QImage and requests a
 * repaint. paintEvent then lays out the clock and the pictures from the right edge leftwards. The
 * renderer is built over the measurer, symbol images and canvas factory, so those are created
 * first. When the snapshot environment variable names a file, a timer saves the strip as a PNG
 * every five seconds.
 */
#include "App/StripWindow.h"

#include <QAction>
#include <QDateTime>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>
#include <cstdio>

#include "App/Diagnostics.h"
#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/Qt/OffscreenRendering.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/QtTextMeasurer.h"

namespace varnel {

namespace {

// Non-finite input gives a dash. Otherwise the fraction is clamped to 0..1 and rounded to a whole
// percent, so 0.456 gives "46%" and 1.3 gives "100%".
std::string percentText(double fraction) {
    if (!std::isfinite(fraction)) return "–";
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", std::round(std::clamp(fraction, 0.0, 1.0) * 100));
    return text;
}

QImage toImage(const Bitmap& bitmap) {
    // This QImage only wraps the bitmap's bytes; the copy below owns its pixels, so the picture
    // stays valid once the bitmap is gone. A device pixel ratio of 2 makes Qt draw it at half its
    // pixel size.
    QImage image(bitmap.bytes(), bitmap.width(), bitmap.height(), bitmap.bytesPerRow(),
                 QImage::Format_ARGB32_Premultiplied);
    QImage copy = image.copy();
    copy.setDevicePixelRatio(2);
    return copy;
}

}  // namespace

StripWindow::StripWindow(DashboardModel& model, const std::vector<QAction*>& actions)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      model_(model),
      measurer_(std::make_unique<QtTextMeasurer>()),
      symbols_(std::make_unique<QtSymbolImages>()),
      canvases_(makeQtCanvasFactory()),
      renderer_(std::make_unique<MenuBarRenderer>(*measurer_, *symbols_, *canvases_)) {
    for (QAction* action : actions)
        addAction(action);
    // Without a primary screen the strip falls back to 1280 wide at the origin.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        setGeometry(area.x(), area.y(), area.width(), height);
    } else {
        resize(1280, height);
    }
    show();
    // The snapshot timer runs only when the variable is set and not empty.
    if (const char* file = std::getenv("VARNEL_STRIP_SNAPSHOT"); file != nullptr && *file != '\0') {
        snapshotFile_ = QString::fromLocal8Bit(file);
        connect(&snapshotTimer_, &QTimer::timeout, this, [this] { saveSnapshot(); });
        snapshotTimer_.start(5000);
    }
}

StripWindow::~StripWindow() = default;

void StripWindow::updateAll() {
    items_.clear();
    for (const ModuleSettings& settings : model_.visibleModules()) {
        std::vector<BarPart> parts;
        if (settings.kind == ModuleKind::cpu && model_.cpu.hasData()) {
            parts.push_back({BarPart::Symbol{"cpu", BarTone::primary()}});
            parts.push_back({BarPart::Text{percentText(model_.cpu.total()), "100%"}});
        } else if (settings.kind == ModuleKind::memory && model_.memory.hasData()) {
            parts.push_back({BarPart::Symbol{"memorychip", BarTone::primary()}});
            parts.push_back({BarPart::Text{percentText(model_.memory.usedFraction()), "100%"}});
        } else {
            continue;
        }
        // Scale 2 here matches the device pixel ratio that toImage sets.
        const BarImage image = renderer_->image(MenuBarSnapshot(settings.kind, std::move(parts), 2), false);
        // Inserting at the front reverses the order: paintEvent draws items_ from the clock
        // leftwards, so the first visible module ends up leftmost. A module without data, or with
        // an empty bitmap, leaves no gap.
        if (!image.bitmap.isEmpty()) items_.insert(items_.begin(), toImage(image.bitmap));
    }
    update();
}

void StripWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(236, 236, 236));
    // Another application's item at the right edge: a clock.
    const QString clock = QDateTime::currentDateTime().toString("ddd HH:mm");
    const int clockWidth = painter.fontMetrics().horizontalAdvance(clock) + 16;
    int right = width() - clockWidth;
    painter.setPen(Qt::black);
    painter.drawText(QRect(right, 0, clockWidth, height), Qt::AlignCenter, clock);
    for (const QImage& image : items_) {
        // The logical size is pixels over the ratio, rounded up; a 61-pixel-wide image at ratio 2
        // takes 31. Each item gets 4 points of margin on either side and is centred vertically in
        // the 24-point strip.
        const int w = static_cast<int>(std::ceil(image.width() / image.devicePixelRatio()));
        const int h = static_cast<int>(std::ceil(image.height() / image.devicePixelRatio()));
        right -= w + 8;
        painter.drawImage(QPoint(right + 4, (height - h) / 2), image);
    }
}

void StripWindow::saveSnapshot() {
    // grab renders the widget as it stands now. A failed save only writes a diagnostic, and the
    // timer tries again on its next tick.
    if (!grab().save(snapshotFile_, "PNG")) writeDiagnostic("cannot save the strip snapshot");
}

}  // namespace varnel
