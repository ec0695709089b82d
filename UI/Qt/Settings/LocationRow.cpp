/*
 * Builds one row of the weather locations list and routes every user action to the `Actions`
 * callbacks. The constructor lays out pin, name column, label field and menu button, then hands
 * the data to `setLocation`. `setLocation` updates texts, visibility, prompt and accessible names,
 * then calls `rebuildMenu`, which recreates the menu with items enabled by position and main
 * status. `commitLabel` runs on each field commit and forwards the typed label.
 */
#include "UI/Qt/Settings/LocationRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>
#include "Foundation/WeatherTexts.h"
#include "UI/Qt/Dropdown/SymbolView.h"
#include "UI/Qt/Settings/FormMenuButton.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/FormTextField.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"
#include "UI/Weather/LocationListEdits.h"
#include "UI/Weather/VNWeather.h"

namespace varnel {

LocationRow::LocationRow(const WeatherLocation& location, bool isPrimary, bool isFirst, bool isLast,
                         Actions actions, QWidget* parent)
    : QWidget(parent),
      location_(location),
      callbacks_(std::move(actions)),
      name_(new FormText(location.name, VNTextStyle::body, std::nullopt, true)),
      detail_(new FormText(location.detail, VNTextStyle::footnote, VNColor::textSecondary, true)),
      marker_(new QWidget),
      labelField_(new FormTextField),
      actions_(new FormMenuButton(weatherText("Actions"))) {
    auto* row = new QHBoxLayout(this);
    // The row's 2 points above and below, inside the 4 of a form row's padding.
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(10);

    // An empty accessible name keeps the decorative pin out of the accessibility tree.
    auto* pin = new SymbolView("mappin.and.ellipse", 15, VNWeather::skyText, 22);
    pin->setAccessibleName({});
    row->addWidget(pin, 0, Qt::AlignVCenter);

    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    // Name and detail stop at two lines each, the second ending in "…" when more is needed.
    name_->setMaximumLines(2);
    detail_->setMaximumLines(2);
    names->addWidget(name_);
    names->addWidget(detail_);
    auto* markerRow = new QHBoxLayout(marker_);
    markerRow->setContentsMargins(0, 0, 0, 0);
    markerRow->setSpacing(3);
    markerRow->addWidget(new SymbolView("star.fill", 10, VNWeather::skyText), 0, Qt::AlignTop);
    auto* markerText =
        new FormText(weatherText("Main: in the menu bar"), VNTextStyle::footnote, VNWeather::skyText, true);
    markerText->setMaximumLines(2);
    markerRow->addWidget(markerText, 1);
    marker_->setToolTip(QString::fromStdString(weatherText("Main: it\u2019s the one in the menu bar")));
    names->addWidget(marker_);
    row->addLayout(names, 1);

    auto* labelColumn = new QVBoxLayout;
    labelColumn->setSpacing(3);
    auto* caption = new FormText(weatherText("Label"), VNTextStyle::footnote, VNColor::textSecondary);
    caption->setAccessibleName({});
    labelColumn->addWidget(caption);
    const TextMeasurer& measurer = widgetMeasurer();
    // Width is the advance of "WWWWW" plus 12 (6 per side), height one line plus 6, each measure
    // rounded up first.
    labelField_->setFixedSize(static_cast<int>(std::ceil(measurer.advance("WWWWW", VNTextStyle::body))) + 12,
                              static_cast<int>(std::ceil(measurer.lineHeight(VNTextStyle::body))) + 6);
    labelField_->setTextMargins(0, 0, 0, 0);
    labelField_->setToolTip(QString::fromStdString(
        weatherText("Up to 4 letters, for the \u201cLabel over value\u201d menu bar style")));
    labelField_->onCommit = [this] { commitLabel(); };
    labelColumn->addWidget(labelField_);
    row->addLayout(labelColumn, 0);
    row->addWidget(actions_, 0, Qt::AlignVCenter);

    // Set here because `setLocation` fills the field only when the label differs from `location_`,
    // which it cannot at this point.
    labelField_->setFieldText(location_.shortLabel);
    setLocation(location, isPrimary, isFirst, isLast);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height follows width because the name, detail and marker texts wrap.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LocationRow::setLocation(const WeatherLocation& location, bool isPrimary, bool isFirst, bool isLast) {
    // Compared before `location_` is replaced, so a list change that keeps the label leaves the
    // user's typing alone.
    if (location.shortLabel != location_.shortLabel) labelField_->setFieldText(location.shortLabel);
    location_ = location;
    isPrimary_ = isPrimary;
    isFirst_ = isFirst;
    isLast_ = isLast;
    name_->setText(location.name);
    detail_->setText(location.detail);
    // An empty detail is hidden so it leaves no blank line or spacing.
    detail_->setVisible(!location.detail.empty());
    marker_->setVisible(isPrimary);
    // The prompt shows the short label derived from the name, visible while the field is empty.
    labelField_->setPrompt(WeatherLocation::makeShortLabel(location.name));
    labelField_->setAccessibleName(QString::fromStdString(weatherFormat("Label for %@", {location.name})));
    actions_->setAccessibleName(QString::fromStdString(weatherFormat("Actions for %@", {location.name})));
    // Runs after the flags are stored, since the menu's enabled states read them.
    rebuildMenu();
}

void LocationRow::rebuildMenu() {
    actions_->clearItems();
    // Disabled for the main location; Move Up is disabled for the first row and Move Down for the
    // last.
    actions_->addItem(weatherText("Make Main (in Menu Bar)"), !isPrimary_, [this] {
        if (callbacks_.makePrimary) callbacks_.makePrimary();
    });
    actions_->addDivider();
    actions_->addItem(weatherText("Move Up"), !isFirst_, [this] {
        if (callbacks_.move) callbacks_.move(-1);
    });
    actions_->addItem(weatherText("Move Down"), !isLast_, [this] {
        if (callbacks_.move) callbacks_.move(+1);
    });
    actions_->addDivider();
    // Remove is always enabled, whatever the row's position.
    actions_->addItem(
        weatherText("Remove"), true,
        [this] {
            if (callbacks_.remove) callbacks_.remove();
        },
        true);
}

void LocationRow::commitLabel() {
    const std::string typed = labelField_->fieldText();
    // The cleaned label first: the rename may rebuild the list and this row with it.
    const std::string cleaned = LocationListEdits::labelFor(typed, location_.name);
    labelField_->setFieldText(cleaned);
    if (callbacks_.rename) callbacks_.rename(typed);
}

}  // namespace varnel
