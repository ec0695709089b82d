#pragma once

#include <QLayout>

namespace varnel {

/// A layout of one child (the first item; later ones are ignored) that keeps the child at its ideal
/// size (its size hint) against the trailing edge, centred vertically: its own ideal size is the
/// child's, its minimum width 0. Given less width than the child needs, the child reaches past the
/// leading edge, and the widget holding the layout clips it there, so a picture too wide for its
/// place loses its leading part instead of being squeezed. Main thread.
class TrailingFit final : public QLayout {
public:
    explicit TrailingFit(QWidget* parent = nullptr);
    ~TrailingFit() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    QList<QLayoutItem*> items_;
};

}  // namespace varnel
