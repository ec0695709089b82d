#pragma once

#include <QWidget>
#include <optional>
#include <vector>
#include "Foundation/Observation.h"
#include "UI/Qt/Settings/WeatherSettingsPane.h"
#include "UI/Settings/WeatherSettingsPaneInputs.h"
#include "Weather/WeatherProviderID.h"

namespace varnel {

class Executor;
class FormLink;
class FormRow;
class FormSection;
class FormSwitch;
class MenuBarRenderer;
class MenuPicker;
class WeatherBarPreview;

/// The weather settings form: "Show weather" with the privacy note; the locations part (given, or
/// none); the service picker with its links and notes; "Every" with the interval note; "Style" with
/// the status item preview (only with a primary place: the store's report for it, else the sample
/// report); the four unit pickers. Every control writes through the inputs' binding at once, and
/// the form shows the binding's settings again after each change (the binding's reads are observed).
/// When first shown and whenever the service it describes changes, an interval that service does
/// not offer is set to its first choice. Nothing is disabled while weather is off. Main thread;
/// `renderer` outlives the form.
class WeatherSettingsView final : public QWidget {
public:
    WeatherSettingsView(WeatherSettingsPaneInputs inputs, MenuBarRenderer& renderer,
                        QWidget* locations = nullptr, QWidget* parent = nullptr);
    ~WeatherSettingsView() override;

    /// Shows the binding's settings now (otherwise done after the change that asked for it).
    void refresh();

    FormSwitch* showSwitch() const noexcept { return show_; }
    MenuPicker* servicePicker() const noexcept { return service_; }
    MenuPicker* intervalPicker() const noexcept { return interval_; }
    MenuPicker* stylePicker() const noexcept { return style_; }
    /// The temperature, wind, pressure and distance pickers.
    const std::vector<MenuPicker*>& unitPickers() const noexcept { return units_; }
    /// The preview, hidden with its row while there is no primary place.
    WeatherBarPreview* preview() const noexcept { return preview_; }
    QWidget* previewRow() const noexcept { return previewRow_; }
    FormSection* showSection() const noexcept { return showSection_; }
    FormSection* serviceSection() const noexcept { return serviceSection_; }
    FormSection* refreshSection() const noexcept { return refreshSection_; }

private:
    void build(QWidget* locations);
    void edit(const std::function<void(WeatherSettings&)>& change);
    void scheduleRefresh();

    WeatherSettingsPaneInputs inputs_;
    MenuBarRenderer& renderer_;
    FormSwitch* show_ = nullptr;
    MenuPicker* service_ = nullptr;
    MenuPicker* interval_ = nullptr;
    MenuPicker* style_ = nullptr;
    std::vector<MenuPicker*> units_;
    WeatherBarPreview* preview_ = nullptr;
    QWidget* previewRow_ = nullptr;
    FormSection* showSection_ = nullptr;
    FormSection* serviceSection_ = nullptr;
    FormSection* refreshSection_ = nullptr;
    FormLink* attribution_ = nullptr;
    FormLink* terms_ = nullptr;
    QWidget* linksRow_ = nullptr;
    std::vector<WeatherProviderID> services_;
    std::vector<std::int64_t> intervals_;
    /// The service described when the interval was last normalised.
    std::optional<WeatherProviderID> normalisedFor_;
    bool pending_ = false;
    Observation observation_;
};

/// The weather page's form of the application: the form drawn with `renderer`, with the locations
/// sections of the same binding and server access, whose city index is made and searched on
/// `background` and whose state changes on `main`. All three outlive every form made.
WeatherSettingsPane::FormBuilder weatherSettingsForm(MenuBarRenderer& renderer, Executor& main,
                                                     Executor& background);

}  // namespace varnel
