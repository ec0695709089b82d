#pragma once

#include <QLayout>
#include "UI/Qt/DropdownContent.h"

class QScrollArea;

namespace varnel {

/// The ideal height of `widget` at `width` points: a dropdown content's fitting height, else its
/// height for the width when it has one, else its size hint's height.
double idealHeight(const QWidget& widget, double width);

/// A layout of one child that reports the child's ideal height however little height it is given:
/// its size is the child's width and the larger of the child's height in the offer and its height
/// for the width with no limit; the child gets the whole bounds, its top-left corner at theirs.
class IdealHeightReporting final : public QLayout {
public:
    explicit IdealHeightReporting(QWidget* parent = nullptr);
    ~IdealHeightReporting() override;

    /// The reported height at `width`.
    double reportedHeight(double width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    QLayoutItem* item_ = nullptr;
};

/// Shows its content whole while it fits `maxHeight` (up to 0.5 points over it), and in a vertical
/// scroll view, at its ideal height, once it is taller. The content's ideal height is measured in
/// both modes at the container's width, each time the container resizes or the content asks for a
/// new layout, so the mode follows the content without flipping back and forth. The container is
/// as tall as the content's ideal height, at most `maxHeight`, the content at the top. Main thread.
class FitOrScroll final : public DropdownContent {
public:
    /// Takes `content`.
    FitOrScroll(double maxHeight, QWidget* content, QWidget* parent = nullptr);

    double maxHeight() const noexcept { return maxHeight_; }
    bool scrolls() const noexcept { return scrolls_; }
    QWidget* content() const noexcept { return content_; }
    /// The scroll view of the scrolling mode (hidden and empty in the other).
    QScrollArea* scrollArea() const noexcept { return scrollArea_; }

    /// Measures the content's ideal height at the current width now and switches the mode when the
    /// limit asks for it (also done on every resize and content layout request).
    void measure();

    double fittingHeight(double width) const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setScrolls(bool scrolls);
    void placeContent();

    double maxHeight_;
    QWidget* content_;
    QWidget* plain_;
    IdealHeightReporting* reporting_;
    QScrollArea* scrollArea_;
    bool scrolls_ = false;
    bool placing_ = false;
};

}  // namespace varnel
