#include "UI/Qt/Fans/FanScopeSelector.h"

#include <cmath>
#include "UI/Qt/Dropdown/CapsuleSegments.h"

namespace varnel {

namespace {

/// A chip's button: it takes the clicks and carries the chip for assistive technology; the
/// selector draws it.
class ChipButton final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    void paintEvent(QPaintEvent*) override {}
};

std::vector<CapsuleSegment> capsulesOf(const std::vector<FanScopeSelector::Chip>& chips) {
    std::vector<CapsuleSegment> result;
    result.reserve(chips.size());
    for (const FanScopeSelector::Chip& chip : chips)
        result.push_back({chip.title, chip.chosen});
    return result;
}

}  // namespace

FanScopeSelector::FanScopeSelector(Choose choose, QWidget* parent)
    : CanvasWidget(parent), choose_(std::move(choose)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FanScopeSelector::setChips(std::vector<Chip> chips) {
    if (chips == chips_) return;
    const bool sameButtons = chips.size() == chips_.size();
    chips_ = std::move(chips);
    if (!sameButtons) {
        // A button may be the sender of the click that led here: it goes once the click is over.
        for (QAbstractButton* button : buttons_) {
            button->hide();
            button->deleteLater();
        }
        buttons_.clear();
        for (std::size_t i = 0; i < chips_.size(); ++i) {
            auto* button = new ChipButton(this);
            button->setCheckable(true);
            button->setFocusPolicy(Qt::TabFocus);
            QObject::connect(button, &QAbstractButton::clicked, this, [this, i] {
                // The chips may change under the click: it chooses what the button stands for now.
                if (i < chips_.size() && choose_) choose_(chips_[i].fan);
                // A click toggles the button; it shows whether its chip is chosen all the same.
                for (std::size_t j = 0; j < chips_.size() && j < buttons_.size(); ++j)
                    buttons_[j]->setChecked(chips_[j].chosen);
            });
            button->show();
            buttons_.push_back(button);
        }
    }
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        buttons_[i]->setText(QString::fromStdString(chips_[i].title));
        buttons_[i]->setChecked(chips_[i].chosen);
    }
    placeButtons();
    updateGeometry();
    update();
}

std::vector<QAbstractButton*> FanScopeSelector::buttons() const { return buttons_; }

QSize FanScopeSelector::sizeHint() const {
    const Size size = CapsuleSegments::size(capsulesOf(chips_));
    return {static_cast<int>(std::ceil(size.width - 1e-6)), static_cast<int>(std::ceil(size.height - 1e-6))};
}

void FanScopeSelector::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    CapsuleSegments::draw(canvas, size, appearance, capsulesOf(chips_));
}

void FanScopeSelector::resizeEvent(QResizeEvent* event) {
    CanvasWidget::resizeEvent(event);
    placeButtons();
}

void FanScopeSelector::placeButtons() {
    const std::vector<Rect> frames = CapsuleSegments::frames(capsulesOf(chips_));
    const double top = CapsuleSegments::offsetY(height());
    for (std::size_t i = 0; i < buttons_.size() && i < frames.size(); ++i) {
        const QRectF frame(frames[i].x, frames[i].y + top, frames[i].width, frames[i].height);
        buttons_[i]->setGeometry(frame.toAlignedRect());
    }
}

}  // namespace varnel
