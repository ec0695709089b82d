/*
 * Draws one gauge-header ring and forwards the pointer and clicks to the model with anchorKey.
 * Because of that key, the model can tell a header ring apart from a card row with the same id.
 * setItem refreshes the object name and the accessible name before repainting. The paint draws the
 * ring, then the figure with an optional unit line centred inside it, then the name in a band
 * below.
 */
#include "UI/Qt/Sensors/SensorsGaugeHeaderView.h"

#include <QMouseEvent>
#include <cmath>
#include "UI/Charts/RingGauge.h"
#include "UI/Qt/Sensors/SensorsPainting.h"
#include "UI/Sensors/SensorRowID.h"
#include "UI/Sensors/SensorsViewModel.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

HeaderGaugeView::HeaderGaugeView(SensorsViewModel& model, SensorsGaugeHeader::Item item, QWidget* parent)
    : QWidget(parent), model_(model) {
    setAttribute(Qt::WA_Hover);
    // The view takes any width offered but keeps the height of sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setItem(std::move(item));
}

void HeaderGaugeView::setItem(SensorsGaugeHeader::Item item) {
    item_ = std::move(item);
    // The object name is the side-panel anchor built from anchorKey, so it differs from a card
    // row's anchor for the same id.
    setObjectName(QString::fromStdString(SensorRowID::sidePanelAnchor(anchorKey())));
    setAccessibleName(QString::fromStdString(item_.title + ", " + item_.value));
    update();
}

std::string HeaderGaugeView::anchorKey() const { return SensorRowID::headerRing(item_.id); }

QSize HeaderGaugeView::sizeHint() const {
    // The height is the ring, the gap and one line of the name font; the width is the ring alone.
    const double height = SensorsGaugeHeader::ringSize + SensorsGaugeHeader::spacing +
                          SensorsPainting::measurer().lineHeight(VNFont::ringName);
    return {static_cast<int>(SensorsGaugeHeader::ringSize), static_cast<int>(std::ceil(height))};
}

void HeaderGaugeView::enterEvent(QEnterEvent*) { model_.rowHover(item_.id, true, anchorKey()); }
void HeaderGaugeView::leaveEvent(QEvent*) { model_.rowHover(item_.id, false, anchorKey()); }
void HeaderGaugeView::mousePressEvent(QMouseEvent* event) { event->accept(); }
void HeaderGaugeView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A left release inside the view counts as a click; one dragged outside cancels.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        model_.rowClick(item_.id, anchorKey());
}

void HeaderGaugeView::paintEvent(QPaintEvent*) {
    SensorsPainting::paint(*this, [&](Canvas& canvas, AppearanceVariant appearance) {
        const TextMeasurer& measurer = SensorsPainting::measurer();
        const double size = SensorsGaugeHeader::ringSize;
        // The ring is centred across the width and sits at the top.
        const Rect ring{(width() - size) / 2, 0, size, size};
        const RingArcs arcs{item_.fraction, item_.color, SensorsGaugeHeader::lineWidth,
                            SensorsGaugeHeader::gap};
        arcs.draw(canvas, ring, appearance);

        const SplitFigure split = splitFigure(item_.value);
        // A state item, whose value is a word rather than a number, gets the caption font and the
        // secondary colour.
        const FontSpec figureFont = item_.isState ? VNFont::caption : roundedFigureFont(item_.figure.size);
        const Color figureColor =
            (item_.isState ? VNColor::textSecondary : SensorsPainting::primaryText).resolve(appearance);
        const double figureHeight = measurer.lineHeight(figureFont);
        const double unitHeight = split.unit ? measurer.lineHeight(VNFont::caption) : 0;
        // The figure and unit are centred as one block in the ring; a 60-point ring with a
        // 20-point figure line and a 12-point unit line starts at 14.
        double top = ring.y + (size - figureHeight - unitHeight) / 2;
        const double figureWidth = measurer.advance(split.figure, figureFont);
        canvas.drawText(split.figure, Point{ring.x + (size - figureWidth) / 2, top}, figureFont, figureColor);
        if (split.unit) {
            top += figureHeight;
            const double unitWidth = measurer.advance(*split.unit, VNFont::caption);
            canvas.drawText(*split.unit, Point{ring.x + (size - unitWidth) / 2, top}, VNFont::caption,
                            VNColor::textSecondary.resolve(appearance));
        }

        const RingName name = RingName::verbatim(item_.title);
        const double nameHeight = measurer.lineHeight(VNFont::ringName);
        // The name fills a band the full width of the view, starting below the ring and the gap.
        name.draw(canvas,
                  Rect{0, size + SensorsGaugeHeader::spacing, static_cast<double>(width()), nameHeight},
                  appearance, measurer);
    });
}

}  // namespace varnel
