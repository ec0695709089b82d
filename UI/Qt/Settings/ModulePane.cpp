/*
 * Builds one module's settings page from a `ModulePaneContent` and keeps its rows in step with it.
 * `build` makes each row once from the first content and wires it to write its setting through the
 * pane's model. `refresh` copies the model's current content into `shown_`, then shows, hides,
 * relabels and sets each row from it. An observation watches the content and schedules at most one
 * pending refresh at a time. Pickers read their entries from `shown_` when clicked, so a chosen
 * index maps into the list that was last displayed.
 */
#include "UI/Qt/Settings/ModulePane.h"

#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include "UI/MenuBar/BarRoundModel.h"
#include "UI/MenuBar/MenuBarItem.h"
#include "UI/Qt/Dropdown/RestoreCardOrderRow.h"
#include "UI/Qt/QtStatusNotifierItems.h"
#include "UI/Qt/Settings/BarPreviewFit.h"
#include "UI/Qt/Settings/FormRow.h"
#include "UI/Qt/Settings/FormSection.h"
#include "UI/Qt/Settings/FormSwitch.h"
#include "UI/Qt/Settings/FormText.h"
#include "UI/Qt/Settings/MenuBarBackdrop.h"
#include "UI/Qt/Settings/MenuBarItemView.h"
#include "UI/Qt/Settings/MenuPicker.h"
#include "UI/Qt/Settings/SegmentedPicker.h"
#include "UI/Qt/Settings/SettingsForm.h"
#include "UI/Qt/Settings/SettingsPageContext.h"
#include "UI/Settings/PreferencesWindowModel.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

// The rows of a page, as members of the content, so that each control reads and writes its own.
template <class Value>
using PickerField = std::optional<PickerRow<Value>> ModulePaneContent::*;
using SwitchField = std::optional<SwitchRow> ModulePaneContent::*;

// Shows a switch row as the content says (hidden when the content has none).
void showSwitch(FormRow* row, const std::optional<SwitchRow>& content) {
    // A null row is one that was never made for this kind.
    if (row == nullptr) return;
    row->setVisible(content.has_value());
    if (!content) return;
    // Every switch row is made by `switchRow` with a `FormSwitch` control, and this cast relies on
    // that.
    auto* control = static_cast<FormSwitch*>(row->control());
    row->setLabel(content->label);
    // The switch is set only when it differs from the content.
    if (control->isChecked() != content->isOn) control->setChecked(content->isOn);
    row->setRowEnabled(content->isEnabled);
    row->setHelp(content->help);
    row->setDetail(content->detail);
}

template <class Value>
void showPicker(FormRow* row, const std::optional<PickerRow<Value>>& content) {
    if (row == nullptr) return;
    row->setVisible(content.has_value());
    if (!content) return;
    row->setLabel(content->label);
    // The control is one of the two picker types `pickerRow` makes. `MenuPicker::setEntries` never
    // calls `onSelect`, so showing the content writes nothing back.
    if (auto* menu = dynamic_cast<MenuPicker*>(row->control()))
        menu->setEntries(content->titles(), content->selectedIndex());
    else if (auto* segments = dynamic_cast<SegmentedPicker*>(row->control()))
        segments->setEntries(content->titles(), content->selectedIndex());
    row->setRowEnabled(content->isEnabled);
    row->setDetail(content->detail);
}

// The picture a panel that fits every item into a square box is given for the module, on the
// panel's colour at the panel's pixels; shown only while the items are in such a panel.
class PanelSquareView final : public QWidget {
public:
    // The observation runs `rebuild`, which reads the model's panel square and the item's
    // snapshot. On a change, a single-shot timer shows or hides, resizes and repaints the view one
    // event-loop turn later. The timer has `this` as its context object, so it does not fire once
    // the widget is gone.
    PanelSquareView(ModuleKind kind, const BarRoundModel& bar, const DashboardModel& model,
                    std::function<MenuBarConfiguration()> configuration)
        : kind_(kind), bar_(bar), model_(model), configuration_(std::move(configuration)) {
        setObjectName(QStringLiteral("PanelSquare"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        observation_ = Observation::rearming([this] { rebuild(); },
                                             [this] {
                                                 QTimer::singleShot(0, this, [this] {
                                                     setVisible(square_.has_value());
                                                     updateGeometry();
                                                     update();
                                                 });
                                             });
        // The view stays hidden while no square has been found.
        setVisible(square_.has_value());
    }
    ~PanelSquareView() override { observation_.cancel(); }

    QSize sizeHint() const override {
        // The box is in pixels. Dividing by the device pixel ratio gives points, and a margin is
        // added on each side. For example, box 64 at ratio 2 gives 32 + 8 = 40.
        const int side =
            static_cast<int>(std::ceil((square_ ? square_->box : 0) / devicePixelRatioF())) + 2 * margin;
        return {side, side};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!square_) return;
        // The picture is made on each paint from the item's figure and mark, sized to the square's
        // box, with ink chosen by `inkOn` for the square's background.
        const TrayPixmap picture = QtStatusNotifierItems::squarePicture(
            item_, 40, square_->box, QtStatusNotifierItems::inkOn(square_->background), square_->box);
        QImage image = picture.image();
        // With this ratio, the pixel-sized image draws at its size in points, matching `sizeHint`.
        image.setDevicePixelRatio(devicePixelRatioF());
        QPainter painter(this);
        // The whole widget, margins included, takes the panel's background colour.
        painter.fillRect(rect(), QColor::fromRgb(square_->background));
        painter.drawImage(QPointF(margin, margin), image);
    }

private:
    static constexpr int margin = 4;

    void rebuild() {
        square_ = model_.panelSquare();
        // Without a square, the item keeps its last figure and mark, and the view is hidden.
        if (!square_) return;
        // The figure and mark of the item's picture shown beside it, made from the same sample with
        // the same rounding, so that the two pictures never disagree. The mark names what the
        // figure measures, as the item's does.
        const MenuBarSnapshot shown =
            MenuBarItem{kind_, configuration_(), false}.snapshot(bar_, devicePixelRatioF());
        item_.figure = shown.figure();
        item_.mark = shown.squareMark();
        setAccessibleName(QString::fromStdString(item_.mark + " " + item_.figure));
    }

    ModuleKind kind_;
    const BarRoundModel& bar_;
    const DashboardModel& model_;
    std::function<MenuBarConfiguration()> configuration_;
    std::optional<PanelSquare> square_;
    StatusBarModel::Item item_;
    Observation observation_;
};

}  // namespace

// Pointers to the page's rows, null where this kind has no such row. `all` lists every `FormRow`
// the pane made, for lookup by label.
struct ModulePane::Rows {
    FormRow* showInMenuBar = nullptr;
    FormRow* icon = nullptr;
    FormRow* graph = nullptr;
    FormRow* text = nullptr;
    FormRow* show = nullptr;
    FormRow* cores = nullptr;
    FormRow* coresGrouped = nullptr;
    FormRow* memoryValue = nullptr;
    FormRow* disk = nullptr;
    FormRow* scale = nullptr;
    FormRow* decimals = nullptr;
    FormRow* statusDot = nullptr;
    FormRow* colors = nullptr;
    FormText* graphNote = nullptr;
    FormText* squareNote = nullptr;
    FormRow* showProcesses = nullptr;
    FormRow* processCount = nullptr;
    FormRow* publicAddress = nullptr;
    FormText* publicAddressNote = nullptr;
    FormRow* splitClusters = nullptr;
    RestoreCardOrderRow* cardOrder = nullptr;
    FormSection* dropdown = nullptr;
    std::vector<FormRow*> all;
};

// `shown_` is filled before `build`, which labels the rows from it. The observation is set only
// after the first refresh, and it reads `content()` only so that its reads are tracked.
ModulePane::ModulePane(ModuleKind kind, const SettingsPageContext& context, QWidget* parent)
    : QWidget(parent),
      model_(kind, context.window.model()),
      shown_(model_.content()),
      rows_(std::make_unique<Rows>()) {
    build(context);
    refresh();
    observation_ = Observation::rearming([this] { (void)model_.content(); }, [this] { schedule(); });
}

ModulePane::~ModulePane() { observation_.cancel(); }

// `pending_` coalesces changes. The first change posts one refresh, and later ones find `pending_`
// set and return. `refresh` clears `pending_`, so if a refresh runs in between, the posted one
// does nothing.
void ModulePane::schedule() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (pending_) refresh();
    });
}

void ModulePane::build(const SettingsPageContext& context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    form_ = new SettingsForm(shown_.navigationTitle);
    layout->addWidget(form_);
    Rows& rows = *rows_;

    // Every switch row goes through here. The control takes the label as its accessible name,
    // calls `write` with each new state, and the row is recorded in `rows.all`. The connection's
    // context is the control, so it ends with the control.
    const auto switchRow = [&](FormSection* section, const SwitchRow& content,
                               std::function<void(bool)> write) -> FormRow* {
        auto* control = new FormSwitch;
        control->setAccessibleName(QString::fromStdString(content.label));
        QObject::connect(control, &FormSwitch::toggled, control,
                         [write = std::move(write)](bool on) { write(on); });
        auto* row = section->add(new FormRow(content.label, control));
        rows.all.push_back(row);
        return row;
    };
    // Writes a bool member of `ModuleSettings` through a pointer to member, as a model edit.
    // `barSwitch` below does the same for the module's menu bar configuration.
    const auto settingSwitch = [&](FormSection* section, const SwitchRow& content,
                                   bool ModuleSettings::*field) {
        return switchRow(section, content,
                         [this, field](bool on) { model_.edit([&](ModuleSettings& s) { s.*field = on; }); });
    };
    const auto barSwitch = [&](FormSection* section, const SwitchRow& content,
                               bool MenuBarConfiguration::*field) {
        return switchRow(section, content, [this, field](bool on) {
            model_.edit([&](ModuleSettings& s) { s.menuBar.*field = on; });
        });
    };
    // A picker row whose choice writes `assign(settings, value)` for the entry chosen in what is shown.
    const auto pickerRow = [&]<class Value>(FormSection* section, const PickerRow<Value>& content,
                                            std::function<const PickerRow<Value>*()> shownPicker,
                                            std::function<void(ModuleSettings&, const Value&)> assign,
                                            bool segmented) -> FormRow* {
        // `choose` looks the picker up in `shown_` at click time, not in the content given here.
        // An index past its entries, or a picker the content no longer has, writes nothing. For
        // example, entries [A, B, C] with index 1 write B's value.
        auto choose = [this, shownPicker = std::move(shownPicker),
                       assign = std::move(assign)](std::size_t index) {
            const PickerRow<Value>* picker = shownPicker();
            if (picker == nullptr || index >= picker->entries.size()) return;
            const Value value = picker->entries[index].value;
            model_.edit([&](ModuleSettings& s) { assign(s, value); });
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
        control->setAccessibleName(QString::fromStdString(content.label));
        auto* row = section->add(new FormRow(content.label, control));
        rows.all.push_back(row);
        return row;
    };
    // The optional rows of a picker field: made only when the kind can show them.
    const auto optionalPicker = [&]<class Value>(FormSection* section, PickerField<Value> field,
                                                 std::function<void(ModuleSettings&, const Value&)> assign,
                                                 bool segmented, bool possible) -> FormRow* {
        // A kind that cannot show the row gets none (null), and `showPicker` then skips it.
        if (!possible) return nullptr;
        PickerRow<Value> label{};
        // If the first content lacks the field, the row is made from an empty `PickerRow`.
        // `refresh` hides it, and fills it in once the content has one.
        if (shown_.*field) label = *(shown_.*field);
        return pickerRow.template operator()<Value>(
            section, label,
            [this, field]() -> const PickerRow<Value>* {
                return (shown_.*field) ? &*(shown_.*field) : nullptr;
            },
            std::move(assign), segmented);
    };

    const ModuleKind kind = model_.kind();
    auto* top = form_->add(new FormSection);
    // Every kind has the show-in-menu-bar switch, in a section without a header.
    rows.showInMenuBar = settingSwitch(top, shown_.showInMenuBar, &ModuleSettings::isEnabled);

    auto* bar = form_->add(new FormSection(shown_.menuBarHeader));
    // The item's picture as the panel shows it: the live figures, moving with the item's, and the
    // square picture of a panel that fits items into squares.
    const BarRoundModel& figures = context.liveBar != nullptr ? *context.liveBar : context.previewBar;
    // The configuration reads through the model's binding on each call, so both pictures follow
    // edits made on this page.
    const auto configuration = [binding = model_.binding()] { return binding.get().menuBar; };
    preview_ = new MenuBarItemView(kind, figures, context.renderer, configuration);
    previewFit_ = new BarPreviewFit(Qt::AlignCenter, new MenuBarBackdrop(preview_));
    auto* previewRow = new QWidget;
    auto* previewLayout = new QVBoxLayout(previewRow);
    previewLayout->setContentsMargins(0, 4 + 4, 0, 4 + 4);
    previewLayout->addWidget(previewFit_);
    // The square picture uses the same figures and configuration as the item picture above it.
    previewLayout->addWidget(new PanelSquareView(kind, figures, context.window.model(), configuration), 0,
                             Qt::AlignHCenter);
    bar->add(previewRow);
    // The note is made even when the first content has none. `refresh` shows its row only while
    // there is one, and `graphNote` below works the same way.
    rows.squareNote = bar->addNote(shown_.squareNote.value_or(std::string()));
    rows.icon = barSwitch(bar, shown_.icon, &MenuBarConfiguration::showsIcon);
    // The graph and text pickers exist for every kind. Their lookup returns the address of the
    // non-optional field in `shown_`.
    rows.graph = pickerRow.template operator()<MenuBarGraph>(
        bar, shown_.graph, [this] { return &shown_.graph; },
        [](ModuleSettings& s, const MenuBarGraph& graph) { s.menuBar.graph = graph; }, false);
    rows.text = pickerRow.template operator()<MenuBarText>(
        bar, shown_.text, [this] { return &shown_.text; },
        [](ModuleSettings& s, const MenuBarText& text) { s.menuBar.text = text; }, false);
    rows.show = optionalPicker.template operator()<LabeledSources>(
        bar, &ModulePaneContent::show,
        [](ModuleSettings& s, const LabeledSources& v) { s.menuBar.labeled = v; }, true,
        kind == ModuleKind::cpu);
    rows.cores = optionalPicker.template operator()<std::optional<std::int64_t>>(
        bar, &ModulePaneContent::cores,
        [](ModuleSettings& s, const std::optional<std::int64_t>& v) { s.menuBar.coreLevel = v; }, false,
        kind == ModuleKind::cpu);
    // Made only for CPU. `value_or` gives an empty `SwitchRow` when the first content has none,
    // and `refresh` labels the row later.
    if (kind == ModuleKind::cpu)
        rows.coresGrouped =
            barSwitch(bar, shown_.coresGrouped.value_or(SwitchRow{}), &MenuBarConfiguration::coresGrouped);
    rows.memoryValue = optionalPicker.template operator()<MemoryBarValue>(
        bar, &ModulePaneContent::memoryValue,
        [](ModuleSettings& s, const MemoryBarValue& v) { s.menuBar.memoryValue = v; }, true,
        kind == ModuleKind::memory);
    rows.disk = optionalPicker.template operator()<std::optional<std::string>>(
        bar, &ModulePaneContent::disk,
        [](ModuleSettings& s, const std::optional<std::string>& v) { s.menuBar.diskVolume = v; }, false,
        kind == ModuleKind::disks);
    rows.scale = optionalPicker.template operator()<RateScale>(
        bar, &ModulePaneContent::scale,
        [](ModuleSettings& s, const RateScale& v) { s.menuBar.rateScale = v; }, false,
        kind == ModuleKind::network);
    rows.decimals = optionalPicker.template operator()<std::optional<std::int64_t>>(
        bar, &ModulePaneContent::decimals,
        [](ModuleSettings& s, const std::optional<std::int64_t>& v) { s.menuBar.rateDecimals = v; }, false,
        kind == ModuleKind::network);
    if (kind == ModuleKind::network)
        rows.statusDot =
            barSwitch(bar, shown_.statusDot.value_or(SwitchRow{}), &MenuBarConfiguration::showsStatus);
    rows.colors = barSwitch(bar, shown_.colors, &MenuBarConfiguration::colored);
    rows.graphNote = bar->addNote(shown_.graphNote.value_or(std::string()));

    rows.dropdown = form_->add(new FormSection(shown_.dropdownHeader));
    // The dropdown rows exist only if the first content has them. Here `processCount` is required
    // to be present whenever `showProcesses` is.
    if (shown_.showProcesses) {
        rows.showProcesses =
            settingSwitch(rows.dropdown, *shown_.showProcesses, &ModuleSettings::showsProcesses);
        rows.processCount = pickerRow.template operator()<std::int64_t>(
            rows.dropdown, *shown_.processCount,
            [this]() -> const PickerRow<std::int64_t>* {
                return shown_.processCount ? &*shown_.processCount : nullptr;
            },
            [](ModuleSettings& s, const std::int64_t& count) { s.processCount = count; }, false);
    }
    if (shown_.publicAddress) {
        // Looking up the public address goes through a model call of its own, not through a
        // settings field.
        rows.publicAddress = switchRow(rows.dropdown, *shown_.publicAddress,
                                       [this](bool on) { model_.setLookUpPublicAddress(on); });
        rows.publicAddressNote = rows.dropdown->addNote(shown_.publicAddressNote.value_or(std::string()));
    }
    if (shown_.splitClusters)
        rows.splitClusters = switchRow(rows.dropdown, *shown_.splitClusters,
                                       [this](bool on) { model_.setCPUSplitClusters(on); });
    // The getter reads the order through the binding on each call. The setter stores the new order
    // in the module's settings.
    rows.cardOrder =
        new RestoreCardOrderRow({[binding = model_.binding()] { return binding.get().cardOrder; },
                                 [this](std::vector<std::string> order) {
                                     model_.edit([&](ModuleSettings& s) { s.cardOrder = std::move(order); });
                                 }});
    rows.dropdown->add(paddedRow(rows.cardOrder));
}

void ModulePane::refresh() {
    // Cleared first, so a scheduled timer that fires after this refresh does nothing.
    pending_ = false;
    shown_ = model_.content();
    Rows& rows = *rows_;
    showSwitch(rows.showInMenuBar, shown_.showInMenuBar);
    showSwitch(rows.icon, shown_.icon);
    // Graph and text are wrapped in `optional` so the same `showPicker` serves them. Because they
    // always have a value, their rows are always visible.
    showPicker(rows.graph, std::optional(shown_.graph));
    showPicker(rows.text, std::optional(shown_.text));
    showPicker(rows.show, shown_.show);
    showPicker(rows.cores, shown_.cores);
    showSwitch(rows.coresGrouped, shown_.coresGrouped);
    showPicker(rows.memoryValue, shown_.memoryValue);
    showPicker(rows.disk, shown_.disk);
    showPicker(rows.scale, shown_.scale);
    showPicker(rows.decimals, shown_.decimals);
    showSwitch(rows.statusDot, shown_.statusDot);
    showSwitch(rows.colors, shown_.colors);
    // Each note's row is hidden when the content has none. Its old text stays but is not seen.
    rows.graphNote->parentWidget()->setVisible(shown_.graphNote.has_value());
    if (shown_.graphNote) rows.graphNote->setText(*shown_.graphNote);
    rows.squareNote->parentWidget()->setVisible(shown_.squareNote.has_value());
    if (shown_.squareNote) rows.squareNote->setText(*shown_.squareNote);
    showSwitch(rows.showProcesses, shown_.showProcesses);
    showPicker(rows.processCount, shown_.processCount);
    showSwitch(rows.publicAddress, shown_.publicAddress);
    showSwitch(rows.splitClusters, shown_.splitClusters);
    // The card-order row rereads the order through its getter.
    rows.cardOrder->refresh();
    rows.dropdown->setFooter(shown_.footer ? std::vector<std::string>{*shown_.footer}
                                           : std::vector<std::string>{});
}

// Searches `rows.all` in order for a row whose label text equals `label`. The first match is
// returned, or null if none matches. Rows that `optionalPicker` never made are not in the list.
FormRow* ModulePane::row(const std::string& label) const {
    for (FormRow* candidate : rows_->all)
        if (candidate->label()->text() == label) return candidate;
    return nullptr;
}

}  // namespace varnel
