#include "UI/Qt/Settings/MenuPicker.h"

#include <QAbstractItemView>
#include <QStyledItemDelegate>
#include <QWheelEvent>

#include "UI/Qt/Dropdown/DropdownAppearance.h"

#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

MenuPicker::MenuPicker(QWidget* parent) : QComboBox(parent) {
    setFont(widgetFont(VNTextStyle::body));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The list's entries drawn as a list's, from its own palette and font: the style's menu-like
    // entries take the application's menu palette and font, light in every appearance and larger
    // than the picker, so that its width cut them.
    setItemDelegate(new QStyledItemDelegate(this));
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!settingEntries_ && index >= 0 && onSelect) onSelect(static_cast<std::size_t>(index));
    });
}

std::vector<std::string> MenuPicker::titles() const {
    std::vector<std::string> result;
    for (int i = 0; i < count(); ++i)
        result.push_back(itemText(i).toStdString());
    return result;
}

void MenuPicker::setEntries(const std::vector<std::string>& titles, std::optional<std::size_t> selected) {
    settingEntries_ = true;
    if (titles != this->titles()) {
        clear();
        for (const std::string& title : titles)
            addItem(QString::fromStdString(title));
    }
    const int index = selected && *selected < titles.size() ? static_cast<int>(*selected) : -1;
    if (currentIndex() != index) setCurrentIndex(index);
    settingEntries_ = false;
}

void MenuPicker::showPopup() {
    // Every entry whole: the list shows its entries in the picker's own font, which the picker's
    // width fits.
    view()->setFont(font());
    QComboBox::showPopup();
    // The list is a window of its own, which inherits no palette from the page it opens from; the
    // picker gives it its own palette as it opens, so the appearance is taken after.
    takeOpenersAppearance(view()->window(), this);
}

void MenuPicker::wheelEvent(QWheelEvent* event) {
    // Left to the page around it, which scrolls.
    event->ignore();
}

}  // namespace varnel
