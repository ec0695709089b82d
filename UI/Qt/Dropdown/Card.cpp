#include "UI/Qt/Dropdown/Card.h"

#include <algorithm>
#include <numbers>

#include "UI/Drawing/CanvasPath.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Qt/QtCanvas.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"
#include "UI/Values/VNMetrics.h"

namespace varnel {

namespace {
constexpr double childSpacing = 8;
constexpr double titleGap = 8;
constexpr double strokeWidth = 0.5;
}  // namespace

CanvasPath roundedBand(Rect rect, double radius, double width) {
    CanvasPath band;
    band.addRoundedRect(rect, radius, radius);
    // The inner edge runs the other way round (counter-clockwise on screen), so that the winding
    // rule leaves what it holds unfilled.
    const Rect inner = rect.insetBy(width);
    const double r = std::clamp(radius - width, 0.0, std::min(inner.width, inner.height) / 2);
    if (!(inner.width > 0) || !(inner.height > 0)) return band;
    constexpr double pi = std::numbers::pi;
    const auto ccw = ArcDirection::counterClockwise;
    band.moveTo({inner.x + r, inner.y});
    band.addArc({inner.x + r, inner.y + r}, r, -pi / 2, -pi, ccw);
    band.addArc({inner.x + r, inner.maxY() - r}, r, pi, pi / 2, ccw);
    band.addArc({inner.maxX() - r, inner.maxY() - r}, r, pi / 2, 0, ccw);
    band.addArc({inner.maxX() - r, inner.y + r}, r, 0, -pi / 2, ccw);
    band.close();
    return band;
}

Card::Card(std::optional<LabelText> title, QWidget* trailing, QWidget* parent) : CanvasWidget(parent) {
    column_ = StackBox::column(childSpacing, this);
    const int padding = static_cast<int>(VNMetrics::cardPadding);
    column_->setContentsMargins(padding, padding, padding, padding);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (title) {
        auto* row = new QWidget(this);
        auto* rowStack = StackBox::row(0, StackAlignment::firstBaseline, row);
        title_ = new DropdownText(title->text, VNFont::section, VNColor::textSecondary, row);
        title_->setAccessibleName(QString::fromStdString(title->text));
        rowStack->addWidget(title_);
        rowStack->addSpacer(titleGap);
        if (trailing != nullptr) {
            trailing->setParent(row);
            rowStack->addWidget(trailing);
        }
        column_->addWidget(row);
    } else if (trailing != nullptr) {
        trailing->setParent(this);
        trailing->hide();
    }
}

void Card::addContent(QWidget* content) {
    content->setParent(this);
    column_->addWidget(content);
    content->show();
}

void Card::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    if (backdrop(size, paintScale(), appearance) == nullptr) drawPanel(canvas, size, appearance);
}

const Bitmap* Card::backdrop(Size size, double scale, AppearanceVariant appearance) const {
    // A child's new figure repaints the part of the card under it: the panel is drawn once for the
    // card's size and copied from then on.
    return panel_.get(size, scale, appearance, [&](Canvas& canvas) { drawPanel(canvas, size, appearance); });
}

void Card::drawPanel(Canvas& canvas, Size size, AppearanceVariant appearance) {
    const Rect bounds{0, 0, size.width, size.height};
    CanvasPath fill;
    fill.addRoundedRect(bounds, VNMetrics::cardRadius, VNMetrics::cardRadius);
    canvas.setFillColor(VNColor::cardFill.resolve(appearance));
    canvas.fillPath(fill);
    // The border lies just inside the edge: the band between the edge and the edge inset by the
    // border's width, filled. A line this thin would go through the paint engine's thin-line stroker,
    // which hands a card's pixels to other threads.
    canvas.setFillColor(VNColor::cardStroke.resolve(appearance));
    canvas.fillPath(roundedBand(bounds, VNMetrics::cardRadius, strokeWidth));
}

}  // namespace varnel
