#pragma once

#include <QComboBox>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

/// The menu picker of the settings forms: a pop-up button listing the entries' titles. `setEntries`
/// shows the entries and the selected index (none: nothing selected, the button blank), rebuilding the
/// list only when the titles change. A choice of the user calls `onSelect` with its index; setting
/// entries from the model never does. The wheel scrolls the page the picker stands in and never
/// changes the choice: a page scrolled past a picker must not change a setting. The list opens light
/// or dark as the page is. Main thread.
class MenuPicker final : public QComboBox {
public:
    explicit MenuPicker(QWidget* parent = nullptr);

    void setEntries(const std::vector<std::string>& titles, std::optional<std::size_t> selected);
    std::vector<std::string> titles() const;

    std::function<void(std::size_t)> onSelect;

    /// Opens the list in the appearance of the page the picker stands in.
    void showPopup() override;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    bool settingEntries_ = false;
};

}  // namespace varnel
