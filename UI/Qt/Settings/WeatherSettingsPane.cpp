/*
 * Puts a SettingsForm titled from the inputs inside this widget and fills it with the widget that
 * the builder makes from the stored inputs.
 */
#include "UI/Qt/Settings/WeatherSettingsPane.h"

#include <QVBoxLayout>
#include "UI/Qt/Settings/SettingsForm.h"

namespace varnel {

WeatherSettingsPane::WeatherSettingsPane(WeatherSettingsPaneInputs inputs, const FormBuilder& form,
                                         QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), page_(new SettingsForm(inputs_.title)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_);
    // An empty builder, or one that returns null, leaves the titled form empty.
    if (form) {
        if (QWidget* made = form(inputs_)) page_->add(made);
    }
}

}  // namespace varnel
