/*
 * Builds the Performance settings page from PerformancePaneModel content and keeps it current.
 * build creates each section and fixed row once and wires each control to a model setter. refresh
 * copies the model's content into those rows and rebuilds only the per-module switch lists, and
 * only when their kinds change. User writes and model changes both go through schedule, which
 * merges them into one refresh on the next event-loop turn. The pickers read shown_ to turn a
 * chosen index back into a value, so shown_ must match what the controls display.
 */
#include "UI/Qt/Settings/PerformancePane.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include "UI/Qt/Dropdown/ModuleBadge.h"
#include "UI/Qt/Settings/DiskHistorySection.h"
#include "UI/Qt/Settings/EnergyCountersSection.h"
#include "UI/Qt/Settings/FormRow.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormSwitch.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/MenuPicker.h"
#include "UI/Qt/Settings/OwnCPUUseSection.h"
#include "UI/Qt/Settings/SegmentedPicker.h"
#include "UI/Qt/Settings/SettingsForm.h"
#include "UI/Qt/Settings/SettingsPageContext.h"
#include "UI/Settings/PreferencesWindowModel.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

using Content = PerformancePaneContent;

// Serves both picker kinds: the control's runtime type selects menu or segments. Any other control
// still gets its label and enabled state.
template <class Value>
void showPerformancePicker(FormRow* row, const PickerRow<Value>& content) {
    row->setLabel(content.label);
    row->control()->setAccessibleName(QString::fromStdString(content.label));
    if (auto* menu = dynamic_cast<MenuPicker*>(row->control()))
        menu->setEntries(content.titles(), content.selectedIndex());
    else if (auto* segments = dynamic_cast<SegmentedPicker*>(row->control()))
        segments->setEntries(content.titles(), content.selectedIndex());
    row->setRowEnabled(content.isEnabled);
}

void showPerformanceSwitch(FormRow* row, const SwitchRow& content) {
    // The cast relies on the row having been made by makeSwitchRow. setChecked runs only on a real
    // difference, so repeated refreshes leave a matching switch alone.
    auto* control = static_cast<FormSwitch*>(row->control());
    row->setLabel(content.label);
    control->setAccessibleName(QString::fromStdString(content.label));
    if (control->isChecked() != content.isOn) control->setChecked(content.isOn);
    row->setRowEnabled(content.isEnabled);
}

// A switch whose click writes; the model's answer sets its position.
FormRow* makeSwitchRow(std::function<void(bool)> write) {
    auto* control = new FormSwitch;
    // The switch is the connection's context, so the connection ends when the switch is deleted
    // along with its row.
    QObject::connect(control, &FormSwitch::clicked, control,
                     [write = std::move(write)](bool on) { write(on); });
    return new FormRow(std::string(), control);
}

}  // namespace

// The switches of one module list (process lists or background history), rebuilt when the list of
// kinds changes, kept otherwise.
struct ModuleSwitches {
    FormSection* section = nullptr;
    // The row after which the list's first switch is inserted.
    QWidget* after = nullptr;
    // Parallel to rows: rows[i] is the switch for kinds[i].
    std::vector<ModuleKind> kinds;
    std::vector<FormRow*> rows;
};

struct PerformancePane::Rows {
    FormSection* intervals = nullptr;
    FormRow* updateInterval = nullptr;
    FormRow* popoverInterval = nullptr;
    FormSection* menuBar = nullptr;
    FormRow* barPrecision = nullptr;
    FormRow* barMode = nullptr;
    ModuleSwitches processLists;
    FormSection* background = nullptr;
    FormRow* backgroundInterval = nullptr;
    ModuleSwitches backgroundSwitches;
    FormRow* sensorsPerformance = nullptr;
    FormSection* closing = nullptr;
    // Holds every fixed row that build keeps, for lookup by label. Per-module switches live only
    // in their ModuleSwitches.
    std::vector<FormRow*> all;
};

PerformancePane::PerformancePane(DashboardModel& model, VNActions actions, QWidget* parent)
    : QWidget(parent),
      model_(model, std::move(actions)),
      shown_(model_.content()),
      rows_(std::make_unique<Rows>()) {
    // shown_ is filled before build, because the form title and section headers are read from it
    // at build time.
    build();
    refresh();
    // Created after build and refresh, so a change can never schedule a refresh before the rows
    // exist. Each change defers the update through schedule rather than refreshing in place.
    observation_ = Observation::rearming([this] { (void)model_.content(); }, [this] { schedule(); });
}

PerformancePane::PerformancePane(const SettingsPageContext& context, QWidget* parent)
    : PerformancePane(context.window.model(), context.actions, parent) {}

// Cancelled first, so no callback can schedule a refresh on a pane being destroyed.
PerformancePane::~PerformancePane() { observation_.cancel(); }

void PerformancePane::schedule() {
    // Writes and changes within one turn share one timer. refresh clears pending_, so a timer left
    // over from an earlier refresh that has already run finds it false and does nothing.
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (pending_) refresh();
    });
}

void PerformancePane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system. Only shows caused by the application tell the
    // model the page appeared and reload the own-use reading, which nothing else in this file
    // updates.
    if (event->spontaneous()) return;
    model_.appear();
    ownUse_->setState(model_.ownUse());
}

void PerformancePane::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    form_ = new SettingsForm(shown_.navigationTitle);
    layout->addWidget(form_);
    Rows& rows = *rows_;
    // Records the row in rows.all, so that row() can find it by label, and passes it on.
    const auto keep = [&rows](FormRow* row) {
        rows.all.push_back(row);
        return row;
    };
    // A picker whose choice writes the entry chosen in what is shown.
    const auto picker = [&]<class Value>(FormSection* section, PickerRow<Value> Content::*field,
                                         void (PerformancePaneModel::*write)(Value) const, bool segmented) {
        // The value is looked up in shown_ at click time, so it follows the entries of the latest
        // refresh. An index past the entries writes nothing but still schedules a refresh, which
        // puts the shown selection back.
        auto choose = [this, field, write](std::size_t index) {
            const PickerRow<Value>& shown = shown_.*field;
            if (index < shown.entries.size()) (model_.*write)(shown.entries[index].value);
            schedule();
        };
        QWidget* control = nullptr;
        if (segmented) {
            auto* segments = new SegmentedPicker;
            segments->onSelect = std::move(choose);
            control = segments;
        } else {
            auto* menu = new MenuPicker;
            menu->onSelect = std::move(choose);
            control = menu;
        }
        return keep(section->add(new FormRow(std::string(), control)));
    };

    ownUse_ = form_->add(new OwnCPUUseSection);

    rows.intervals = form_->add(new FormSection(shown_.intervalsHeader));
    // The three intervals use menu pickers (false); bar precision and bar mode use segmented
    // pickers.
    rows.updateInterval = picker.template operator()<double>(rows.intervals, &Content::updateInterval,
                                                             &PerformancePaneModel::setUpdateInterval, false);
    rows.popoverInterval = picker.template operator()<double>(
        rows.intervals, &Content::popoverInterval, &PerformancePaneModel::setPopoverInterval, false);

    rows.menuBar = form_->add(new FormSection(shown_.menuBarHeader));
    rows.barPrecision = picker.template operator()<BarPrecision>(
        rows.menuBar, &Content::barPrecision, &PerformancePaneModel::setBarPrecision, true);
    rows.barMode = picker.template operator()<BarMode>(rows.menuBar, &Content::barMode,
                                                       &PerformancePaneModel::setBarMode, true);

    // This section has no fixed rows. refresh inserts its switches, with after left null.
    rows.processLists.section = form_->add(new FormSection(shown_.processListsHeader));

    rows.background = form_->add(new FormSection(shown_.backgroundHeader));
    rows.backgroundInterval =
        picker.template operator()<double>(rows.background, &Content::backgroundInterval,
                                           &PerformancePaneModel::setBackgroundHistoryInterval, false);
    rows.backgroundSwitches.section = rows.background;
    // Background switches share the background section: the first follows the interval picker and
    // each later one follows the previous switch.
    rows.backgroundSwitches.after = rows.backgroundInterval;

    diskHistory_ = form_->add(new DiskHistorySection(model_.dashboard().diskHistory));

    sensors_ = form_->add(new FormSection(shown_.sensorsHeader));
    // The click only writes and schedules; the switch's position comes from the next refresh.
    rows.sensorsPerformance = keep(sensors_->add(makeSwitchRow([this](bool on) {
        model_.setShowsSensorsPerformance(on);
        schedule();
    })));

    energy_ = form_->add(new EnergyCountersSection(model_.dashboard().energyCounters));

    rows.closing = form_->add(new FormSection);
    // A section whose card is hidden, so only its footer shows the closing note.
    rows.closing->card()->hide();
}

void PerformancePane::refresh() {
    // Cleared first, so a write made while refreshing can schedule again.
    pending_ = false;
    shown_ = model_.content();
    Rows& rows = *rows_;
    const auto moduleRows = [this](ModuleSwitches& list, const std::vector<ModuleSwitchRow>& content,
                                   bool background) {
        std::vector<ModuleKind> kinds;
        for (const ModuleSwitchRow& entry : content)
            kinds.push_back(entry.kind);
        // Rows are rebuilt only when the ordered kinds differ. For example, [A, B] becoming [B, A]
        // rebuilds both rows, while a change to A's state alone keeps them and only updates them
        // below.
        if (kinds != list.kinds) {
            for (FormRow* row : list.rows) {
                list.section->card()->removeRow(row);
                // In this file, refresh runs from the constructor and the scheduled timer, never
                // inside a switch's click, so deleting right away frees no widget in the middle of
                // its signal.
                delete row;
            }
            list.rows.clear();
            for (const ModuleKind kind : kinds) {
                // Each switch captures its kind and its list, so a click calls the setter of the
                // right module and list.
                FormRow* row = makeSwitchRow([this, kind, background](bool on) {
                    if (background)
                        model_.setKeepsBackgroundHistory(kind, on);
                    else
                        model_.setShowsProcesses(kind, on);
                    schedule();
                });
                // The cast relies on FormRow using a horizontal layout; the badge goes in front of
                // the label.
                auto* line = static_cast<QHBoxLayout*>(row->layout());
                line->insertWidget(0, new ModuleBadge(kind, 18), 0, Qt::AlignVCenter);
                line->setSpacing(8);
                // Each row is inserted after the previous one, and the first after list.after,
                // which keeps content order.
                list.section->card()->insertRow(row, list.rows.empty() ? list.after : list.rows.back());
                list.rows.push_back(row);
            }
            list.kinds = kinds;
        }
        // rows matches content in length and order here, because kinds were taken from content.
        for (std::size_t i = 0; i < content.size(); ++i)
            showPerformanceSwitch(list.rows[i], content[i].row);
    };

    rows.intervals->setFooter(shown_.intervalNotes);
    showPerformancePicker(rows.updateInterval, shown_.updateInterval);
    showPerformancePicker(rows.popoverInterval, shown_.popoverInterval);
    showPerformancePicker(rows.barPrecision, shown_.barPrecision);
    showPerformancePicker(rows.barMode, shown_.barMode);
    rows.menuBar->setFooter(shown_.menuBarNotes);
    moduleRows(rows.processLists, shown_.processLists, false);
    rows.processLists.section->setFooter({shown_.processListsNote});
    showPerformancePicker(rows.backgroundInterval, shown_.backgroundInterval);
    moduleRows(rows.backgroundSwitches, shown_.background, true);
    rows.background->setFooter(shown_.backgroundNotes);
    // The sensors section is hidden when the content has no sensors switch; its footer is set
    // either way.
    sensors_->setVisible(shown_.sensorsPerformance.has_value());
    if (shown_.sensorsPerformance) showPerformanceSwitch(rows.sensorsPerformance, *shown_.sensorsPerformance);
    sensors_->setFooter({shown_.sensorsNote});
    rows.closing->setFooter({shown_.closingNote});
}

FormRow* PerformancePane::row(const std::string& label) const {
    // Fixed rows are searched before module switches. The first row whose label text matches wins,
    // and nullptr comes back if none matches.
    for (FormRow* candidate : rows_->all)
        if (candidate->label()->text() == label) return candidate;
    for (const ModuleSwitches* list : {&rows_->processLists, &rows_->backgroundSwitches})
        for (FormRow* candidate : list->rows)
            if (candidate->label()->text() == label) return candidate;
    return nullptr;
}

QWidget* PerformancePane::moduleSwitch(ModuleKind kind, bool background) const {
    const ModuleSwitches& list = background ? rows_->backgroundSwitches : rows_->processLists;
    // Returns the control rather than its row, found through the parallel kinds list; nullptr when
    // the kind has no switch in that list.
    for (std::size_t i = 0; i < list.kinds.size(); ++i)
        if (list.kinds[i] == kind) return list.rows[i]->control();
    return nullptr;
}

}  // namespace varnel
