/*
 * Builds the dropdown's column in a fixed order: consent and failure update cards, the reorderable
 * module cards, the notice update card, then the footer. All sit inside the popover padding, and
 * `paintEvent` fills them with an opaque background. Update cards are made by factories. When a
 * caller passes none, the process-wide standard set is used, and no factory is called unless the
 * environment holds an updates model. `children_` records the added widgets in column order, and
 * `columnChildren` returns a copy.
 */
#include "UI/Qt/Dropdown/PopoverContainer.h"

#include <QPaintEvent>
#include <QPainter>
#include "UI/Drawing/CanvasPath.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/PopoverFooter.h"
#include "UI/Qt/Dropdown/ReorderableCards.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNMetrics.h"

namespace varnel {

namespace {

// Extra top margin given to the footer, on top of the card spacing.
constexpr int footerExtraSpace = 2;

// A function-local static, so every container created after `setStandardUpdateCards` sees the same
// set.
PopoverContainer::UpdateCards& standardUpdateCards() {
    static PopoverContainer::UpdateCards cards;
    return cards;
}

}  // namespace

void PopoverContainer::setStandardUpdateCards(UpdateCards cards) { standardUpdateCards() = std::move(cards); }

PopoverContainer::PopoverContainer(ModuleKind kind, std::vector<QWidget*> cards, ViewEnvironment environment,
                                   UpdateCards updateCards, QWidget* parent)
    : PopoverContainer(kind, std::move(cards), new PopoverFooter(kind, environment.actions), environment,
                       std::move(updateCards), parent) {}

PopoverContainer::PopoverContainer(ModuleKind kind, std::vector<QWidget*> cards, QWidget* footer,
                                   ViewEnvironment environment, UpdateCards updateCards, QWidget* parent)
    : CanvasWidget(parent), kind_(kind), footer_(footer) {
    auto* column = StackBox::column(VNMetrics::cardSpacing, this);
    const int padding = static_cast<int>(VNMetrics::popoverPadding);
    column->setContentsMargins(padding, padding, padding, padding);
    // Reparents each child, makes it fill the width while keeping its own vertical policy, and
    // records it in column order.
    auto add = [this, column](QWidget* child) {
        child->setParent(this);
        child->setSizePolicy(QSizePolicy::Expanding, child->sizePolicy().verticalPolicy());
        column->addWidget(child);
        children_.push_back(child);
    };
    const std::shared_ptr<UpdatesViewModel> updates = environment.updates;
    // The standard set replaces the caller's only when all three factories are empty. Passing even
    // one factory turns the standard ones off.
    if (!updateCards.consent && !updateCards.notice && !updateCards.failure)
        updateCards = standardUpdateCards();
    if (updates && updateCards.consent) add(updateCards.consent(updates));
    if (updates && updateCards.failure) add(updateCards.failure(updates));
    cards_ = new ReorderableCards(kind, std::move(cards), environment);
    add(cards_);
    if (updates && updateCards.notice) add(updateCards.notice(updates));
    footer_->setContentsMargins(0, footerExtraSpace, 0, 0);
    add(footer_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // Its background is an opaque colour over all of it: the window under it need not be painted
    // when a card's figures change.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMaximumWidth(static_cast<int>(VNMetrics::popoverWidth));
}

std::vector<QWidget*> PopoverContainer::columnChildren() const { return children_; }

// The width is always the popover width, whatever the layout asks for; only the height comes from
// the layout.
QSize PopoverContainer::sizeHint() const {
    const QSize content = layout() ? layout()->sizeHint() : QSize();
    return {static_cast<int>(VNMetrics::popoverWidth), content.height()};
}

void PopoverContainer::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    CanvasPath background;
    background.addRect({0, 0, size.width, size.height});
    canvas.setFillColor(VNColor::popoverBackground.resolve(appearance));
    canvas.fillPath(background);
}

// Only the rectangles of the exposed region are filled, and in Source mode the colour, alpha
// included, replaces the existing pixels instead of blending. This matches the widget's
// opaque-paint attribute.
void PopoverContainer::paintEvent(QPaintEvent* event) {
    const QColor fill = qtColorIn(this, VNColor::popoverBackground);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& part : event->region())
        painter.fillRect(part, fill);
}

}  // namespace varnel
