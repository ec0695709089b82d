#pragma once

#include <QLayout>
#include <QWidget>

namespace varnel {

/// The layout of a widget that wraps one child widget (a card built on `Card`): the child fills the
/// widget and the widget's size hint is the child's, asked afresh each time (nothing is cached, so a
/// child whose height follows its width is seen at once). Main thread.
class SingleChildLayout final : public QLayout {
public:
    SingleChildLayout(QWidget* parent, QWidget* child);
    ~SingleChildLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    QLayoutItem* item_ = nullptr;
};

}  // namespace varnel
