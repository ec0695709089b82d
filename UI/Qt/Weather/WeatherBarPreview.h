#pragma once

#include <QWidget>
#include <optional>
#include "UI/MenuBar/MenuBarRenderer.h"
#include "UI/Weather/WeatherBarContent.h"

namespace varnel {

/// The weather status item as the settings show it before it is chosen: the content's picture drawn
/// exactly as the status item draws it (`WeatherBarContent::image`) at the screen's scale (at least
/// 2) and in the widget's light or dark appearance, a template picture tinted with the primary text
/// colour. Its size is the picture's size in points; it is one accessibility element named by the
/// content's spoken label. It keeps no state but the content and its last picture, which it draws
/// again when the content, the appearance or the scale changes. Main thread; `renderer` outlives
/// it.
class WeatherBarPreview final : public QWidget {
public:
    WeatherBarPreview(WeatherBarContent content, MenuBarRenderer& renderer, QWidget* parent = nullptr);

    const WeatherBarContent& content() const noexcept { return content_; }
    void setContent(WeatherBarContent content);
    /// The picture for the current appearance and scale (drawn again when either changed).
    const BarImage& image() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    WeatherBarContent content_;
    MenuBarRenderer& renderer_;
    struct Drawn {
        BarImage image;
        bool dark = false;
        double scale = 0;
    };
    mutable std::optional<Drawn> drawn_;
};

}  // namespace varnel
