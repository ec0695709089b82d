/*
 * Draws a process's application icon in a fixed 16-point widget that ignores the mouse. When no
 * icon is found, it draws a rounded placeholder with a gear symbol instead. Lookups go through one
 * source and one cache shared by the whole process. `setSource` installs the source and empties
 * the caches, and `lookUp` asks the caches by process id or desktop file id, loading files through
 * `loadIcon`. `releasePopoverCaches` drops the cached images and calls the source's `forget`.
 * Until a source is set, every widget shows the placeholder.
 */
#include "UI/Qt/Dropdown/AppIcon.h"

#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include "UI/Drawing/Bitmap.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Drawing/SymbolTable.h"
#include "UI/Dropdown/AppIconCaches.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Values/VNColor.h"

namespace varnel {

namespace {

constexpr double side = 16;
constexpr double placeholderRadius = 4;
constexpr double symbolSize = 8;
// Icons are kept at 64 pixels a side: enough for a 16-point frame at four pixels per point.
constexpr int keptPixels = 64;

// The source and caches shared by every AppIcon, reached only through `state()`, whose
// function-local static is created on first use.
struct IconState {
    std::shared_ptr<AppIconSource> source;
    AppIconCaches<QImage> caches;
};

IconState& state() {
    static IconState shared;
    return shared;
}

// The icon file as a square image of `keptPixels`, the drawing centred at its aspect; none when the
// file cannot be read as an image.
std::optional<QImage> loadIcon(const std::optional<std::filesystem::path>& path) {
    // No path means no icon, and the widget falls back to the placeholder.
    if (!path) return std::nullopt;
    const QString file = QString::fromStdString(path->string());
    QImage image(keptPixels, keptPixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Only the lowercase extensions take the vector path, rendered straight at the kept size; any
    // other file goes to QImageReader.
    if (path->extension() == ".svg" || path->extension() == ".svgz") {
        QSvgRenderer renderer(file);
        if (!renderer.isValid()) return std::nullopt;
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        // The aspect ratio is kept, and the part of the square the drawing doesn't cover stays
        // transparent from the fill above.
        renderer.render(&painter, QRectF(0, 0, keptPixels, keptPixels));
        return image;
    }
    QImageReader reader(file);
    const QImage read = reader.read();
    if (read.isNull()) return std::nullopt;
    // A 128 × 64 image scales to 64 × 32 and is drawn at (0, 16), leaving transparent bands above
    // and below it.
    const QImage scaled = read.scaled(keptPixels, keptPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&image);
    painter.drawImage(QPointF((keptPixels - scaled.width()) / 2.0, (keptPixels - scaled.height()) / 2.0),
                      scaled);
    return image;
}

}  // namespace

AppIcon::AppIcon(std::optional<std::int32_t> pid, std::optional<std::string> desktopFileID, QWidget* parent)
    : CanvasWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setProcess(pid, std::move(desktopFileID));
}

void AppIcon::setProcess(std::optional<std::int32_t> pid, std::optional<std::string> desktopFileID) {
    // A null result (no source, no path or an unreadable file) makes `draw` use the placeholder;
    // `update()` schedules the repaint either way.
    image_ = lookUp(pid, desktopFileID);
    update();
}

std::optional<QImage> AppIcon::lookUp(std::optional<std::int32_t> pid,
                                      const std::optional<std::string>& desktopFileID) {
    IconState& icons = state();
    AppIconSource* source = icons.source.get();
    // Without a source, every lookup gives none.
    if (source == nullptr) return std::nullopt;
    // The loaders turn the source's icon path for a process id or a desktop file id into an image;
    // the caches decide which loader runs.
    return icons.caches.icon(
        pid, desktopFileID, [source](std::int32_t id) { return loadIcon(source->processIcon(id)); },
        [source](std::string_view id) { return loadIcon(source->desktopFileIcon(id)); });
}

void AppIcon::setSource(std::shared_ptr<AppIconSource> source) {
    state().source = std::move(source);
    // The cached images came from the previous source, so they are dropped when the source
    // changes.
    state().caches.release();
}

QSize AppIcon::sizeHint() const { return {static_cast<int>(side), static_cast<int>(side)}; }

void AppIcon::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    if (image_) {
        // Resized smoothly into a bitmap of the frame at the paint's scale.
        if (auto bitmap = Bitmap::make(size, paintScale())) {
            // This QImage wraps the bitmap's bytes without copying them, so the painting lands in
            // the bitmap.
            QImage target(bitmap->bytes(), bitmap->width(), bitmap->height(), bitmap->bytesPerRow(),
                          QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&target);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(0, 0, bitmap->width(), bitmap->height()), *image_);
            // Painting is ended before the bitmap is handed to the canvas.
            painter.end();
            canvas.drawImage(*bitmap, {0, 0, size.width, size.height});
        }
        return;
    }
    // The placeholder is a rounded square of radius 4 in the track colour, with an 8-point gear
    // symbol centred on it. The symbol is skipped when its image is empty.
    CanvasPath square;
    square.addRoundedRect({0, 0, size.width, size.height}, placeholderRadius, placeholderRadius);
    canvas.setFillColor(VNColor::track.resolve(appearance));
    canvas.fillPath(square);
    constexpr FontSpec symbolFont{symbolSize, FontWeight::semibold, false, FontDesign::standard};
    const Bitmap& symbol = widgetSymbols().image("gearshape.2", VNColor::textSecondary.resolve(appearance),
                                                 paintScale(), symbolFont.size);
    if (!symbol.isEmpty()) {
        const Size point = symbol.pointSize();
        canvas.drawImage(symbol, {(size.width - point.width) / 2, (size.height - point.height) / 2,
                                  point.width, point.height});
    }
}

// Frees the shared images, unlike `setSource`, and also calls the source's `forget` when a source
// is set.
void releasePopoverCaches() {
    IconState& icons = state();
    icons.caches.release();
    if (icons.source) icons.source->forget();
}

}  // namespace varnel
