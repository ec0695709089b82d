#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <vector>
#include "UI/Weather/LocationsSectionModel.h"

class QPushButton;

namespace varnel {

class DisclosureGroup;
class FormLink;
class FormPlainButton;
class FormRow;
class FormSection;
class FormText;
class FormTextField;
class LocationRow;

/// The "Locations" and "Add location" sections of the weather settings, over a
/// `LocationsSectionModel`: the saved places as `LocationRow`s (identified by the place id, in list
/// order) with the empty text and the footer; the city field with the local matches, the
/// unavailable-index note, the online button with its error line and matches, and the coordinates
/// form; the search note and the city attribution under them. Leaving the screen (a hide that is not
/// the window's own) tells the model. Main thread.
class LocationsSection final : public QWidget {
public:
    explicit LocationsSection(LocationsSectionInputs inputs, QWidget* parent = nullptr);
    ~LocationsSection() override;

    LocationsSectionModel& model() const noexcept { return *model_; }
    /// Shows the model's state and the stored list again (also after the settings changed elsewhere).
    void refresh();

    FormSection* locationsSection() const noexcept { return locations_; }
    FormSection* addSection() const noexcept { return add_; }
    FormText* emptyNote() const noexcept { return emptyNote_; }
    std::vector<LocationRow*> rows() const;
    FormTextField* cityField() const noexcept { return cityField_; }
    const std::vector<FormPlainButton*>& resultRows() const noexcept { return resultRows_; }
    const std::vector<FormPlainButton*>& onlineRows() const noexcept { return onlineRows_; }
    FormText* unavailableNote() const noexcept { return unavailableNote_; }
    QPushButton* onlineButton() const noexcept { return onlineButton_; }
    FormText* onlineErrorNote() const noexcept { return onlineError_; }
    DisclosureGroup* coordinates() const noexcept { return coordinates_; }
    FormTextField* nameField() const noexcept { return nameField_; }
    FormTextField* latitudeField() const noexcept { return latitudeField_; }
    FormTextField* longitudeField() const noexcept { return longitudeField_; }
    QPushButton* addButton() const noexcept { return addButton_; }
    FormLink* attribution() const noexcept { return attribution_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void buildLocations();
    void buildAdd();
    void showRows(const WeatherSettings& settings);
    /// Replaces `rows` (placed after `anchor` in the add card) when the matches changed.
    void showMatches(std::vector<FormPlainButton*>& rows, std::vector<std::string>& shownIDs,
                     const std::vector<CityMatch>& matches, QWidget* anchor, bool full);

    std::shared_ptr<LocationsSectionModel> model_;
    FormSection* locations_ = nullptr;
    FormSection* add_ = nullptr;
    FormText* emptyNote_ = nullptr;
    std::map<UUID, LocationRow*> rowsByID_;
    std::vector<UUID> shownOrder_;
    FormRow* cityRow_ = nullptr;
    FormTextField* cityField_ = nullptr;
    std::vector<FormPlainButton*> resultRows_;
    std::vector<std::string> shownResults_;
    FormText* unavailableNote_ = nullptr;
    QWidget* onlineRow_ = nullptr;
    QPushButton* onlineButton_ = nullptr;
    FormText* onlineError_ = nullptr;
    std::vector<FormPlainButton*> onlineRows_;
    std::vector<std::string> shownOnline_;
    DisclosureGroup* coordinates_ = nullptr;
    FormTextField* nameField_ = nullptr;
    FormTextField* latitudeField_ = nullptr;
    FormTextField* longitudeField_ = nullptr;
    QPushButton* addButton_ = nullptr;
    FormLink* attribution_ = nullptr;
};

}  // namespace varnel
