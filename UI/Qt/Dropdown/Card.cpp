#include "UI/Qt/Dropdown/Card.h"

#include "UI/Drawing/CanvasPath.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"
#include "UI/Values/VNMetrics.h"

namespace varnel {

namespace {
constexpr double childSpacing = 8;
constexpr double titleGap = 8;
constexpr double strokeWidth = 0.5;
}  // namespace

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
    const Rect bounds{0, 0, size.width, size.height};
    CanvasPath fill;
    fill.addRoundedRect(bounds, VNMetrics::cardRadius, VNMetrics::cardRadius);
    canvas.setFillColor(VNColor::cardFill.resolve(appearance));
    canvas.fillPath(fill);
    // The border lies just inside the edge: its centre line is inset by half its width.
    const double inset = strokeWidth / 2;
    CanvasPath border;
    border.addRoundedRect(bounds.insetBy(inset), VNMetrics::cardRadius - inset,
                          VNMetrics::cardRadius - inset);
    canvas.setStrokeColor(VNColor::cardStroke.resolve(appearance));
    canvas.setLineWidth(strokeWidth);
    canvas.strokePath(border);
}

}  // namespace varnel
