#pragma once

#include <QWidget>
#include <string>
#include <vector>
#include "UI/Drawing/FontSpec.h"
#include "UI/Values/ColorPair.h"

namespace varnel {

/// A text of the fans card in one font and colour: on one line at its own width, or (`wraps`)
/// broken at the spaces over as many lines as the width it is given needs, growing in height to
/// show them all. Its text changes in place. Main thread.
class FanTextLine final : public QWidget {
public:
    FanTextLine(FontSpec font, AdaptiveColor color, bool wraps, QWidget* parent = nullptr);

    void setText(std::string text);
    const std::string& text() const noexcept { return text_; }
    void setColor(AdaptiveColor color);
    /// Keeps the text from the screen reader (a figure something else speaks).
    void setSilent() {
        silent_ = true;
        setAccessibleName(QString());
    }
    /// The lines drawn at the present width.
    const std::vector<std::string>& lines() const noexcept { return lines_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();

    std::string text_;
    FontSpec font_;
    AdaptiveColor color_;
    bool wraps_;
    bool silent_ = false;
    std::vector<std::string> lines_;
};

}  // namespace varnel
