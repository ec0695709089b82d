/*
 * Shows the current location's name in the title font and, when there are at least two locations
 * and the rendering is not still, works as a menu of locations. The menu is built anew on each
 * left release inside the widget and drops down from the widget's bottom leading corner. Choosing
 * a row calls `select` with that location's id text; the picker does not change its own location.
 * Whether it is a menu is settled once at construction.
 */
#include "UI/Qt/Weather/LocationPicker.h"

#include <QMenu>
#include <QMouseEvent>
#include <cmath>
#include "Foundation/WeatherTexts.h"
#include "UI/Drawing/SymbolTable.h"
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/QtSymbolImages.h"
#include "UI/Qt/Weather/WeatherPainting.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"
#include "UI/Weather/VNWeather.h"

namespace varnel {

namespace {

constexpr std::string_view chevron = "chevron.down";
constexpr double chevronGap = 3;

}  // namespace

LocationPicker::LocationPicker(WeatherLocation location, std::vector<WeatherLocation> locations,
                               Select select, bool staticRendering, QWidget* parent)
    : CanvasWidget(parent),
      location_(std::move(location)),
      locations_(std::move(locations)),
      select_(std::move(select)),
      isMenu_(locations_.size() >= 2 && !staticRendering) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (isMenu_) {
        setCursor(Qt::PointingHandCursor);
        setToolTip(QString::fromStdString(weatherText("Choose another location")));
        setAccessibleName(
            QString::fromStdString(weatherFormat("Location: %@. Choose another", {location_.name})));
    } else {
        setAccessibleName(QString::fromStdString(location_.name));
    }
}

double LocationPicker::baseline() const { return WeatherPainting::ascender(VNFont::title); }

QSize LocationPicker::sizeHint() const {
    // Width is the name plus, when the chevron shows, the gap and the chevron; height is the
    // taller of the title line and the chevron.
    double width = WeatherPainting::advance(location_.name, VNFont::title);
    double height = WeatherPainting::lineHeight(VNFont::title);
    if (showsChevron()) {
        const Size symbol = SymbolTable::size(chevron, VNWeather::ornament.size);
        width += chevronGap + symbol.width;
        height = std::max(height, symbol.height);
    }
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void LocationPicker::draw(Canvas& canvas, Size size, AppearanceVariant appearance) const {
    const double lineHeight = WeatherPainting::lineHeight(VNFont::title);
    // The title line is centred vertically when the chevron makes the widget taller than one line.
    const double top = (size.height - lineHeight) / 2;
    WeatherPainting::text(canvas, location_.name, 0, top + baseline(), VNFont::title,
                          primaryText.resolve(appearance));
    if (!showsChevron()) return;
    const Bitmap& image = widgetSymbols().image(chevron, VNColor::textSecondary.resolve(appearance),
                                                paintScale(), VNWeather::ornament.size);
    // With no chevron image, only the name is drawn.
    if (image.isEmpty()) return;
    const Size symbol = image.pointSize();
    // The chevron starts one gap after the name and is centred vertically in the widget.
    const double x = WeatherPainting::advance(location_.name, VNFont::title) + chevronGap;
    canvas.drawImage(image, {x, (size.height - symbol.height) / 2, symbol.width, symbol.height});
}

QMenu* LocationPicker::makeMenu() {
    if (!isMenu_) return nullptr;
    auto* menu = new QMenu(this);
    // Each popup is deleted when it closes, so menus made on every release do not pile up as
    // children of the picker.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu is its own window and takes its appearance from the picker.
    takeOpenersAppearance(menu, this);
    for (const WeatherLocation& place : locations_) {
        QAction* action = menu->addAction(QString::fromStdString(place.name));
        action->setCheckable(true);
        // The current location is checked by comparing ids, not names.
        action->setChecked(place.id == location_.id);
        // The id text is copied into the slot, so it does not refer to an element of locations_.
        const std::string id = place.id.text();
        QObject::connect(action, &QAction::triggered, this, [this, id] {
            if (select_) select_(id);
        });
    }
    return menu;
}

void LocationPicker::mouseReleaseEvent(QMouseEvent* event) {
    // Other buttons, a release outside the widget, or a plain label go to the base class.
    if (!isMenu_ || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        CanvasWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // makeMenu returns a menu here because isMenu_ is true; it opens just below the widget's
    // leading edge.
    makeMenu()->popup(mapToGlobal(QPoint(0, height())));
}

}  // namespace varnel
