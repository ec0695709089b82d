#pragma once

#include <QLayout>
#include <QList>
#include "UI/Settings/FlowRows.h"

namespace varnel {

/// A layout that places its items at their ideal sizes left to right in wrapping rows, `gap`
/// points apart on a row and between rows, each centred vertically in its row (see `FlowRows`).
/// Its height follows the width it is given. Main thread.
class FlowLayout final : public QLayout {
public:
    explicit FlowLayout(double gap, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<Size> sizes() const;

    FlowRows rows_;
    QList<QLayoutItem*> items_;
};

}  // namespace varnel
