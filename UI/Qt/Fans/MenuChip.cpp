/*
 * Draws a capsule button with a title and a down chevron, and limits its clicks to the capsule's
 * shape. sizeHint and paintEvent lay out margin, title, gap, chevron and margin from the same
 * constants. hitButton uses capsuleContains, so clicks in the cut-off corners miss.
 */
#include "UI/Qt/Fans/MenuChip.h"

#include <algorithm>
#include <cmath>
#include "UI/Drawing/CanvasPath.h"
#include "UI/Qt/Sensors/SensorsPainting.h"
#include "UI/Values/VNColor.h"

namespace varnel {

namespace {

constexpr FontSpec menuChipTitleFont{11, FontWeight::semibold, false, FontDesign::standard};
constexpr std::string_view chevron = "chevron.down";
constexpr double chevronSize = 8;
constexpr double horizontalMargin = 7;
constexpr double verticalMargin = 3.5;
constexpr double chipGap = 4;

}  // namespace

// Tests the pixel's centre. E.g. for a 60 by 20 widget the radius is 10. (3,3) becomes (3.5,3.5),
// 9.2 from the centre (10,10), so it is inside; (0,0) is 13.4 away, so it is outside. std::max
// keeps the clamp range valid when the widget is narrower than it is tall.
bool capsuleContains(const QWidget& widget, const QPoint& position) {
    // The rectangle without the corners the round ends leave out.
    const double radius = widget.height() / 2.0;
    const double x = position.x() + 0.5;
    const double y = position.y() + 0.5;
    if (x < 0 || y < 0 || x > widget.width() || y > widget.height()) return false;
    const double centreX = std::clamp(x, radius, std::max(radius, widget.width() - radius));
    return std::hypot(x - centreX, y - radius) <= radius;
}

MenuChip::MenuChip(std::string title, QWidget* parent) : QAbstractButton(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setTitle(std::move(title));
}

void MenuChip::setTitle(std::string title) {
    // An unchanged title skips the geometry update and the repaint.
    if (title == title_) return;
    title_ = std::move(title);
    setText(QString::fromStdString(title_));
    updateGeometry();
    update();
}

QSize MenuChip::sizeHint() const {
    const TextMeasurer& measurer = SensorsPainting::measurer();
    // Width is 7 + title + 4 + chevron + 7, and height is 3.5 + line height + 3.5. This must stay
    // in step with the placement in paintEvent.
    const double width = horizontalMargin + measurer.advance(title_, menuChipTitleFont) + chipGap +
                         SensorsPainting::symbolSize(chevron, chevronSize).width + horizontalMargin;
    const double height = verticalMargin + measurer.lineHeight(menuChipTitleFont) + verticalMargin;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

bool MenuChip::hitButton(const QPoint& position) const { return capsuleContains(*this, position); }

void MenuChip::paintEvent(QPaintEvent*) {
    SensorsPainting::paint(*this, [&](Canvas& canvas, AppearanceVariant appearance) {
        const Rect bounds{0, 0, static_cast<double>(width()), static_cast<double>(height())};
        Color fill = VNColor::track.resolve(appearance);
        // The fill is the track colour at 70% of its alpha; text and chevron fade to 60% while
        // pressed.
        fill.alpha *= 0.7;
        canvas.setFillColor(fill);
        canvas.fillPath(CanvasPath().addPill(bounds));
        const TextMeasurer& measurer = SensorsPainting::measurer();
        Color primary = SensorsPainting::primaryText.resolve(appearance);
        Color chevronColor = VNColor::textOnTrack.resolve(appearance);
        if (isDown()) {
            primary.alpha *= 0.6;
            chevronColor.alpha *= 0.6;
        }
        const double lineHeight = measurer.lineHeight(menuChipTitleFont);
        canvas.drawText(title_, Point{horizontalMargin, (bounds.height - lineHeight) / 2}, menuChipTitleFont,
                        primary);
        const Size symbol = SensorsPainting::symbolSize(chevron, chevronSize);
        // This is the same x as in sizeHint, so at that width the chevron ends one margin from the
        // right edge.
        const double x = horizontalMargin + measurer.advance(title_, menuChipTitleFont) + chipGap;
        SensorsPainting::drawSymbol(canvas, chevron, chevronSize, {x, (bounds.height - symbol.height) / 2},
                                    chevronColor);
    });
}

}  // namespace varnel
