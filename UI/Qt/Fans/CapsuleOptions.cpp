/*
 * Builds a segmented control: a horizontal row of checkable capsule buttons over a pill-shaped
 * track that the container paints. setOptions rebuilds the buttons only when the label list
 * changes; otherwise it only moves the check mark to the selected place. A click never checks a
 * button by itself. It restores the stored selection and hands the place to `select`, so the shown
 * choice changes only when setOptions runs again.
 */
#include "UI/Qt/Fans/CapsuleOptions.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <cmath>
#include "UI/Drawing/CanvasPath.h"
#include "UI/Qt/Fans/MenuChip.h"
#include "UI/Qt/Sensors/SensorsPainting.h"
#include "UI/Values/VNColor.h"

namespace varnel {

namespace {

// Both states use 11-point text; the selected one is heavier.
constexpr FontSpec selectedFont{11, FontWeight::semibold, false, FontDesign::standard};
constexpr FontSpec otherFont{11, FontWeight::medium, false, FontDesign::standard};
// Padding inside each capsule, in points, per side: width is 7 + text advance + 7 and height is
// 2.5 + line height + 2.5.
constexpr double horizontalMargin = 7;
constexpr double verticalMargin = 2.5;

// One choice: its text, on a raised capsule while it is the selected one.
class CapsuleOption final : public QAbstractButton {
public:
    explicit CapsuleOption(std::string text, QWidget* parent = nullptr)
        : QAbstractButton(parent), text_(std::move(text)) {
        setText(QString::fromStdString(text_));
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Measured in the selected font in either state, so checking a button never changes its size.
    // Fractions round up: a 30.2-point advance gives 44.2 and a 45-wide hint.
    QSize sizeHint() const override {
        const TextMeasurer& measurer = SensorsPainting::measurer();
        const double width = horizontalMargin + measurer.advance(text_, selectedFont) + horizontalMargin;
        const double height = verticalMargin + measurer.lineHeight(selectedFont) + verticalMargin;
        return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
    }

protected:
    // Which presses count is left to capsuleContains, given this button and the press position.
    bool hitButton(const QPoint& position) const override { return capsuleContains(*this, position); }
    void paintEvent(QPaintEvent*) override {
        SensorsPainting::paint(*this, [&](Canvas& canvas, AppearanceVariant appearance) {
            const Rect bounds{0, 0, static_cast<double>(width()), static_cast<double>(height())};
            const bool selected = isChecked();
            // The shadow pill is one point wider than the capsule, half a point out on each side,
            // and one point taller, grown only past the bottom edge; the capsule is painted over
            // it.
            if (selected) {
                // A soft shadow half a point below, then the capsule.
                canvas.setFillColor(Color::black(0.12));
                canvas.fillPath(CanvasPath().addPill(
                    Rect{bounds.x - 0.5, bounds.y, bounds.width + 1, bounds.height + 1}));
                canvas.setFillColor(VNColor::chipSelected.resolve(appearance));
                canvas.fillPath(CanvasPath().addPill(bounds));
            }
            const FontSpec& font = selected ? selectedFont : otherFont;
            Color color = selected ? SensorsPainting::primaryText.resolve(appearance)
                                   : VNColor::textOnTrack.resolve(appearance);
            // A pressed button dims its text to 60 % of the colour's opacity.
            if (isDown()) color.alpha *= 0.6;
            const TextMeasurer& measurer = SensorsPainting::measurer();
            const double textWidth = measurer.advance(text_, font);
            // Centred both ways with the font actually drawn: a 30-point advance in a 44-point
            // capsule starts at x = 7.
            canvas.drawText(
                text_, Point{(bounds.width - textWidth) / 2, (bounds.height - measurer.lineHeight(font)) / 2},
                font, color);
        });
    }

private:
    std::string text_;
};

}  // namespace

// The label only names the row for the screen reader; setOptions adds the buttons. Margins and
// spacing of 2 leave the track visible around and between capsules.
CapsuleOptions::CapsuleOptions(std::string label, QWidget* parent) : QWidget(parent) {
    setAccessibleName(QString::fromStdString(label));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
}

void CapsuleOptions::setOptions(std::vector<std::string> labels, std::optional<std::size_t> selected) {
    // Equal labels keep the existing buttons, so their focus survives a selection change.
    // Different labels delete every button and build new ones in order.
    if (labels != labels_) {
        for (QAbstractButton* button : buttons_)
            delete button;
        buttons_.clear();
        labels_ = std::move(labels);
        for (std::size_t place = 0; place < labels_.size(); ++place) {
            auto* button = new CapsuleOption(labels_[place], this);
            // A click shows nothing by itself: the owner selects through the model.
            connect(button, &QAbstractButton::clicked, this, [this, place] {
                buttons_[place]->setChecked(selected_ == place);
                if (select) select(place);
            });
            layout()->addWidget(button);
            buttons_.push_back(button);
        }
    }
    // No selection, or a place past the end, leaves every button unchecked.
    selected_ = selected;
    for (std::size_t place = 0; place < buttons_.size(); ++place)
        buttons_[place]->setChecked(selected_ == place);
}

// Paints the track pill across the whole widget, under the buttons, at 70 % of the track colour's
// opacity.
void CapsuleOptions::paintEvent(QPaintEvent*) {
    SensorsPainting::paint(*this, [&](Canvas& canvas, AppearanceVariant appearance) {
        Color fill = VNColor::track.resolve(appearance);
        fill.alpha *= 0.7;
        canvas.setFillColor(fill);
        canvas.fillPath(
            CanvasPath().addPill(Rect{0, 0, static_cast<double>(width()), static_cast<double>(height())}));
    });
}

}  // namespace varnel
