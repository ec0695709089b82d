#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include "Weather/WeatherLocation.h"

namespace varnel {

class FormMenuButton;
class FormText;
class FormTextField;

/// One saved place of the weather settings' "Locations" list: a pin, the name column (name, detail
/// and the main marker), the short-label field and the "Actions" menu. The row changes nothing
/// itself: every change goes through its actions. The label field is sized on "WWWWW" in the row's
/// font with 6 points left and right and 3 above and below; it is committed on Return and whenever
/// it loses the focus, and then shows at once the cleaned label the rename stores. Main thread.
class LocationRow final : public QWidget {
public:
    struct Actions {
        std::function<void()> makePrimary;
        std::function<void(std::string)> rename;
        std::function<void(int)> move;
        std::function<void()> remove;
    };

    LocationRow(const WeatherLocation& location, bool isPrimary, bool isFirst, bool isLast, Actions actions,
                QWidget* parent = nullptr);

    /// Shows `location` in its place of the list; the field takes the stored label only when it
    /// changed, so typing is not overwritten by another change of the list.
    void setLocation(const WeatherLocation& location, bool isPrimary, bool isFirst, bool isLast);
    /// Calls `rename` with the text as typed and shows the cleaned label.
    void commitLabel();

    const UUID& locationID() const noexcept { return location_.id; }
    FormTextField* labelField() const noexcept { return labelField_; }
    FormMenuButton* actionsButton() const noexcept { return actions_; }
    FormText* nameText() const noexcept { return name_; }
    FormText* detailText() const noexcept { return detail_; }
    /// The main marker ("Main: in the menu bar" with a star).
    QWidget* marker() const noexcept { return marker_; }

private:
    void rebuildMenu();

    WeatherLocation location_;
    bool isPrimary_ = false;
    bool isFirst_ = false;
    bool isLast_ = false;
    Actions callbacks_;
    FormText* name_;
    FormText* detail_;
    QWidget* marker_;
    FormTextField* labelField_;
    FormMenuButton* actions_;
};

}  // namespace varnel
