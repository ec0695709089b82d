#pragma once

#include <QTimer>
#include <QWidget>
#include <optional>
#include "Foundation/Observation.h"
#include "UI/Settings/EnergyCountersSectionModel.h"

class QPushButton;

namespace varnel {

class ApprovalCommandField;
class FormRow;
class FormSection;
class FormText;

/// The status row of "Exact power": the status's title and, under it, its detail in the footnote
/// style (read as one accessibility element), root's command to select or copy where the status
/// gives one, and the button that opens the approval only when asked for. While it waits for an approval and
/// is on screen, it asks `readAgain` every `approvalInterval`, so that an approval or a refusal given
/// elsewhere shows without reopening the page. Main thread.
class EnergyCountersStatusRow final : public QWidget {
public:
    explicit EnergyCountersStatusRow(QWidget* parent = nullptr);

    void display(const EnergyCountersSectionContent::Status& status, bool opensSystemSettings,
                 const std::string& buttonTitle);
    FormText* title() const noexcept { return title_; }
    FormText* detail() const noexcept { return detail_; }
    ApprovalCommandField* command() const noexcept { return command_; }
    QPushButton* button() const noexcept { return button_; }
    /// Whether the row shows a wait for an approval, which it then reads again while on screen.
    void setWaitingForApproval(bool waiting);
    bool readsAgain() const;

    static constexpr int approvalInterval = 2000;  // ms

    std::function<void()> openSystemSettings;
    std::function<void()> readAgain;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followApproval();

    FormText* title_;
    FormText* detail_;
    ApprovalCommandField* command_;
    QPushButton* button_;
    QTimer* approval_;
    bool waiting_ = false;
};

/// The "Exact power" section of the Performance page: the switch, the status row and the notes of
/// the energy-counter helper's state. It follows the view model live and only calls its actions:
/// the switch asks `setEnabled` and then shows the state the application reports. Nothing at all
/// is shown while the view model has no state. Main thread; the view model outlives the section.
class EnergyCountersSection final : public QWidget {
public:
    explicit EnergyCountersSection(EnergyCountersViewModel& model, QWidget* parent = nullptr);
    ~EnergyCountersSection() override;

    /// Reads the model now (otherwise done one turn after it changes).
    void refresh();
    const std::optional<EnergyCountersSectionContent>& shown() const noexcept { return shown_; }
    FormRow* switchRow() const noexcept { return switchRow_; }
    EnergyCountersStatusRow* statusRow() const noexcept { return statusRow_; }
    FormSection* section() const noexcept { return section_; }

private:
    EnergyCountersViewModel& model_;
    std::optional<EnergyCountersSectionContent> shown_;
    FormSection* section_;
    FormRow* switchRow_;
    EnergyCountersStatusRow* statusRow_;
    QWidget* statusPadding_;
    Observation observation_;
    bool pending_ = false;
};

}  // namespace varnel
