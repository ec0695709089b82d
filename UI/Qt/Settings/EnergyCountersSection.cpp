/*
 * Builds a settings section from a view model and keeps it in step with it. `refresh` turns the
 * model's state and approval into optional content through `energyCountersSection`, hides the
 * whole widget when there is none, and otherwise fills the header, the switch row, the status row
 * and the footer notes. A change to the model's state queues a single `refresh` for the next
 * event-loop turn. `EnergyCountersStatusRow` runs a timer only while it is both waiting for an
 * approval and visible; each tick calls `readAgain`, which the section wires to `refreshStatus`.
 * The switch and the settings button only call the model's actions.
 */
#include "UI/Qt/Settings/EnergyCountersSection.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include "UI/Qt/Settings/ApprovalCommandField.h"
#include "UI/Qt/Settings/FormRow.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormSwitch.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {

EnergyCountersStatusRow::EnergyCountersStatusRow(QWidget* parent)
    : QWidget(parent),
      title_(new FormText(std::string(), VNTextStyle::body, std::nullopt, true)),
      detail_(makeFormNote(std::string())),
      command_(new ApprovalCommandField),
      button_(new QPushButton),
      approval_(new QTimer(this)) {
    // The timer is parented to the row, so it is deleted with it, and it is only started by
    // `followApproval`.
    approval_->setInterval(approvalInterval);
    // Each tick asks for a fresh status. Any state that results reaches the screen through the
    // section's observation, not through this row.
    connect(approval_, &QTimer::timeout, this, [this] {
        if (readAgain) readAgain();
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* texts = new QWidget;
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(title_);
    column->addWidget(detail_);
    column->addWidget(command_);
    // Stays hidden until `display` receives a status that carries a command.
    command_->hide();
    row->addWidget(texts, 1, Qt::AlignVCenter);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    connect(button_, &QPushButton::clicked, this, [this] {
        if (openSystemSettings) openSystemSettings();
    });
    // Height-for-width lets the parent give a wrapped title or detail the extra lines it needs.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void EnergyCountersStatusRow::setWaitingForApproval(bool waiting) {
    waiting_ = waiting;
    followApproval();
}

bool EnergyCountersStatusRow::readsAgain() const { return approval_->isActive(); }

// Visibility changes arrive here and in `hideEvent`, so the timer stops off screen and resumes
// when the row comes back.
void EnergyCountersStatusRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followApproval();
}

void EnergyCountersStatusRow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    followApproval();
}

void EnergyCountersStatusRow::followApproval() {
    // For example, waiting while the timer is already active changes nothing, so the two-second
    // interval is not restarted. Waiting while hidden, or not waiting at all, stops the timer.
    const bool follows = waiting_ && isVisible();
    if (follows && !approval_->isActive())
        approval_->start();
    else if (!follows)
        approval_->stop();
}

// The detail's text is still cleared when it is absent. The command text is only replaced when one
// is given, and the button's title is set even while the button is hidden.
void EnergyCountersStatusRow::display(const EnergyCountersSectionContent::Status& status,
                                      bool opensSystemSettings, const std::string& buttonTitle) {
    title_->setText(status.title);
    detail_->setVisible(status.detail.has_value());
    detail_->setText(status.detail.value_or(std::string()));
    command_->setVisible(status.command.has_value());
    if (status.command) command_->setCommand(*status.command);
    std::string accessible = status.title;
    if (status.detail) accessible += ", " + *status.detail;
    // The title and detail are joined with ", ", so "A" and "B" read as "A, B".
    setAccessibleName(QString::fromStdString(accessible));
    button_->setVisible(opensSystemSettings);
    button_->setText(QString::fromStdString(buttonTitle));
}

EnergyCountersSection::EnergyCountersSection(EnergyCountersViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model), section_(new FormSection(std::string())) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section_);
    auto* control = new FormSwitch;
    // The switch asks; the state the application then reports puts it where it belongs.
    connect(control, &FormSwitch::clicked, this, [this, control](bool on) {
        // Undoes the click's own toggle and puts the switch back to the last shown state (off when
        // nothing is shown). The requested state then arrives through `refresh`.
        control->setChecked(shown_ && shown_->askSwitch.isOn);
        model_.actions().setEnabled(on);
    });
    switchRow_ = section_->add(new FormRow(std::string(), control));
    statusRow_ = new EnergyCountersStatusRow;
    statusRow_->openSystemSettings = [this] { model_.actions().openSystemSettings(); };
    statusRow_->readAgain = [this] { model_.actions().refreshStatus(); };
    // The padding widget, not the status row itself, is what `refresh` shows and hides.
    statusPadding_ = section_->add(paddedRow(statusRow_));
    // Filled once before observing, so the section is correct from the start.
    refresh();
    observation_ = Observation::rearming([this] { (void)model_.state(); },
                                         [this] {
                                             // `pending_` lets at most one zero-delay call be
                                             // queued. `refresh` clears the flag, so a direct
                                             // `refresh()` in between turns the queued call into a
                                             // no-op.
                                             if (pending_) return;
                                             pending_ = true;
                                             QTimer::singleShot(0, this, [this] {
                                                 if (pending_) refresh();
                                             });
                                         });
}

// Cancelled here because both callbacks capture `this`.
EnergyCountersSection::~EnergyCountersSection() { observation_.cancel(); }

void EnergyCountersSection::refresh() {
    pending_ = false;
    shown_ = energyCountersSection(model_.state(), model_.approval);
    // With no content the whole section hides, and nothing below is touched.
    setVisible(shown_.has_value());
    if (!shown_) return;
    section_->header()->setText(shown_->header);
    switchRow_->setLabel(shown_->askSwitch.label);
    // Relies on the control being the `FormSwitch` made in the constructor.
    auto* control = static_cast<FormSwitch*>(switchRow_->control());
    control->setAccessibleName(QString::fromStdString(shown_->askSwitch.label));
    if (control->isChecked() != shown_->askSwitch.isOn) control->setChecked(shown_->askSwitch.isOn);
    switchRow_->setRowEnabled(shown_->askSwitch.isEnabled);
    switchRow_->setVisible(shown_->showsSwitch);
    statusPadding_->setVisible(shown_->status.has_value());
    // Without a status only the padding is hidden, and the row keeps its previous content.
    if (shown_->status)
        statusRow_->display(*shown_->status, shown_->opensSystemSettings, shown_->openSystemSettingsTitle);
    // This is taken from the state's case, not from `shown_->status`. A null state gives false,
    // which stops the polling.
    statusRow_->setWaitingForApproval(
        model_.state() && model_.state()->value() == EnergyCountersViewModel::State::Case::requiresApproval);
    section_->setFooter(shown_->notes);
}

}  // namespace varnel
