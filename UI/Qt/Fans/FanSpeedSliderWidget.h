#pragma once

#include <functional>
#include <string>
#include "UI/Qt/Dropdown/CanvasWidget.h"

namespace varnel {

/// A fan's speed slider: a 14-point strip that moves in steps of 50 rpm. A drag reports the speed
/// under the pointer through `onChanged` at each move and commits the speed where it is let go
/// through `onCommit`; a click commits at once; the arrow keys and the screen reader's increment
/// and decrement commit one step each. It keeps no speed of its own: the owner shows what it
/// holds through `setValue`. Main thread.
class FanSpeedSliderWidget final : public CanvasWidget {
public:
    explicit FanSpeedSliderWidget(QWidget* parent = nullptr);

    void setValue(double value);
    void setRange(double lowest, double highest);
    /// The fan's name: the spoken label.
    void setTitle(std::string title);

    double value() const noexcept { return value_; }
    double lowest() const noexcept { return lowest_; }
    double highest() const noexcept { return highest_; }
    const std::string& title() const noexcept { return title_; }
    /// One step up or down, committed: the right and left arrows and the spoken adjustments.
    void step(bool up);

    std::function<void(double)> onChanged;
    std::function<void(double)> onCommit;

    QSize sizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double speedAt(double x) const;
    double value_ = 0;
    double lowest_ = 0;
    double highest_ = 0;
    std::string title_;
    bool dragging_ = false;
};

}  // namespace varnel
