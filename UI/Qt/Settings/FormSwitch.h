#pragma once

#include <QAbstractButton>

namespace varnel {

/// The switch of the settings forms: a capsule, the accent colour while on and a light track while
/// off, with a round knob at the side of its state. Regular 32 × 18 points, small 26 × 15. Checkable:
/// a click or Space toggles it and emits `toggled`; a disabled switch draws at 40 % and takes no
/// input. Main thread.
class FormSwitch final : public QAbstractButton {
public:
    enum class Size { regular, small };
    explicit FormSwitch(Size size = Size::regular, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Size size_;
};

}  // namespace varnel
