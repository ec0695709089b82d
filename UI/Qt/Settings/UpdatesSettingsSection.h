#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include "Foundation/Observation.h"
#include "UI/ViewModels/UpdatesViewModel.h"

class QPushButton;

namespace varnel {

class FormRow;
class FormSection;
class FormSwitch;
class FormText;
class MenuPicker;

/// The "Updates" section of the General page: "Check for updates automatically", the frequency and
/// "Download updates automatically" (both disabled while automatic checks are off), the version with
/// the last check and "Check Now" (enabled only while a manual check is available), one line with
/// the manual check's explanation or else the last problem, and the footer naming the update server
/// (none for a build without a feed: it contacts no server, and its switches, frequency and
/// "Check Now" are hidden, leaving the version and the line that says why). Every control sets its property
/// on the model and hands the controller all three settings. Follows the model one event-loop turn after it
/// changes (or at `refresh`). Main thread.
class UpdatesSettingsSection final : public QWidget {
public:
    UpdatesSettingsSection(UpdatesViewModel& model, std::optional<std::string> domain,
                           QWidget* parent = nullptr);
    ~UpdatesSettingsSection() override;

    void refresh();

    FormSection* section() const noexcept { return section_; }
    FormRow* checksRow() const noexcept { return checks_; }
    FormRow* frequencyRow() const noexcept { return frequency_; }
    FormRow* downloadsRow() const noexcept { return downloads_; }
    FormText* versionLine() const noexcept { return version_; }
    FormText* lastCheckLine() const noexcept { return lastCheck_; }
    QPushButton* checkNowButton() const noexcept { return checkNow_; }
    /// The explanation or problem line; hidden when there is none.
    FormText* statusLine() const noexcept { return status_; }

private:
    void schedule();

    UpdatesViewModel& model_;
    FormSection* section_;
    FormRow* checks_;
    FormRow* frequency_;
    FormRow* downloads_;
    FormText* version_;
    FormText* lastCheck_;
    QPushButton* checkNow_;
    FormText* status_;
    Observation observation_;
    bool pending_ = false;
};

}  // namespace varnel
