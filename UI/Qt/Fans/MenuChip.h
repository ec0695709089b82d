#pragma once

#include <QAbstractButton>
#include <string>

namespace varnel {

/// Whether `position` (in `widget`'s coordinates) falls within the capsule that fills the widget.
bool capsuleContains(const QWidget& widget, const QPoint& position);

/// The small chip a menu opens from: its title in 11-point semibold and a bold 8-point chevron, 4
/// points apart, on a capsule of the track colour at 70 % opacity, 7 points in left and right and
/// 3.5 above and below. The capsule answers clicks. Main thread.
class MenuChip : public QAbstractButton {
public:
    explicit MenuChip(std::string title = {}, QWidget* parent = nullptr);

    void setTitle(std::string title);
    const std::string& title() const noexcept { return title_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    std::string title_;
};

}  // namespace varnel
