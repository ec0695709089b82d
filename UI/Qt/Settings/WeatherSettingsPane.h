#pragma once

#include <QWidget>
#include <functional>
#include "UI/Settings/WeatherSettingsPaneInputs.h"

namespace varnel {

class SettingsForm;

/// The weather module's settings page: computes what the weather settings form takes (the binding to
/// the live weather settings, where the preview report comes from, the forecast-server access and
/// whether Open-Meteo is offered) and shows the form that `form` makes of them, titled with the
/// weather module's title; without a form builder, the title over an empty form. Main thread.
class WeatherSettingsPane final : public QWidget {
public:
    using FormBuilder = std::function<QWidget*(const WeatherSettingsPaneInputs&)>;

    WeatherSettingsPane(WeatherSettingsPaneInputs inputs, const FormBuilder& form, QWidget* parent = nullptr);

    const WeatherSettingsPaneInputs& inputs() const noexcept { return inputs_; }
    SettingsForm* page() const noexcept { return page_; }

private:
    WeatherSettingsPaneInputs inputs_;
    SettingsForm* page_;
};

}  // namespace varnel
