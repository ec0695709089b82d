/*
 * Builds the weather settings' "Locations" and "Add location" cards and keeps them in step with a
 * `LocationsSectionModel`. The constructor builds both cards once, hooks the model's `onChange` to
 * `refresh`, and calls `refresh` itself for the first state. `refresh` reads the whole model and
 * pushes it into the widgets. Edits and clicks go the other way, into the model's setters and
 * actions. Saved places are `LocationRow` widgets kept by id and reused across refreshes. The
 * local and online match buttons are rebuilt only when their id lists change. The destructor
 * clears `onChange`, and a hide made by the application tells the model the screen was left.
 */
#include "UI/Qt/Settings/LocationsSection.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHideEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include "Foundation/WeatherTexts.h"
#include "UI/Qt/Settings/DisclosureGroup.h"
#include "UI/Qt/Settings/FormLink.h"
#include "UI/Qt/Settings/FormPlainButton.h"
#include "UI/Qt/Settings/FormRow.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/FormTextField.h"
#include "UI/Qt/Settings/LocationRow.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"
#include "UI/Weather/VNWeather.h"

namespace varnel {

namespace {

// Fixed size keeps the button at its text's width instead of stretching across the row. Its title
// and enabled state are set later, on each refresh, through `setButton`.
QPushButton* makeButton() {
    auto* button = new QPushButton;
    button->setFont(widgetFont(VNTextStyle::body));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

/// `button` leading in a row of its own, flexible space after it.
QWidget* leadingRow(QWidget* button, int padding) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, padding, 0, padding);
    layout->addWidget(button);
    // The stretch takes all spare width, so the button stays at the leading edge. `padding`
    // applies only above and below the button.
    layout->addStretch(1);
    return row;
}

// `refresh` sets both the title and the enabled state every time. A button that switches between
// an idle and a busy title therefore always ends up in the state the model gives.
void setButton(QPushButton* button, const std::string& text, bool enabled) {
    button->setText(QString::fromStdString(text));
    button->setEnabled(enabled);
}

}  // namespace

// Both cards are built before the column takes them, so their member pointers exist by then.
// Height-for-width makes the enclosing layout ask this widget for a height at each width.
LocationsSection::LocationsSection(LocationsSectionInputs inputs, QWidget* parent)
    : QWidget(parent), model_(LocationsSectionModel::make(std::move(inputs))) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    buildLocations();
    buildAdd();
    column->addWidget(locations_);
    column->addWidget(add_);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // `onChange` is set only after every widget exists, because `refresh` touches all of them. The
    // explicit call below fills the widgets with the first state.
    model_->onChange = [this] { refresh(); };
    refresh();
}

// The model is held through a `shared_ptr` and may outlive this widget. Clearing the callback that
// captures `this` keeps a later change from calling `refresh` on a destroyed widget.
LocationsSection::~LocationsSection() { model_->onChange = nullptr; }

void LocationsSection::buildLocations() {
    locations_ = new FormSection(weatherText("Locations"));
    // The empty note's padded row is the card's first row and serves as the anchor after which
    // `showRows` inserts the location rows. `refresh` hides that row whenever the list has places.
    emptyNote_ =
        new FormText(LocationsSectionModel::emptyText(), VNTextStyle::body, VNColor::textSecondary, true);
    locations_->add(paddedRow(emptyNote_));
    locations_->setFooter({LocationsSectionModel::footerText()});
}

void LocationsSection::buildAdd() {
    add_ = new FormSection(weatherText("Add location"));
    cityField_ = new FormTextField(weatherText("Type a city name"));
    cityField_->setMinimumWidth(220);
    // Each edit goes to the model as the query. `refresh` later writes the model's query back into
    // the field.
    cityField_->onEdited = [this](std::string text) { model_->setQuery(std::move(text)); };
    cityRow_ = add_->add(new FormRow(weatherText("City"), cityField_));

    // The note starts with the model's unavailable text. `refresh` replaces it with the no-match
    // note, or hides its row when there is neither.
    unavailableNote_ = add_->addNote(model_->unavailableNote());
    unavailableNote_->setColor(VNWeather::noteText);

    onlineButton_ = makeButton();
    QObject::connect(onlineButton_, &QPushButton::clicked, this, [this] { model_->searchOnline(); });
    onlineRow_ = add_->add(leadingRow(onlineButton_, 6));
    // Starts empty. `refresh` shows its row only while the online button is shown and the model
    // has an online error. This row also anchors the online match buttons, which are inserted
    // right after it.
    onlineError_ = add_->addNote({});
    onlineError_->setColor(VNWeather::noteText);

    auto* form = new QWidget;
    auto* fields = new QVBoxLayout(form);
    fields->setContentsMargins(16, 0, 0, 0);
    fields->setSpacing(0);
    nameField_ = new FormTextField;
    latitudeField_ = new FormTextField(LocationsSectionModel::latitudePrompt());
    longitudeField_ = new FormTextField(LocationsSectionModel::longitudePrompt());
    nameField_->onEdited = [this](std::string text) { model_->setCoordinateName(std::move(text)); };
    latitudeField_->onEdited = [this](std::string text) { model_->setLatitude(std::move(text)); };
    longitudeField_->onEdited = [this](std::string text) { model_->setLongitude(std::move(text)); };
    // The three fields get the same minimum width and a titled row each, in the order name,
    // latitude, longitude.
    for (const auto& [title, field] :
         {std::pair(weatherText("Name"), nameField_), std::pair(weatherText("Latitude"), latitudeField_),
          std::pair(weatherText("Longitude"), longitudeField_)}) {
        field->setMinimumWidth(180);
        fields->addWidget(new FormRow(title, field));
    }
    fields->addWidget(makeFormNote(LocationsSectionModel::roundingNote()));
    addButton_ = makeButton();
    QObject::connect(addButton_, &QPushButton::clicked, this, [this] { model_->addCoordinates(); });
    fields->addWidget(leadingRow(addButton_, 6));
    // Opening or closing the group is recorded in the model. `refresh` then sets the group from
    // the model, so the model's flag is what the group ends up showing.
    coordinates_ = new DisclosureGroup(weatherText("Enter Coordinates"), form);
    coordinates_->onToggle = [this](bool open) { model_->setShowsCoordinates(open); };
    add_->add(paddedRow(coordinates_));

    attribution_ = new FormLink(LocationsSectionModel::cityAttribution(),
                                std::string(LocationsSectionModel::geoNamesURL));
    add_->addFooterWidget(attribution_);
}

// Each id in `shownOrder_` has an entry in `rowsByID_`, because `showRows` ends with the map
// holding exactly the ids it stores as the order. So `at()` finds every row, and the rows come
// back in displayed order.
std::vector<LocationRow*> LocationsSection::rows() const {
    std::vector<LocationRow*> rows;
    for (const UUID& id : shownOrder_)
        rows.push_back(rowsByID_.at(id));
    return rows;
}

// Reconciles the card's rows with `settings.locations` in four steps. Known ids are updated in
// place, new ids get new rows, and rows whose id left the list are deleted. The card's rows are
// re-inserted only when the id order changed. Example: shown [A, B], list [B, C]. B is updated, C
// is created and A is deleted later. The card then holds B, then C, after the empty note.
void LocationsSection::showRows(const WeatherSettings& settings) {
    const WeatherLocation* primary = settings.primaryLocation();
    std::vector<UUID> order;
    const std::size_t count = settings.locations.size();
    for (std::size_t i = 0; i < count; ++i) {
        const WeatherLocation& location = settings.locations[i];
        const bool isPrimary = primary != nullptr && primary->id == location.id;
        // A repeated id is skipped, so one row stands for each id.
        if (!order.empty() && std::find(order.begin(), order.end(), location.id) != order.end()) continue;
        order.push_back(location.id);
        if (const auto found = rowsByID_.find(location.id); found != rowsByID_.end()) {
            // `i == 0` and `i + 1 == count` tell the row whether it stands first or last in the
            // list.
            found->second->setLocation(location, isPrimary, i == 0, i + 1 == count);
            continue;
        }
        // Each action captures the id, not the index, so it still addresses the right place after
        // the list is reordered.
        const UUID id = location.id;
        LocationRow::Actions actions{
            [this, id] { model_->makePrimary(id); },
            [this, id](std::string text) { model_->rename(id, text); },
            [this, id](int offset) { model_->move(id, offset); },
            [this, id] { model_->remove(id); },
        };
        rowsByID_.emplace(id,
                          new LocationRow(location, isPrimary, i == 0, i + 1 == count, std::move(actions)));
    }
    // Same ids in the same order: the rows were already updated in place, so the card needs no
    // re-layout.
    if (order == shownOrder_) return;
    FormCard* card = locations_->card();
    // Every shown row is taken out of the card first, so the insert loop below can place all of
    // them in the new order.
    for (const UUID& id : shownOrder_)
        card->removeRow(rowsByID_.at(id));
    for (auto row = rowsByID_.begin(); row != rowsByID_.end();) {
        if (std::find(order.begin(), order.end(), row->first) == order.end()) {
            // A row may be removed from inside its own menu's action: deleted once that returns.
            row->second->deleteLater();
            row = rowsByID_.erase(row);
        } else {
            ++row;
        }
    }
    // The empty note's row is the anchor. Each row goes in after the previous one, so the card
    // keeps the list's order.
    QWidget* after = emptyNote_->parentWidget();
    for (const UUID& id : order) {
        LocationRow* row = rowsByID_.at(id);
        card->insertRow(row, after);
        // A widget inserted into an already visible parent stays hidden until it is shown, so each
        // inserted row is shown here.
        row->show();
        after = row;
    }
    shownOrder_ = std::move(order);
}

// Compares the matches by their ids. When the ids equal `shownIDs`, the existing buttons stay.
// Otherwise every old button is removed and deleted later, and a new button per match is inserted
// in order after `anchor`. The enabled state is set in both cases, so a list that became full
// disables the buttons without rebuilding them.
void LocationsSection::showMatches(std::vector<FormPlainButton*>& rows, std::vector<std::string>& shownIDs,
                                   const std::vector<CityMatch>& matches, QWidget* anchor, bool full) {
    std::vector<std::string> ids;
    for (const CityMatch& match : matches)
        ids.push_back(match.id());
    if (ids != shownIDs) {
        for (FormPlainButton* row : rows) {
            add_->card()->removeRow(row);
            // Deleted later, because a click on one of these buttons calls into the model, and
            // that can lead to this refresh while the button's own handler is still running.
            row->deleteLater();
        }
        rows.clear();
        QWidget* after = anchor;
        for (const CityMatch& match : matches) {
            const std::string detail = match.detail();
            auto* row = new FormPlainButton(LocationsSectionModel::matchTitle(match),
                                            detail.empty() ? std::nullopt : std::optional(detail));
            QObject::connect(row, &QAbstractButton::clicked, this,
                             [this, match] { model_->addMatch(match); });
            add_->card()->insertRow(row, after);
            row->show();
            rows.push_back(row);
            after = row;
        }
        shownIDs = std::move(ids);
    }
    for (FormPlainButton* row : rows)
        row->setEnabled(!full);
}

void LocationsSection::refresh() {
    const LocationsSectionModel& model = *model_;
    // A single copy of the settings is taken, so every part of this refresh reads the same list.
    const WeatherSettings settings = model.settings();
    // While the list is full, the city row, the online button and every match button are disabled.
    // The coordinates' Add button follows `canAddCoordinates` instead.
    const bool full = LocationListEdits::isFull(settings);

    showRows(settings);
    // `emptyNote_` sits inside a padded row, so its parent row is what gets hidden.
    emptyNote_->parentWidget()->setVisible(settings.locations.empty());

    cityField_->setFieldText(model.query());
    cityRow_->setRowEnabled(!full);
    // The local matches go right after the city row.
    showMatches(resultRows_, shownResults_, model.results(), cityRow_, full);
    // Why the field shows no city: the list can't be read, or nothing in it matches.
    const std::optional<std::string> noCity =
        model.indexUnavailable() ? std::optional(model.unavailableNote()) : model.noMatchNote();
    unavailableNote_->setText(noCity.value_or(""));
    // With neither note, the text is cleared and the note's row is hidden.
    unavailableNote_->parentWidget()->setVisible(noCity.has_value());

    // The online button, its error line and the online matches are all shown only while the model
    // offers the online search.
    const bool online = model.showsOnlineButton();
    onlineRow_->setVisible(online);
    setButton(onlineButton_,
              model.searchingOnline() ? weatherText("Searching\u2026") : weatherText("Search Online"),
              !model.searchingOnline() && !full);
    onlineError_->setText(model.onlineError().value_or(""));
    onlineError_->parentWidget()->setVisible(online && model.onlineError().has_value());
    // When the online search is not offered, an empty list is passed, which removes any online
    // match buttons still shown. These buttons are anchored after the error note's row.
    showMatches(onlineRows_, shownOnline_, online ? model.onlineResults() : std::vector<CityMatch>{},
                onlineError_->parentWidget(), full);

    // The group is set only when it differs from the model, so an unchanged state is left alone.
    if (coordinates_->isExpanded() != model.showsCoordinates())
        coordinates_->setExpanded(model.showsCoordinates());
    nameField_->setFieldText(model.coordinateName());
    latitudeField_->setFieldText(model.latitude());
    longitudeField_->setFieldText(model.longitude());
    setButton(addButton_, model.addingCoordinates() ? weatherText("Adding\u2026") : weatherText("Add"),
              model.canAddCoordinates());

    const std::optional<std::string> note = model.searchNote();
    // No search note leaves the card without a footer.
    add_->setFooter(note ? std::vector<std::string>{*note} : std::vector<std::string>{});
}

// A spontaneous hide comes from the window system, such as minimising. Only a hide made by the
// application counts as leaving the screen.
void LocationsSection::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) model_->leave();
}

}  // namespace varnel
