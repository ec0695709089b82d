/*
 * Provides building blocks for dropdown cards. processRow makes a two-column process row.
 * wrappedText makes a text that is broken into lines once, at the card content width.
 * SpanningColumn stacks children with a fixed gap between them and ends with a space that takes
 * the leftover height.
 */
#include "UI/Qt/Dropdown/ProcessRow.h"

#include <cmath>
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/FigureColumnsValues.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Qt/Sensors/SensorsPainting.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

/// The width of a card's contents in the dropdown: 340 points less the container's and the card's
/// 12-point insets on both sides.
constexpr double processRowCardContentWidth = 340 - 4 * 12;

class WrappedText final : public CanvasWidget {
public:
    WrappedText(std::string text, FontSpec font, AdaptiveColor color, QWidget* parent)
        : CanvasWidget(parent), font_(font), color_(color) {
        setAccessibleName(QString::fromStdString(text));
        // The text is broken into lines once, here, at 292 points; the hint height is lines times
        // line height. Example: 3 lines at 15 points give 45.
        lines_ = SensorsPainting::wrap(text, font_, processRowCardContentWidth);
        const double lineHeight = SensorsPainting::measurer().lineHeight(font_);
        hint_ = QSize(static_cast<int>(processRowCardContentWidth),
                      static_cast<int>(std::ceil(static_cast<double>(lines_.size()) * lineHeight)));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return hint_; }
    // Matching the minimum to the hint keeps layouts from squeezing the text below its lines.
    QSize minimumSizeHint() const override { return hint_; }

protected:
    void draw(Canvas& canvas, Size, AppearanceVariant appearance) const override {
        const double lineHeight = SensorsPainting::measurer().lineHeight(font_);
        double top = 0;
        for (const std::string& line : lines_) {
            canvas.drawText(line, Point{0, top}, font_, color_.resolve(appearance));
            top += lineHeight;
        }
    }

private:
    FontSpec font_;
    AdaptiveColor color_;
    std::vector<std::string> lines_;
    QSize hint_;
};

}  // namespace

QWidget* processRow(QWidget* icon, const std::string& name, std::optional<AdaptiveColor> color,
                    const FigureColumns& columns, const std::string& first, const std::string& second,
                    QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* stack = StackBox::row(8, StackAlignment::center, row);
    // A null icon becomes a blank widget, so the 16 × 16 place still exists and names line up
    // across rows.
    if (icon == nullptr) icon = new QWidget;
    // Reparenting puts the caller's icon under the row, which then owns it.
    icon->setParent(row);
    icon->setFixedSize(16, 16);
    stack->addWidget(icon);
    stack->addWidget(new DropdownText(name, VNFont::label, color, row));
    stack->addSpacer(6);
    stack->addWidget(new FigureColumnsValues(columns, first, second, row));
    return row;
}

QWidget* wrappedText(const std::string& text, const FontSpec& font, AdaptiveColor color, QWidget* parent) {
    return new WrappedText(text, font, color, parent);
}

}  // namespace varnel

namespace varnel {

SpanningColumn::SpanningColumn(QWidget* owner, double spacing)
    : box_(StackBox::column(0, owner)), spacing_(spacing) {}

void SpanningColumn::add(QWidget* child) {
    // The gap goes only between children, never before the first.
    if (!first_) box_->addGap(spacing_);
    box_->addWidget(child);
    first_ = false;
}

// A trailing space with no minimum takes the leftover height, keeping the children at the top.
void SpanningColumn::finish() { box_->addSpacer(0); }

}  // namespace varnel
