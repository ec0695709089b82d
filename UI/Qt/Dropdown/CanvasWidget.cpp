#include "UI/Qt/Dropdown/CanvasWidget.h"

#include <QEvent>
#include <QImage>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>
#include "UI/Drawing/Bitmap.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/QtCanvas.h"
#include "UI/Qt/QtFonts.h"

namespace varnel {

namespace {

// Whether the pixels of `from` starting at (x, y) reach over the whole of a bitmap of `size` points at
// `scale`.
bool covers(const Bitmap& from, QSize size, double scale, int x, int y) {
    return x >= 0 && y >= 0 && from.width() - x >= std::ceil(size.width() * scale) &&
           from.height() - y >= std::ceil(size.height() * scale);
}

// Copies the pixels of `from` starting at (x, y) into `to` from its top left corner, as far as both
// reach.
void copyRows(const Bitmap& from, Bitmap& to, int x, int y) {
    if (x < 0 || y < 0 || x >= from.width() || y >= from.height()) return;
    const int columns = std::min(to.width(), from.width() - x);
    const int rows = std::min(to.height(), from.height() - y);
    const auto source = from.pixels();
    const auto target = to.pixels();
    for (int row = 0; row < rows; ++row) {
        const auto start = source.begin() + static_cast<std::ptrdiff_t>(y + row) * from.width() + x;
        std::copy(start, start + columns, target.begin() + static_cast<std::ptrdiff_t>(row) * to.width());
    }
}

// The bitmaps a window's canvas widgets draw their repainted parts in, each with an image over it
// and a painter left begun on that image: the parts repainted pass after pass come in a few sizes,
// and a painter begun on a new image costs Qt a new paint engine and state each time. Kept by the
// window for the sizes drawn last, up to a window's worth of pixels, and let go when it hides.
// Main thread.
class PartBitmaps final : public QObject {
public:
    struct Part {
        QSize size;
        double scale = 1;
        Bitmap bitmap;
        QImage image;
        QtCanvas::Scratch scratch;
        unsigned paint = 0;  // the last paint event that took it
    };

    /// The window's parts, made on first use.
    static PartBitmaps& of(QWidget& window) {
        static const QString name = QStringLiteral("varnel.partBitmaps");
        auto* kept = window.findChild<QObject*>(name, Qt::FindDirectChildrenOnly);
        if (kept != nullptr) return *static_cast<PartBitmaps*>(kept);
        auto* made = new PartBitmaps(window);
        made->setObjectName(name);
        return *made;
    }

    /// Starts a paint event: what it takes is not handed out again until the next.
    void beginPaint() noexcept { ++paint_; }

    /// A bitmap of `size` points at `scale` with its image and scratch, not taken in this paint,
    /// cleared unless `cleared` is false (the caller covers every pixel of it); none when the window
    /// keeps no part that large (the caller draws on its own bitmap).
    Part* take(QSize size, double scale, bool cleared) {
        auto found = std::find_if(parts_.begin(), parts_.end(), [&](const std::unique_ptr<Part>& part) {
            return part->size == size && part->scale == scale && part->paint != paint_;
        });
        std::unique_ptr<Part> part;
        if (found != parts_.end()) {
            part = std::move(*found);
            parts_.erase(found);
            if (cleared) std::fill(part->bitmap.pixels().begin(), part->bitmap.pixels().end(), 0u);
        } else {
            std::optional<Bitmap> bitmap = Bitmap::make(
                Size{static_cast<double>(size.width()), static_cast<double>(size.height())}, scale);
            if (!bitmap || bitmap->width() == 0) return nullptr;
            const long long pixels = static_cast<long long>(bitmap->width()) * bitmap->height();
            if (pixels > budget()) return nullptr;
            // The least recently taken go first; those taken in this paint are the last ones.
            while (!parts_.empty() && kept() + pixels > budget() && parts_.front()->paint != paint_)
                parts_.erase(parts_.begin());
            if (kept() + pixels > budget()) return nullptr;
            part = std::make_unique<Part>(Part{size, scale, std::move(*bitmap), QImage(), {}, 0});
            part->image = QImage(part->bitmap.bytes(), part->bitmap.width(), part->bitmap.height(),
                                 part->bitmap.bytesPerRow(), QImage::Format_ARGB32_Premultiplied);
            setPointResolution(part->image);
        }
        part->paint = paint_;
        parts_.push_back(std::move(part));
        return parts_.back().get();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && watched == parent()) parts_.clear();
        return false;
    }

private:
    explicit PartBitmaps(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
    }

    long long budget() const {
        const double scale = window_.devicePixelRatioF();
        return static_cast<long long>(std::ceil(window_.width() * scale) *
                                      std::ceil(window_.height() * scale));
    }
    long long kept() const {
        long long sum = 0;
        for (const auto& part : parts_)
            sum += static_cast<long long>(part->bitmap.width()) * part->bitmap.height();
        return sum;
    }

    QWidget& window_;
    std::vector<std::unique_ptr<Part>> parts_;
    unsigned paint_ = 0;
};

}  // namespace

void CanvasWidget::paintEvent(QPaintEvent* event) {
    if (isBlank()) return;
    QPainter painter(this);
    // The device painted on: the window's backing store, or the image of QWidget::render.
    const QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    const double scale = device ? device->devicePixelRatioF() : devicePixelRatioF();
    paintScale_ = scale;
    const AppearanceVariant appearance = appearanceOf(this);
    const Size whole{static_cast<double>(width()), static_cast<double>(height())};
    const Bitmap* under = backdrop(whole, scale, appearance);
    if (under != nullptr && under->scale() != scale) under = nullptr;
    // Only the parts to repaint are drawn, each on its own: figures changed at the top and at the
    // bottom of a card repaint two small parts of it, not the box holding both. A region in many
    // pieces is drawn as that box.
    constexpr int mostParts = 16;
    const QRegion region = event->region().intersected(rect());
    std::vector<QRect> parts;
    if (region.rectCount() > mostParts)
        parts.push_back(region.boundingRect());
    else
        parts.assign(region.begin(), region.end());
    PartBitmaps& kept = PartBitmaps::of(*window());
    kept.beginPaint();
    std::vector<Bitmap> bitmaps;
    std::vector<WidgetPicture> pictures;
    bitmaps.reserve(parts.size());
    for (const QRect& part : parts) {
        const int x = static_cast<int>(std::lround(part.x() * scale));
        const int y = static_cast<int>(std::lround(part.y() * scale));
        // A kept bitmap the backdrop covers wholly is not cleared first: the copy writes every pixel.
        const bool covered = under != nullptr && covers(*under, part.size(), scale, x, y);
        PartBitmaps::Part* reused = kept.take(part.size(), scale, !covered);
        if (reused == nullptr) {
            std::optional<Bitmap> bitmap = Bitmap::make(
                Size{static_cast<double>(part.width()), static_cast<double>(part.height())}, scale);
            if (!bitmap || bitmap->width() == 0) continue;
            bitmaps.push_back(std::move(*bitmap));
        }
        Bitmap& drawn = reused != nullptr ? reused->bitmap : bitmaps.back();
        if (under != nullptr) copyRows(*under, drawn, x, y);
        {
            QtCanvas canvas(drawn, reused != nullptr ? &reused->image : nullptr,
                            reused != nullptr ? &reused->scratch : nullptr);
            // Painted while the window waits: no shape of it may go to Qt's thread pool.
            canvas.setOwnRasterAbove(ownRasterRows);
            canvas.translate(-part.x(), -part.y());
            draw(canvas, whole, appearance);
        }
        QImage image(drawn.bytes(), drawn.width(), drawn.height(), drawn.bytesPerRow(),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        pictures.push_back({QPointF(part.topLeft()), std::move(image)});
    }
    drawWidgetPictures(painter, pictures);
}

const Bitmap* CanvasWidget::backdrop(Size, double, AppearanceVariant) const { return nullptr; }

const Bitmap* KeptPicture::get(Size size, double scale, AppearanceVariant appearance,
                               const std::function<void(Canvas&)>& draw) const {
    if (!bitmap_ || size_ != size || bitmap_->scale() != scale || appearance_ != appearance) {
        bitmap_ = Bitmap::make(size, scale);
        if (!bitmap_) return nullptr;
        QtCanvas canvas(*bitmap_);
        canvas.setOwnRasterAbove(widgetRasterRows);
        draw(canvas);
        size_ = size;
        appearance_ = appearance;
    }
    return &*bitmap_;
}

bool CanvasWidget::event(QEvent* event) {
    if (event->type() == QEvent::DynamicPropertyChange) update();
    return QWidget::event(event);
}

}  // namespace varnel
