#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include "Foundation/Observation.h"
#include "UI/Settings/SettingsFileNotice.h"
#include "UI/Values/VNActions.h"

class QPushButton;

namespace varnel {

class FormRow;
class FormText;
class PreferencesViewModel;
class SettingsForm;
class UpdatesSettingsSection;
class UpdatesViewModel;
struct SettingsPageContext;

/// The "General" settings page: "Open at login" (with "Turn it on again after the update." beneath
/// it while launch at login needs turning on again after an update and is off) and its footer;
/// "Appearance" with "Dropdown theme"; "Units" with "Network speed"; the updates section; "Quit
/// Varnel" at the trailing edge. The controls write the preferences at once; the page follows them
/// one event-loop turn after they change (or at `refresh`). Main thread.
class GeneralPane final : public QWidget {
public:
    /// `updateDomain`: the update server's host; none for a build without updates.
    /// `notice`: a settings file that could not be read whole at launch, shown first on the page.
    GeneralPane(PreferencesViewModel& prefs, UpdatesViewModel& updates, VNActions actions,
                std::optional<std::string> updateDomain,
                std::optional<SettingsFileNotice> notice = std::nullopt, QWidget* parent = nullptr);
    GeneralPane(const SettingsPageContext& context, std::optional<std::string> updateDomain,
                QWidget* parent = nullptr);
    ~GeneralPane() override;

    /// The re-enable note shows only while launch at login needs turning on again and is off.
    static bool showsReenableNote(bool launchAtLogin, bool needsReenabling) noexcept {
        return needsReenabling && !launchAtLogin;
    }

    void refresh();

    SettingsForm* form() const noexcept { return form_; }
    /// The damaged settings file's notice; null when there is none.
    QWidget* settingsFileNotice() const noexcept { return notice_; }
    FormRow* openAtLoginRow() const noexcept { return openAtLogin_; }
    /// The toggle's second line, "Turn it on again after the update."; hidden while not shown.
    QWidget* reenableNote() const noexcept;
    FormRow* themeRow() const noexcept { return theme_; }
    FormRow* networkSpeedRow() const noexcept { return networkSpeed_; }
    UpdatesSettingsSection* updates() const noexcept { return updates_; }
    QPushButton* quitButton() const noexcept { return quit_; }

private:
    void schedule();

    PreferencesViewModel& prefs_;
    VNActions actions_;
    SettingsForm* form_;
    QWidget* notice_ = nullptr;
    FormRow* openAtLogin_;
    FormRow* theme_;
    FormRow* networkSpeed_;
    UpdatesSettingsSection* updates_;
    QPushButton* quit_;
    Observation observation_;
    bool pending_ = false;
};

}  // namespace varnel
