#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include "Platform/Desktop/AppIconSource.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"

namespace varnel {

/// A process's application icon, scaled smoothly to the widget's frame (16 by 16 points in a row), or
/// the placeholder: a `VNColor.track` rounded square (radius 4) with "gearshape.2" at 8 points,
/// semibold, in `VNColor.textSecondary`. Looked up through the process-wide icon caches, which ask the
/// installed `AppIconSource` each pid and identifier at most once until `releasePopoverCaches()`.
/// Main thread.
class AppIcon final : public CanvasWidget {
public:
    explicit AppIcon(std::optional<std::int32_t> pid = std::nullopt,
                     std::optional<std::string> desktopFileID = std::nullopt, QWidget* parent = nullptr);

    void setProcess(std::optional<std::int32_t> pid, std::optional<std::string> desktopFileID);
    /// The image drawn; none for the placeholder.
    const std::optional<QImage>& image() const noexcept { return image_; }

    /// The icon of a pid and identifier through the caches (what the widget draws).
    static std::optional<QImage> lookUp(std::optional<std::int32_t> pid,
                                        const std::optional<std::string>& desktopFileID);
    /// Installs the source the caches ask (none by default: every icon is the placeholder; the
    /// application installs the desktop's); empties the caches.
    static void setSource(std::shared_ptr<AppIconSource> source);

    QSize sizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;

private:
    std::optional<QImage> image_;
};

/// Empties the pid icon cache, then the identifier icon cache, and lets the source forget what it
/// indexed. Called when a dropdown closes.
void releasePopoverCaches();

}  // namespace varnel
