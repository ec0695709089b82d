/*
 * Shows dropdown content either in a plain host or in a scroll area, depending on whether its
 * ideal height exceeds a limit. IdealHeightReporting is the plain host's layout: it holds the one
 * content widget and reports its ideal height, so the plain mode does not squeeze it. FitOrScroll
 * measures the content on every resize and on every layout request its event filter sees.
 * setScrolls moves the content between the layout and the scroll area, and placeContent then sizes
 * it. The placing_ flag stops the layout requests caused by those moves from starting another
 * measure.
 */
#include "UI/Qt/Dropdown/FitOrScroll.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QWidgetItem>
#include <algorithm>
#include <cmath>
#include "UI/Dropdown/PopoverRootRules.h"
#include "UI/Qt/QtCanvas.h"

namespace varnel {

namespace {

// The tiny subtraction keeps 40.0000000001 at 40 instead of rounding it up to 41.
int roundedUp(double points) { return static_cast<int>(std::ceil(points - 1e-9)); }

// The scroll bar of a dropdown taller than its screen: a rounded thumb in the text colour, drawn
// whatever the style, so that the user sees there is more. Painted in bands of rows: Qt hands a fill
// of a tall area to its thread pool, one of a few rows it does itself.
class BandedScrollBar final : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent*) override {
        constexpr int bandRows = 64;  // device rows, below Qt's threshold for its pool
        constexpr double thumbWidth = 6;
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect slider =
            style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        // Nothing is drawn when the style gives no thumb or the range is empty.
        if (slider.isEmpty() || maximum() <= minimum()) return;
        QColor ink = palette().color(QPalette::WindowText);
        // The thumb grows more opaque while it is dragged or hovered.
        ink.setAlphaF(isSliderDown() || underMouse() ? 0.55f : 0.35f);
        // The thumb is 6 points wide and centred, inset 2 points at each end of the style's slider
        // rectangle, and never shorter than 12 points.
        const QRectF thumb((width() - thumbWidth) / 2, slider.top() + 2.0, thumbWidth,
                           std::max(slider.height() - 4.0, 2 * thumbWidth));
        const double ratio = devicePixelRatioF();
        QImage image(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        // The band height is in logical rows: at a ratio of 2, 64 device rows are 32 logical rows.
        const int band = std::max(1, static_cast<int>(bandRows / ratio));
        // Each band draws the whole rounded rectangle clipped to its own rows, so together the
        // bands make one thumb.
        for (int top = static_cast<int>(thumb.top()); top < thumb.bottom(); top += band) {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setClipRect(0, top, width(), band);
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawRoundedRect(thumb, thumbWidth / 2, thumbWidth / 2);
        }
        QPainter painter(this);
        drawWidgetPicture(painter, QPointF(0, 0), image);
    }
};

}  // namespace

double idealHeight(const QWidget& widget, double width) {
    // A dropdown content answers through its own fittingHeight, which may be capped, as
    // FitOrScroll's is.
    if (const auto* content = dynamic_cast<const DropdownContent*>(&widget))
        return content->fittingHeight(width);
    // The width is rounded to the nearest whole point for Qt's integer API.
    if (widget.hasHeightForWidth()) return widget.heightForWidth(static_cast<int>(std::lround(width)));
    return widget.sizeHint().height();
}

IdealHeightReporting::IdealHeightReporting(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
}

IdealHeightReporting::~IdealHeightReporting() { delete item_; }

void IdealHeightReporting::addItem(QLayoutItem* item) {
    // One child only: a second replaces nothing and is dropped with its item.
    if (item_ != nullptr) {
        delete item;
        return;
    }
    item_ = item;
}

int IdealHeightReporting::count() const { return item_ != nullptr ? 1 : 0; }

QLayoutItem* IdealHeightReporting::itemAt(int index) const { return index == 0 ? item_ : nullptr; }

QLayoutItem* IdealHeightReporting::takeAt(int index) {
    if (index != 0 || item_ == nullptr) return nullptr;
    QLayoutItem* taken = item_;
    item_ = nullptr;
    return taken;
}

double IdealHeightReporting::reportedHeight(double width) const {
    if (item_ == nullptr) return 0;
    const QWidget* child = item_->widget();
    const double ideal = child != nullptr ? idealHeight(*child, width) : item_->sizeHint().height();
    // This is the height already offered by the parent, or 0 before any geometry is set;
    // PopoverRootRules combines it with the ideal height.
    const double inOffer = geometry().isValid() ? geometry().height() : 0;
    return PopoverRootRules::idealReportingHeight(inOffer, ideal);
}

QSize IdealHeightReporting::sizeHint() const {
    if (item_ == nullptr) return {0, 0};
    const int width = item_->sizeHint().width();
    // The width is the child's preferred width, and the height is rounded up so the child is never
    // cut.
    return {width, roundedUp(reportedHeight(width))};
}

QSize IdealHeightReporting::minimumSize() const { return {0, 0}; }

int IdealHeightReporting::heightForWidth(int width) const {
    if (item_ == nullptr) return 0;
    const QWidget* child = item_->widget();
    // Unlike reportedHeight, this ignores the offered geometry and gives the ideal height alone.
    return roundedUp(child != nullptr ? idealHeight(*child, width) : item_->sizeHint().height());
}

void IdealHeightReporting::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    if (item_ != nullptr) item_->setGeometry(rect);
}

// A negative limit is treated as 0.
FitOrScroll::FitOrScroll(double maxHeight, QWidget* content, QWidget* parent)
    : DropdownContent(parent),
      maxHeight_(std::max(maxHeight, 0.0)),
      content_(content),
      plain_(new QWidget(this)),
      reporting_(new IdealHeightReporting(plain_)),
      scrollArea_(new QScrollArea(this)) {
    // Starts in the plain mode, with the content in the reporting layout and the scroll area
    // hidden, which matches scrolls_ being false.
    reporting_->addWidget(content_);
    scrollArea_->setVerticalScrollBar(new BandedScrollBar(Qt::Vertical));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    // The scroll area does not resize the content; placeContent sizes it at its ideal height.
    scrollArea_->setWidgetResizable(false);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollArea_->setAutoFillBackground(false);
    scrollArea_->viewport()->setAutoFillBackground(false);
    scrollArea_->hide();
    // A new height of the content shows as a layout request to it (its own layout changed) or to its
    // parent in either mode (its size hint changed).
    content_->installEventFilter(this);
    plain_->installEventFilter(this);
    scrollArea_->viewport()->installEventFilter(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height for width lets parent layouts ask heightForWidth, which caps the content's ideal
    // height at the limit.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

double FitOrScroll::fittingHeight(double width) const {
    // For example, with a limit of 400, an ideal height of 520 gives 400 and an ideal height of
    // 300 gives 300.
    return std::min(idealHeight(*content_, width), maxHeight_);
}

int FitOrScroll::heightForWidth(int width) const { return roundedUp(fittingHeight(width)); }

QSize FitOrScroll::sizeHint() const {
    const int width = std::max(content_->sizeHint().width(), 0);
    // While the content reports no width, the height is measured at the popover width.
    return {width, heightForWidth(width > 0 ? width : static_cast<int>(PopoverRootRules::popoverWidth))};
}

void FitOrScroll::measure() {
    // The width is 0 before the first resize; the popover width is used then.
    const double width = this->width() > 0 ? this->width() : PopoverRootRules::popoverWidth;
    setScrolls(PopoverRootRules::scrolls(idealHeight(*content_, width), maxHeight_));
    placeContent();
}

void FitOrScroll::setScrolls(bool scrolls) {
    // An unchanged mode moves nothing, so repeated measures cause no layout requests.
    if (scrolls == scrolls_) return;
    scrolls_ = scrolls;
    // While placing_ is set, eventFilter ignores the layout requests caused by moving the content
    // instead of entering measure again.
    placing_ = true;
    if (scrolls_) {
        // The content leaves the layout before setWidget reparents it into the scroll area.
        reporting_->removeWidget(content_);
        scrollArea_->setWidget(content_);
        plain_->hide();
        scrollArea_->show();
    } else {
        QWidget* taken = scrollArea_->takeWidget();
        reporting_->addWidget(taken);
        // Reparenting a widget hides it, so it is shown again.
        taken->show();
        scrollArea_->hide();
        plain_->show();
    }
    placing_ = false;
    // The size hint can change with the mode, so the parents are told.
    updateGeometry();
}

void FitOrScroll::placeContent() {
    placing_ = true;
    // Both hosts fill the container; only the visible one shows.
    plain_->setGeometry(rect());
    scrollArea_->setGeometry(rect());
    if (scrolls_) {
        // The content width leaves room for the scroll bar's hinted width; at a width of 300 with
        // a 12-point bar, that is 288.
        const int width = std::max(this->width() - scrollArea_->verticalScrollBar()->sizeHint().width(), 0);
        // Measured at the full width like the plain mode; laid out beside the scroll bar, where it may
        // need a little more.
        const double ideal = std::max(idealHeight(*content_, this->width()), idealHeight(*content_, width));
        content_->resize(width, roundedUp(ideal));
    }
    placing_ = false;
}

void FitOrScroll::resizeEvent(QResizeEvent* event) {
    DropdownContent::resizeEvent(event);
    // Every resize measures again, since the ideal height depends on the width.
    measure();
}

bool FitOrScroll::eventFilter(QObject* watched, QEvent* event) {
    // Reacts only to layout requests from the content, the plain host or the viewport, and only
    // outside setScrolls and placeContent.
    if (event->type() == QEvent::LayoutRequest && !placing_ &&
        (watched == content_ || watched == plain_ || watched == scrollArea_->viewport())) {
        measure();
        // Then updateGeometry, so the parents read the capped height again.
        updateGeometry();
    }
    return DropdownContent::eventFilter(watched, event);
}

}  // namespace varnel
