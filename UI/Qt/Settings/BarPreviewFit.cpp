/*
 * Shows the content either whole, laid out inside the private `whole_` holder, or inside a
 * horizontal `QScrollArea`, and moves the one content widget between the two. `measure()` runs on
 * every resize and one turn after the content asks for a new layout. It sizes the content to its
 * ideal size and asks `PreviewFitGeometry` whether that fits the current width. `setScrolls` then
 * swaps the content over when the answer changes. The height hint grows by the scroll bar's height
 * while scrolling, so the widget's fixed height makes room for the bar.
 */
#include "UI/Qt/Settings/BarPreviewFit.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include "UI/Settings/PreviewFitGeometry.h"

namespace varnel {

namespace {

// The size a widget wants: its size hint, at least its minimum size (a widget without a layout has
// no hint of its own).
QSize idealSize(const QWidget& widget) { return widget.sizeHint().expandedTo(widget.minimumSize()); }

}  // namespace

BarPreviewFit::BarPreviewFit(Qt::Alignment alignment, QWidget* content, QWidget* focus, QWidget* parent)
    : QWidget(parent),
      alignment_(alignment),
      content_(content),
      focus_(focus),
      whole_(new QWidget(this)),
      scrollArea_(new QScrollArea(this)) {
    // Expanding horizontally takes the width offered; Fixed vertically pins the height to
    // `sizeHint()`, which includes the scroll bar while scrolling.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    // Not resizable, so the scroll area never stretches or squeezes the content to its viewport;
    // the content keeps its ideal width, which is what makes it scroll.
    scrollArea_->setWidgetResizable(false);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea_->viewport()->setAutoFillBackground(false);
    scrollArea_->setAutoFillBackground(false);
    scrollArea_->hide();
    // The widget starts in the whole state, which matches `scrolls_` being false.
    content_->setParent(whole_);
    content_->resize(idealSize(*content_));
    // The filter watches for `LayoutRequest`, so a change in the content's size hint leads to a
    // new measurement.
    content_->installEventFilter(this);
}

QSize BarPreviewFit::sizeHint() const {
    const QSize content = idealSize(*content_);
    // For example, content of 300×22 with a bar hint 15 high gives 300×37 while scrolling, and
    // 300×22 otherwise.
    const int bar = scrolls_ ? scrollArea_->horizontalScrollBar()->sizeHint().height() : 0;
    return {content.width(), content.height() + bar};
}

// A minimum width of 0 lets layouts offer less than the content's width, and that narrower width
// is what switches on scrolling.
QSize BarPreviewFit::minimumSizeHint() const { return {0, sizeHint().height()}; }

void BarPreviewFit::measure() {
    const double ideal = idealSize(*content_).width();
    content_->resize(idealSize(*content_));
    setScrolls(PreviewFitGeometry::barPreviewFit(ideal, width()) == PreviewFitGeometry::Fit::scrolls);
    if (!scrolls_) placeWhole();
}

void BarPreviewFit::setScrolls(bool scrolls) {
    if (scrolls == scrolls_) {
        // The state is unchanged, but the scroll area still has to follow a resize of this widget.
        if (scrolls_) scrollArea_->setGeometry(rect());
        return;
    }
    scrolls_ = scrolls;
    if (scrolls_) {
        whole_->hide();
        scrollArea_->setWidget(content_);
        content_->setAutoFillBackground(false);  // setWidget makes it opaque
        scrollArea_->setGeometry(rect());
        scrollArea_->show();
        QScrollBar* bar = scrollArea_->horizontalScrollBar();
        bar->setValue(bar->maximum());
        // One turn later, when the scroll view has its final size, the focus goes to the middle.
        QTimer::singleShot(0, this, [this] { centreFocus(); });
    } else {
        // `takeWidget` hands the content back without deleting it. Reparenting hides a widget, so
        // it must be shown again.
        scrollArea_->takeWidget();
        scrollArea_->hide();
        content_->setParent(whole_);
        content_->show();
        whole_->show();
    }
    // The hint's height changes by the bar's height, so the parent layout has to query it again.
    updateGeometry();
}

void BarPreviewFit::placeWhole() {
    whole_->setGeometry(rect());
    const QSize size = idealSize(*content_);
    // `alignedRect` honours the layout direction, so leading and trailing alignments flip in
    // right-to-left layouts.
    const QRect placed = QStyle::alignedRect(layoutDirection(), alignment_, size, whole_->rect());
    content_->setGeometry(placed);
}

void BarPreviewFit::centreFocus() {
    // The queued call can arrive after scrolling was switched off again.
    if (!scrolls_) return;
    QScrollBar* bar = scrollArea_->horizontalScrollBar();
    // `focus_` is a `QPointer`, so a deleted focus widget reads as null here and the view stays at
    // the trailing end.
    if (!focus_) {
        bar->setValue(bar->maximum());
        return;
    }
    const QRect frame(focus_->mapTo(content_, QPoint(0, 0)), focus_->size());
    const double offset = PreviewFitGeometry::centredScrollOffset(
        {static_cast<double>(frame.x()), 0, static_cast<double>(frame.width()), 0}, content_->width(),
        scrollArea_->viewport()->width());
    bar->setValue(static_cast<int>(offset));
}

void BarPreviewFit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    measure();
}

bool BarPreviewFit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::LayoutRequest) {
        // Measuring waits one turn so the content's layout has settled. `updateGeometry` is called
        // now so the parent asks for the new hint.
        QTimer::singleShot(0, this, [this] { measure(); });
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace varnel
