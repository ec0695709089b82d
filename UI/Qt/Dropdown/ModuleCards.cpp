#include "UI/Qt/Dropdown/ModuleCards.h"

#include <QMouseEvent>
#include <QVBoxLayout>
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/HeroValue.h"
#include "UI/Qt/Dropdown/StackBox.h"

namespace varnel {

PlainTextButton::PlainTextButton(std::string text, FontSpec font, AdaptiveColor color,
                                 std::function<void()> action, QWidget* parent)
    : QWidget(parent), action_(std::move(action)) {
    auto* row = StackBox::row(0, StackAlignment::center, this);
    text_ = new DropdownText(text, font, color, this);
    row->addWidget(text_);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QString::fromStdString(text));
}

void PlainTextButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) action_();
    event->accept();
}

HeroSlot::HeroSlot(QWidget* parent) : QWidget(parent) {
    auto* row = StackBox::row(0, StackAlignment::firstBaseline, this);
    hero_ = new HeroValue("", std::nullopt, primaryText, this);
    row->addWidget(hero_);
}

void HeroSlot::set(const std::string& value, const std::optional<std::string>& unit) {
    if (unit != unit_) {
        auto* row = static_cast<StackBox*>(layout());
        delete hero_;
        hero_ = new HeroValue(value, unit ? std::optional(LabelText::verbatim(*unit)) : std::nullopt,
                              primaryText, this);
        row->addWidget(hero_);
        hero_->show();
        unit_ = unit;
    } else {
        hero_->setValue(value);
    }
    updateGeometry();
}

Card* fillWithCard(QWidget* holder, Card* card) {
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return card;
}

}  // namespace varnel
