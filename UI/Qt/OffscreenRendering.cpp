/*
 * Starts a Qt GUI or widget application on the offscreen platform unless one already exists, hands
 * out the Qt canvas factory, and converts between Bitmap and PNG files. State keeps argc and argv
 * alive for as long as the application, which Qt requires. Both PNG functions treat the bitmap as
 * premultiplied ARGB32.
 */
#include "UI/Qt/OffscreenRendering.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <cstring>
#include "UI/Qt/QtCanvas.h"

namespace varnel {

struct OffscreenApplication::State {
    int argc = 1;
    char name[16] = "varnel";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> application;
};

OffscreenApplication::OffscreenApplication(Kind kind) : state_(std::make_unique<State>()) {
    // When an application already exists, `application` stays empty, so destroying this object
    // leaves that application alone.
    if (QGuiApplication::instance() != nullptr) return;  // one exists already: use it
    // Set before construction, because the application picks its platform plugin when it is built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (kind == Kind::widgets)
        state_->application = std::make_unique<QApplication>(state_->argc, state_->argv);
    else
        state_->application = std::make_unique<QGuiApplication>(state_->argc, state_->argv);
}

OffscreenApplication::~OffscreenApplication() = default;

void OffscreenApplication::processEvents() {
    // Deferred deletions are sent first because processEvents alone does not carry them out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

std::unique_ptr<CanvasFactory> makeQtCanvasFactory() { return std::make_unique<QtCanvasFactory>(); }

bool writePNG(const Bitmap& bitmap, const std::string& path) {
    if (bitmap.isEmpty()) return false;
    // The QImage wraps the bitmap's bytes without copying them; the PNG is then written with
    // straight alpha.
    const QImage image(bitmap.bytes(), bitmap.width(), bitmap.height(), bitmap.bytesPerRow(),
                       QImage::Format_ARGB32_Premultiplied);
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    // 2835 dots per metre is 72 dpi. At scale 2, 2835 × 2 + 0.5 = 5670.5, which truncates to 5670
    // (144 dpi).
    const int dotsPerMeter = static_cast<int>(2835 * bitmap.scale() + 0.5);  // 72 dpi per point
    out.setDotsPerMeterX(dotsPerMeter);
    out.setDotsPerMeterY(dotsPerMeter);
    return out.save(QString::fromStdString(path), "PNG");
}

std::optional<Bitmap> readPNG(const std::string& path, double scale) {
    QImage image;
    if (!image.load(QString::fromStdString(path), "PNG")) return std::nullopt;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto bitmap = Bitmap::make(image.width(), image.height(), scale);
    if (!bitmap) return std::nullopt;
    // Rows are copied one at a time because the QImage's row stride need not equal bytesPerRow.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(bitmap->bytes() + static_cast<std::ptrdiff_t>(y) * bitmap->bytesPerRow(),
                    image.constScanLine(y), static_cast<std::size_t>(bitmap->bytesPerRow()));
    return bitmap;
}

}  // namespace varnel
