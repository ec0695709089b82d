/*
 * Builds a side panel as a rounded background widget plus a body column. The column holds a header
 * (title, optional subtitle, expanding spacer, optional close button) above the content, and is
 * wrapped in FitOrScroll when a height limit is given. Every size is computed at the fixed panel
 * width: heightForWidth and sizeHint ignore their argument and call fittingHeight. Without a Qt
 * layout on the container, resizeEvent places the background and body by hand, and event reruns
 * that on each layout request. tintOf lets descendants find the nearest panel's tint.
 */
#include "UI/Qt/Dropdown/SidePanelContainer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QShortcut>
#include <QVBoxLayout>
#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Drawing/Bitmap.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Drawing/SymbolTable.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/FitOrScroll.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

constexpr FontSpec closeFont{10, FontWeight::bold, false, FontDesign::standard};
constexpr double bodyInset = 12;
constexpr double bodySpacing = 8;
constexpr double headerInset = 4;
constexpr double headerSpacing = 8;
constexpr double headerMinimumSpace = 8;
constexpr double titleSpacing = 1;

/// The panel's background: the rounded rectangle behind everything.
class PanelBackground final : public CanvasWidget {
public:
    using CanvasWidget::CanvasWidget;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override {
        CanvasPath shape;
        shape.addRoundedRect({0, 0, size.width, size.height}, SidePanelContainer::cornerRadius,
                             SidePanelContainer::cornerRadius);
        canvas.setFillColor(VNColor::popoverBackground.resolve(appearance));
        canvas.fillPath(shape);
    }
};

int roundedUp(double points) { return static_cast<int>(std::ceil(points - 1e-9)); }

}  // namespace

PanelCloseButton::PanelCloseButton(std::function<void()> action, QWidget* parent)
    : CanvasWidget(parent), action_(std::move(action)) {
    const QString close =
        QString::fromStdString(varnel::tr("Close", "Close", "Close button of a side panel"));
    setToolTip(close);
    setAccessibleName(close);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The cancel action of the panel: Escape while the panel's window is key.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // WindowShortcut makes Escape fire anywhere in the button's window, not only when the button
    // has focus.
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, this, [this] { click(); });
}

void PanelCloseButton::click() {
    // A null action makes clicks and Escape do nothing.
    if (action_) action_();
}

QSize PanelCloseButton::sizeHint() const { return {static_cast<int>(diameter), static_cast<int>(diameter)}; }

void PanelCloseButton::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    CanvasPath circle;
    // The circle is centred, so a widget stretched larger than 22 points still shows a 22-point
    // circle.
    circle.addEllipse({(size.width - diameter) / 2, (size.height - diameter) / 2, diameter, diameter});
    canvas.setFillColor(VNColor::cardFill.resolve(appearance));
    canvas.fillPath(circle);
    const Bitmap& image = widgetSymbols().image("xmark", VNColor::textSecondary.resolve(appearance),
                                                paintScale(), closeFont.size);
    // If the symbol image is unavailable, only the circle is drawn.
    if (image.isEmpty()) return;
    const Size symbol = image.pointSize();
    canvas.drawImage(image, {(size.width - symbol.width) / 2, (size.height - symbol.height) / 2, symbol.width,
                             symbol.height});
}

void PanelCloseButton::mouseReleaseEvent(QMouseEvent* event) {
    // The circle takes the clicks.
    const QPointF p = event->position() - QPointF(width() / 2.0, height() / 2.0);
    // A release counts only within the circle's radius. In a 22×22 widget, a release at (1,1) is
    // about 14.1 from the centre (11,11), beyond 11, so it is ignored. The base handler runs
    // either way.
    if (event->button() == Qt::LeftButton && std::hypot(p.x(), p.y()) <= diameter / 2) click();
    CanvasWidget::mouseReleaseEvent(event);
}

SidePanelContainer::SidePanelContainer(LabelText title, std::optional<LabelText> subtitle, AdaptiveColor tint,
                                       std::optional<double> maxHeight,
                                       std::optional<std::function<void()>> close, QWidget* content,
                                       QWidget* parent)
    : DropdownContent(parent), content_(content), tint_(tint) {
    // The background is found later by this object name, since no member points to it.
    auto* background = new PanelBackground(this);
    background->setObjectName(QStringLiteral("panelBackground"));

    // body_ starts without a parent. Either FitOrScroll adopts it, or it is parented directly to
    // the container below.
    body_ = new QWidget;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(bodyInset, bodyInset, bodyInset, bodyInset);
    column->setSpacing(static_cast<int>(bodySpacing));

    auto* header = new QHBoxLayout;
    header->setContentsMargins(headerInset, 0, headerInset, 0);
    header->setSpacing(static_cast<int>(headerSpacing));
    auto* titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(static_cast<int>(titleSpacing));
    title_ = new DropdownText(std::move(title.text), VNFont::title);
    titles->addWidget(title_, 0, Qt::AlignLeft);
    if (subtitle) {
        subtitle_ = new DropdownText(std::move(subtitle->text), VNFont::detail, VNColor::textSecondary);
        titles->addWidget(subtitle_, 0, Qt::AlignLeft);
    }
    header->addLayout(titles);
    // The spacer expands but keeps at least 8 points, pushing the close button to the right edge.
    header->addSpacerItem(new QSpacerItem(static_cast<int>(headerMinimumSpace), 0, QSizePolicy::Expanding));
    if (close) {
        close_ = new PanelCloseButton(std::move(*close));
        header->addWidget(close_, 0, Qt::AlignTop);
    }
    column->addLayout(header);
    // A null content leaves only the header in the column.
    if (content_ != nullptr) column->addWidget(content_);
    // The trailing stretch takes spare height when the body is made taller than its contents.
    column->addStretch(0);

    if (maxHeight)
        fit_ = new FitOrScroll(*maxHeight, body_, this);
    else
        body_->setParent(this);
    // Lowering keeps the background painted beneath the body or scroll container.
    background->lower();
    // The width stays fixed, and the height follows the width through heightForWidth.
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The requested width is ignored; the panel always measures itself at panelWidth.
double SidePanelContainer::fittingHeight(double) const {
    if (fit_ != nullptr) return fit_->fittingHeight(panelWidth);
    return idealHeight(*body_, panelWidth);
}

int SidePanelContainer::heightForWidth(int) const { return roundedUp(fittingHeight(panelWidth)); }

QSize SidePanelContainer::sizeHint() const {
    return {static_cast<int>(panelWidth), heightForWidth(static_cast<int>(panelWidth))};
}

void SidePanelContainer::resizeEvent(QResizeEvent* event) {
    DropdownContent::resizeEvent(event);
    if (auto* background = findChild<QWidget*>(QStringLiteral("panelBackground"), Qt::FindDirectChildrenOnly))
        background->setGeometry(rect());
    // Exactly the panel's width, at the top, as high as it may be.
    const int w = static_cast<int>(panelWidth);
    if (fit_ != nullptr)
        fit_->setGeometry(0, 0, w, std::min(height(), fit_->heightForWidth(w)));
    else
        body_->setGeometry(0, 0, w, std::max(height(), body_->heightForWidth(w)));
}

bool SidePanelContainer::event(QEvent* event) {
    // The container has no layout of its own. On a layout request it tells its parent its size
    // hint may have changed, then re-places its children at the current size.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        QResizeEvent resize(size(), size());
        resizeEvent(&resize);
    }
    return DropdownContent::event(event);
}

std::optional<AdaptiveColor> tintOf(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        // The search starts at widget itself, so a container asking for its own tint finds itself.
        if (const auto* container = dynamic_cast<const SidePanelContainer*>(w)) return container->tint();
    }
    return std::nullopt;
}

}  // namespace varnel
