/*
 * Builds the Sensors settings page and keeps it current. The page holds the module switch, a menu
 * bar section with a live preview, style and unit pickers and the sub-bar editor, a dropdown
 * section, one switch per sensor source, and an optional fan control section. All text and states
 * come from a `SensorsSettingsPaneContent` read from the model, the preview data and the
 * renderer's footprint. `build` lays out the rows once from the first read, and `refresh` pushes
 * each later read into them, finding rows again by their label text. Controls write straight to
 * the model through `SensorsSettingsEdits`, and the observation on `read()` queues a refresh for
 * the next event-loop turn.
 */
#include "UI/Qt/Settings/SensorsSettingsPane.h"

#include <QGraphicsOpacityEffect>
#include <QTimer>
#include <QVBoxLayout>
#include "UI/Qt/Dropdown/RestoreCardOrderRow.h"
#include "UI/Qt/QtMainExecutor.h"
#include "UI/Qt/Settings/BarPreviewFit.h"
#include "UI/Qt/Settings/FormRow.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormSwitch.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/MenuBarBackdrop.h"
#include "UI/Qt/Settings/MenuBarItemView.h"
#include "UI/Qt/Settings/MenuPicker.h"
#include "UI/Qt/Settings/SensorsSubBarEditor.h"
#include "UI/Qt/Settings/SettingsForm.h"
#include "UI/Qt/Settings/SettingsPageContext.h"
#include "UI/Settings/ModuleSettingsBinding.h"
#include "UI/Settings/PreferencesWindowModel.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNTextStyle.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

void showSensorsSwitch(FormRow* row, const SwitchRow& content) {
    // The cast holds only for rows made by `switchRow`. The checked state is set only when it
    // differs, because a toggle made from code also writes back to the model.
    auto* control = static_cast<FormSwitch*>(row->control());
    row->setLabel(content.label);
    if (control->isChecked() != content.isOn) control->setChecked(content.isOn);
    row->setRowEnabled(content.isEnabled);
}

template <class Value>
void showSensorsPicker(FormRow* row, const PickerRow<Value>& content) {
    row->setLabel(content.label);
    static_cast<MenuPicker*>(row->control())->setEntries(content.titles(), content.selectedIndex());
    row->setRowEnabled(content.isEnabled);
}

// The sources' footer, then why a source is not offered.
std::vector<std::string> sourcesFooter(const SensorsSettingsPaneContent& shown) {
    // The footer comes first; the unavailability reason is added only when the content has one.
    std::vector<std::string> notes{shown.sourcesFooter};
    if (shown.sourcesUnavailable) notes.push_back(*shown.sourcesUnavailable);
    return notes;
}

FormText* sectionLabel(const std::string& text) {
    // The subheadline style, with its weight raised to semibold.
    FontSpec font = VNTextStyle::subheadline;
    font.weight = FontWeight::semibold;
    return new FormText(text, font);
}

}  // namespace

SensorsSettingsPane::SensorsSettingsPane(const SettingsPageContext& context,
                                         const FanControlSectionBuilder& fanControlSection, QWidget* parent)
    : QWidget(parent),
      model_(context.window.model()),
      previewData_(context.window.previewData()),
      footprint_(context.renderer),
      main_(std::make_unique<QtMainExecutor>()),
      editor_(model_, session_),
      shown_(read()) {
    // `shown_` is already read, so `build` has its labels. `refresh` then brings every row to the
    // current state before the observation starts.
    build(context, fanControlSection);
    refresh();
    // Calling `read()` in the first lambda lets the observation track everything the content
    // depends on. Any change calls `schedule`.
    observation_ = Observation::rearming([this] { (void)read(); }, [this] { schedule(); });
}

// Cancelling stops a later change from reaching a destroyed pane. The queued timer has `this` as
// context, so Qt drops it with the widget.
SensorsSettingsPane::~SensorsSettingsPane() { observation_.cancel(); }

SensorsSettingsPaneContent SensorsSettingsPane::read() {
    return sensorsSettingsPaneContent(model_, previewData_, footprint_);
}

void SensorsSettingsPane::schedule() {
    // Changes within one turn queue a single refresh. A direct `refresh` before the timer fires
    // clears `pending_`, so the queued call then does nothing.
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (pending_) refresh();
    });
}

FormRow* SensorsSettingsPane::row(const std::string& label) const {
    // Labels must match exactly, and the first match wins. A label whose text changed since
    // `build` finds no row.
    for (FormRow* candidate : rows_)
        if (candidate->label()->text() == label) return candidate;
    return nullptr;
}

void SensorsSettingsPane::build(const SettingsPageContext& context,
                                const FanControlSectionBuilder& fanControlSection) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    form_ = new SettingsForm(shown_.navigationTitle);
    layout->addWidget(form_);

    const auto switchRow = [this](FormSection* section, const SwitchRow& content,
                                  std::function<void(bool)> write) {
        auto* control = new FormSwitch;
        control->setAccessibleName(QString::fromStdString(content.label));
        // Each toggle, whether from the user or from code, passes the new state to `write`.
        QObject::connect(control, &FormSwitch::toggled, control,
                         [write = std::move(write)](bool on) { write(on); });
        auto* made = section->add(new FormRow(content.label, control));
        rows_.push_back(made);
        return made;
    };
    const auto pickerRow = [this](FormSection* section, const std::string& label,
                                  std::function<void(std::size_t)> choose) {
        auto* control = new MenuPicker;
        control->setAccessibleName(QString::fromStdString(label));
        // `onSelect` receives the index within the entries as they were last shown.
        control->onSelect = std::move(choose);
        auto* made = section->add(new FormRow(label, control));
        rows_.push_back(made);
        return made;
    };

    auto* top = form_->add(new FormSection);
    switchRow(top, shown_.turnOn, [this](bool on) { SensorsSettingsEdits::setEnabled(model_, on); });
    top->addNote(shown_.description);

    menuBar_ = form_->add(new FormSection(shown_.menuBarHeader));
    auto* preview = new MenuBarItemView(ModuleKind::sensors, context.previewBar, context.renderer,
                                        [] { return MenuBarConfiguration{}; });
    auto* previewRow = new QWidget;
    auto* previewLayout = new QVBoxLayout(previewRow);
    previewLayout->setContentsMargins(0, 4 + 4, 0, 4 + 4);
    previewLayout->addWidget(new BarPreviewFit(Qt::AlignCenter, new MenuBarBackdrop(preview)));
    menuBar_->add(previewRow);
    pickerRow(menuBar_, shown_.style.label, [this](std::size_t index) {
        // The index is checked against the current `shown_` entries, which may differ from those
        // at build time. The value written comes from the latest read.
        if (index < shown_.style.entries.size())
            SensorsSettingsEdits::setStyle(model_, shown_.style.entries[index].value);
    });
    editorColumn_ = new QWidget;
    QWidget* editor = editorColumn_;
    auto* column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);
    column->addWidget(sectionLabel(shown_.subBarLabel));
    // The sub-bar and the available list both edit through `editor_` and run their work through
    // `main_`.
    subBar_ = new SensorsSubBar(editor_, *main_);
    column->addWidget(subBar_);
    auto* availableLabel = sectionLabel(shown_.availableLabel);
    availableLabel->setContentsMargins(0, 4, 0, 0);
    column->addWidget(availableLabel);
    available_ = new SensorsAvailable(editor_, *main_);
    column->addWidget(available_);
    menuBar_->add(paddedRow(editor));
    // The note is made even when there is none, with empty text, so that `refresh` can show or
    // hide its row later.
    expensiveNote_ = menuBar_->addNote(shown_.expensiveNote.value_or(std::string()));
    pickerRow(menuBar_, shown_.unit.label, [this](std::size_t index) {
        if (index < shown_.unit.entries.size())
            SensorsSettingsEdits::setUnit(model_, shown_.unit.entries[index].value);
    });
    switchRow(menuBar_, shown_.colors, [this](bool on) { SensorsSettingsEdits::setColored(model_, on); });

    dropdown_ = form_->add(new FormSection(shown_.dropdownHeader));
    switchRow(dropdown_, shown_.showPerformance,
              [this](bool on) { SensorsSettingsEdits::setShowsPerformance(model_, on); });
    // The binding is copied into both lambdas. The row reads and writes the card order of the
    // sensors module's settings.
    const ModuleSettingsBinding binding = moduleSettingsBinding(model_.preferences, ModuleKind::sensors);
    dropdown_->add(paddedRow(new RestoreCardOrderRow({[binding] { return binding.get().cardOrder; },
                                                      [binding](std::vector<std::string> order) {
                                                          binding.edit([&](ModuleSettings& s) {
                                                              s.cardOrder = std::move(order);
                                                          });
                                                      }})));
    dropdown_->setFooter({shown_.dropdownFooter});

    sources_ = form_->add(new FormSection(shown_.sourcesHeader));
    for (const SensorsSourceRow& source : shown_.sources) {
        // Each switch captures its source, not its position, so the write reaches the right
        // source. The object name gives the row a fixed handle independent of its label.
        auto* made = switchRow(sources_, {source.title, source.isOn}, [this, which = source.source](bool on) {
            SensorsSettingsEdits::setSourceOn(model_, which, on);
        });
        made->setObjectName(QStringLiteral("sensors.source.") +
                            QString::fromUtf8(toString(source.source).data()));
        // `sourceDetails_` is parallel to `shown_.sources` by index; `refresh` relies on that.
        sourceDetails_.push_back(sources_->addNote(source.detail));
    }
    sources_->setFooter(sourcesFooter(shown_));

    // The fan control section ends the page; it follows its own model, not the module switch.
    if (fanControlSection) {
        // The builder may return nullptr, and then the page has no fan section.
        fanControl_ = fanControlSection(model_);
        if (fanControl_ != nullptr) form_->add(fanControl_);
    }
}

void SensorsSettingsPane::refresh() {
    // `pending_` is cleared first, so a change made during this refresh queues another one.
    pending_ = false;
    shown_ = read();
    // The preview copy draws the live sensors preferences, written only when they differ.
    if (previewData_.preferences.sensors() != model_.preferences.sensors())
        previewData_.preferences.setSensors(model_.preferences.sensors());

    // `rows_[0]` is the module switch, the first row that `build` made.
    showSensorsSwitch(rows_[0], shown_.turnOn);
    showSensorsPicker(row(shown_.style.label), shown_.style);
    showSensorsPicker(row(shown_.unit.label), shown_.unit);
    showSensorsSwitch(row(shown_.colors.label), shown_.colors);
    if (FormRow* performance = row(shown_.showPerformance.label)) {
        showSensorsSwitch(performance, shown_.showPerformance);
        // The performance switch stays in the form but is hidden when it is not offered.
        performance->setVisible(shown_.offersPerformance);
    }
    dropdown_->setFooter({shown_.dropdownFooter});
    sources_->setFooter(sourcesFooter(shown_));
    for (std::size_t i = 0; i < shown_.sources.size(); ++i) {
        const SensorsSourceRow& source = shown_.sources[i];
        if (FormRow* made = row(source.title)) {
            // Source switches take their enabled state from the module, not from each source.
            showSensorsSwitch(made, {source.title, source.isOn, shown_.sectionsEnabled});
            made->setVisible(source.offered);
        }
        // Sources from a newer read beyond those built have no note and are skipped.
        if (i < sourceDetails_.size()) {
            sourceDetails_[i]->setText(source.detail);
            // Hiding the note's parent hides the whole note row, not just its text.
            sourceDetails_[i]->parentWidget()->setVisible(source.offered);
        }
    }
    expensiveNote_->parentWidget()->setVisible(shown_.expensiveNote.has_value());
    if (shown_.expensiveNote) expensiveNote_->setText(*shown_.expensiveNote);

    std::vector<std::string> notes{shown_.menuBarFooter};
    if (shown_.footerWarning) notes.push_back(*shown_.footerWarning);
    menuBar_->setFooter(notes);
    // The footer is set again on every refresh, so the warning colour is applied each time to its
    // last note, the warning.
    if (shown_.footerWarning) menuBar_->footerNotes().back()->setColor(VNColor::warningText);

    // The top section is left out, so the module switch stays usable while the other sections are
    // off.
    for (FormSection* section : {menuBar_, dropdown_, sources_})
        section->setEnabled(shown_.sectionsEnabled);
    // The chips draw themselves; while the module is off the editor shows faded, like the rows.
    if (shown_.sectionsEnabled) {
        editorColumn_->setGraphicsEffect(nullptr);
    } else if (editorColumn_->graphicsEffect() == nullptr) {
        auto* fade = new QGraphicsOpacityEffect;
        fade->setOpacity(0.5);
        editorColumn_->setGraphicsEffect(fade);
    }
}

}  // namespace varnel
