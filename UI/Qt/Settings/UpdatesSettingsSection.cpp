/*
 * Builds the Updates section from FormSection rows and keeps it in step with an UpdatesViewModel.
 * Controls write through the UpdateTexts setters or the model's actions, and refresh reads every
 * shown value back from the model. An Observation reads each of those properties and, when one
 * changes, calls schedule. schedule queues at most one refresh for the next event-loop turn,
 * guarded by pending_. The destructor cancels the observation so no change reaches the widget once
 * it is gone.
 */
#include "UI/Qt/Settings/UpdatesSettingsSection.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include "Foundation/TextCatalog.h"
#include "UI/Qt/Settings/FormRow.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormSwitch.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/MenuPicker.h"
#include "UI/Qt/Settings/SettingsColors.h"
#include "UI/Updates/UpdateTexts.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"

namespace varnel {
namespace {

// Lists titles in allFrequencies order, so the picker's index i is allFrequencies[i] in onSelect.
std::vector<std::string> frequencyTitles() {
    std::vector<std::string> titles;
    for (const UpdatesViewModel::Frequency frequency : UpdatesViewModel::allFrequencies)
        titles.push_back(UpdatesViewModel::title(frequency));
    return titles;
}

// The handler reads the switch's state after the click and passes it to write. The switch is the
// connection's context, so the connection goes away with it. The label also becomes the accessible
// name.
FormRow* switchRow(FormSection* section, const std::string& label, std::function<void(bool)> write) {
    auto* control = new FormSwitch;
    control->setAccessibleName(QString::fromStdString(label));
    QObject::connect(control, &FormSwitch::clicked, control,
                     [control, write = std::move(write)] { write(control->isChecked()); });
    return section->add(new FormRow(label, control));
}

void setSwitch(FormRow* row, bool on, bool enabled) {
    // The cast holds only for rows that switchRow built, whose control is a FormSwitch.
    auto* control = static_cast<FormSwitch*>(row->control());
    // The state is set only when it differs from the model, so a refresh that finds nothing
    // changed leaves the switch as it is.
    if (control->isChecked() != on) control->setChecked(on);
    row->setRowEnabled(enabled);
}

}  // namespace

UpdatesSettingsSection::UpdatesSettingsSection(UpdatesViewModel& model, std::optional<std::string> domain,
                                               QWidget* parent)
    : QWidget(parent),
      model_(model),
      section_(new FormSection(varnel::tr("Updates", "Updates", "Settings section"))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section_);

    // Rows are added in display order: the checks switch, the frequency, the downloads switch, the
    // version row and then the status note.
    checks_ =
        switchRow(section_, varnel::tr("Check for updates automatically", "Check for updates automatically"),
                  [this](bool on) { UpdateTexts::setChecksAutomatically(model_, on); });
    auto* picker = new MenuPicker;
    const std::string frequencyLabel =
        varnel::tr("updates.frequency", "Frequency", "Updates settings: how often to check");
    picker->setAccessibleName(QString::fromStdString(frequencyLabel));
    picker->onSelect = [this](std::size_t index) {
        // An index past the known frequencies is ignored and writes nothing.
        if (index < UpdatesViewModel::allFrequencies.size())
            UpdateTexts::setFrequency(model_, UpdatesViewModel::allFrequencies[index]);
    };
    frequency_ = section_->add(new FormRow(frequencyLabel, picker));
    downloads_ =
        switchRow(section_, varnel::tr("Download updates automatically", "Download updates automatically"),
                  [this](bool on) { UpdateTexts::setDownloadsAutomatically(model_, on); });

    // The version and the last check, "Check Now" at the trailing edge.
    auto* versionRow = new QWidget;
    auto* row = new QHBoxLayout(versionRow);
    row->setContentsMargins(0, 0, 0, 0);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    // Both lines start empty; refresh fills them.
    version_ = new FormText("", VNTextStyle::body, std::nullopt, false);
    lastCheck_ = new FormText("", VNTextStyle::footnote, VNColor::textSecondary, false);
    lines->addWidget(version_);
    lines->addWidget(lastCheck_);
    row->addLayout(lines);
    // The stretch takes the free width, which pushes "Check Now" to the trailing edge.
    row->addStretch(1);
    checkNow_ = new QPushButton(QString::fromStdString(varnel::tr("Check Now", "Check Now")));
    checkNow_->setFont(widgetFont(VNTextStyle::body));
    // A fixed policy keeps the button at its size hint whatever the row's width.
    checkNow_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QObject::connect(checkNow_, &QPushButton::clicked, this, [this] { model_.actions().checkNow(); });
    row->addWidget(checkNow_, 0, Qt::AlignVCenter);
    section_->add(paddedRow(versionRow));

    // The note starts empty; refresh hides its row while there is no line to show.
    status_ = section_->addNote("");
    if (domain) section_->setFooter({UpdateTexts::settingsFooter(*domain)});
    // A build without a feed can neither check nor download: its controls, and the date of a check
    // that never comes, would only stand beside the line that says so.
    for (QWidget* control :
         std::initializer_list<QWidget*>{checks_, frequency_, downloads_, checkNow_, lastCheck_})
        control->setVisible(domain.has_value());

    // The first refresh shows the model's state at once. The tracking closure then reads each
    // property that refresh shows, so a change to any of them calls schedule.
    refresh();
    observation_ = Observation::rearming(
        [this] {
            (void)model_.checksAutomatically();
            (void)model_.frequency();
            (void)model_.downloadsAutomatically();
            (void)model_.currentVersion();
            (void)model_.lastCheck();
            (void)model_.manualCheck();
            (void)model_.lastProblem();
            (void)model_.lastProblemDuringUpdate();
            (void)model_.lastProblemCause();
        },
        [this] { schedule(); });
}

// Cancelled first, so a later change cannot call schedule on a destroyed widget.
UpdatesSettingsSection::~UpdatesSettingsSection() { observation_.cancel(); }

void UpdatesSettingsSection::schedule() {
    // Changes made in the same turn coalesce. If three properties change together, only one
    // refresh runs.
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct refresh before the timer fires clears pending_, so this queued call then does
        // nothing.
        if (pending_) refresh();
    });
}

void UpdatesSettingsSection::refresh() {
    pending_ = false;
    const bool checks = model_.checksAutomatically();
    setSwitch(checks_, checks, true);
    auto* picker = static_cast<MenuPicker*>(frequency_->control());
    // The selected index is the frequency's underlying value.
    picker->setEntries(frequencyTitles(), static_cast<std::size_t>(model_.frequency()));
    // Frequency and downloads can be changed only while automatic checks are on. The checks switch
    // itself is always enabled.
    frequency_->setRowEnabled(checks);
    setSwitch(downloads_, model_.downloadsAutomatically(), checks);
    version_->setText(UpdateTexts::versionLine(model_.currentVersion()));
    lastCheck_->setText(UpdateTexts::lastCheckLine(model_.lastCheck()));
    checkNow_->setEnabled(model_.manualCheck() == UpdatesViewModel::ManualCheck::available);
    const std::optional<std::string> line = UpdateTexts::statusLine(model_);
    status_->setText(line.value_or(""));
    // Hiding the note's parent removes the whole row, so an empty note leaves no gap.
    status_->parentWidget()->setVisible(line.has_value());
}

}  // namespace varnel
