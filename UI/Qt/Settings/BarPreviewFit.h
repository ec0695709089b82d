#pragma once

#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace varnel {

/// Shows a menu bar preview whole while its ideal width (its size hint) fits the width offered, and
/// otherwise in a horizontal scroll view with scroll indicators that starts at its trailing end, where
/// the menu bar's items are. Each time the scroll view comes on, one event-loop turn later it scrolls
/// the `focus` widget (inside the content; none for most previews) to the middle of the visible
/// width. Either way the preview takes the full width offered and stands in it by `alignment`. The
/// content's size is never changed. Main thread.
class BarPreviewFit final : public QWidget {
public:
    /// Takes `content`.
    BarPreviewFit(Qt::Alignment alignment, QWidget* content, QWidget* focus = nullptr,
                  QWidget* parent = nullptr);

    bool scrolls() const noexcept { return scrolls_; }
    QWidget* content() const noexcept { return content_; }
    QScrollArea* scrollArea() const noexcept { return scrollArea_; }
    /// Measures the content again and switches between whole and scrolling when the width asks for it
    /// (also done on every resize and whenever the content's size hint changes).
    void measure();
    /// The widget to bring to the middle when the preview scrolls (none: the trailing end); taken
    /// the next time the scroll view comes on.
    void setFocusWidget(QWidget* focus) { focus_ = focus; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setScrolls(bool scrolls);
    void placeWhole();
    void centreFocus();

    Qt::Alignment alignment_;
    QWidget* content_;
    QPointer<QWidget> focus_;
    QWidget* whole_;
    QScrollArea* scrollArea_;
    bool scrolls_ = false;
};

}  // namespace varnel
