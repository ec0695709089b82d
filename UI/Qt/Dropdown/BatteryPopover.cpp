/*
 * Builds the battery module's dropdown: a summary card (hero charge, state line, battery glyph),
 * the "Energy" and "Battery health" row cards, a history card and a processes card. Each card is
 * wrapped with a string id and handed to a PopoverContainer of kind battery. The summary, energy
 * and health cards can fill themselves from the BatteryViewModel through their own refresh.
 * BatteryPopover::refresh instead works all contents out inside its RefreshSchedule's tracked
 * closure and pushes them in, so a later change to anything read there runs refresh again.
 */
#include "UI/Qt/Dropdown/BatteryPopover.h"

#include <QVBoxLayout>
#include <optional>
#include "Foundation/TextCatalog.h"
#include "UI/Dropdown/BatteryCardsContent.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/CardGraphics.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/ModuleCards.h"
#include "UI/Qt/Dropdown/ModuleHistoryCards.h"
#include "UI/Qt/Dropdown/ModuleProcesses.h"
#include "UI/Qt/Dropdown/PopoverContainer.h"
#include "UI/Qt/Dropdown/ProcessesCard.h"
#include "UI/Qt/Dropdown/ReorderableCards.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"
#include "UI/ViewModels/BatteryViewModel.h"

namespace varnel {

namespace {
constexpr double batteryPopoverRowSpacing = 4;
constexpr double batteryPopoverPartSpacing = 12;
}  // namespace

BatterySummaryCard::BatterySummaryCard(const BatteryViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    // The untitled card holds one row: a text column (hero over state line) on the left and the
    // glyph after the spacer on the right.
    auto* card = fillWithCard(this, new Card(std::nullopt));
    auto* top = new QWidget;
    auto* row = StackBox::row(batteryPopoverPartSpacing, StackAlignment::center, top);
    auto* left = new QWidget(top);
    auto* column = StackBox::column(batteryPopoverRowSpacing, left);
    hero_ = new HeroSlot(left);
    column->addWidget(hero_);
    state_ = new DropdownText("", VNFont::label, VNColor::textSecondary, left);
    column->addWidget(state_);
    row->addWidget(left);
    row->addSpacer(0);
    glyph_ = new BatteryGlyphView(top);
    row->addWidget(glyph_);
    card->addContent(top);
    // Fills the card from the model at once, so it shows the model's figures as soon as it is
    // built, before any popover refresh.
    refresh();
}

// Reads the model outside any tracking; the popover calls setContent instead with what it worked
// out inside its schedule.
void BatterySummaryCard::refresh() { setContent(BatterySummaryContent::make(model_)); }

void BatterySummaryCard::setContent(const BatterySummaryContent& content) {
    hero_->set(content.hero, content.heroUnit);
    state_->setText(content.stateText);
    glyph_->set(content.glyphLevel, content.glyphState, content.glyphColor, content.glyphOpacity);
}

BatteryRowsCard::BatteryRowsCard(const char* title, QWidget* parent) : QWidget(parent) {
    // `title` reaches the card header as a LabelText key.
    auto* card = fillWithCard(this, new Card(LabelText::key(title)));
    rows_ = new MetricRowsBox;
    card->addContent(rows_);
}

BatteryPowerCard::BatteryPowerCard(const BatteryViewModel& model, QWidget* parent)
    : BatteryRowsCard("Energy", parent), model_(model) {
    refresh();
}

void BatteryPowerCard::refresh() { rows_->setRows(batteryPowerRows(model_)); }

BatteryHealthCard::BatteryHealthCard(const BatteryViewModel& model, QWidget* parent)
    : BatteryRowsCard("Battery health", parent), model_(model) {
    refresh();
}

void BatteryHealthCard::refresh() { rows_->setRows(batteryHealthRows(model_)); }

BatteryPopover::BatteryPopover(BatteryViewModel& model, std::int64_t processCount,
                               SettingBinding showsProcesses, ViewEnvironment environment, QWidget* parent)
    : QWidget(parent), model_(model), showsProcesses_(showsProcesses) {
    summary_ = new BatterySummaryCard(model);
    power_ = new BatteryPowerCard(model);
    health_ = new BatteryHealthCard(model);
    // Reads environment.diskHistory here, before the environment is moved into the container
    // below.
    history_ = new BatteryHistoryCard(model, environment.diskHistory.get());
    // The factory stores the list it makes in processList_, so processList() returns null until
    // the processes card has called it.
    processes_ = new ProcessesCard(
        LabelText::key("Processes"),
        LabelText::key("Reading processes uses some CPU while the dropdown is open."), false, showsProcesses,
        [&] { return processList_ = new BatteryProcesses(model, processCount); });
    std::vector<QWidget*> cards{popoverCard(summary_, "battery.summary"),
                                popoverCard(power_, "battery.power"), popoverCard(health_, "battery.health"),
                                popoverCard(history_, "battery.history"),
                                popoverCard(processes_, "battery.processes")};
    container_ = new PopoverContainer(ModuleKind::battery, std::move(cards), std::move(environment));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container_);
    refresh();
}

// Cancels any refresh the schedule has queued, so it does not run against the child widgets of a
// popover being destroyed.
BatteryPopover::~BatteryPopover() { schedule_.cancel(); }

void BatteryPopover::refresh() {
    // What the cards show is what the popover follows.
    std::optional<BatterySummaryContent> summary;
    std::vector<MetricRowContent> power;
    std::vector<MetricRowContent> health;
    // track runs the closure now, since the results are dereferenced right after, and follows what
    // it reads; showsProcesses_ is read only so that flipping the setting reruns refresh, which
    // then refreshes the processes card.
    schedule_.track([&] {
        (void)showsProcesses_.get();
        summary = BatterySummaryContent::make(model_);
        power = batteryPowerRows(model_);
        health = batteryHealthRows(model_);
    });
    // Contents go straight into the cards' widgets rather than through the cards' refresh methods,
    // whose reads of the model would fall outside the tracked closure.
    summary_->setContent(*summary);
    power_->rows()->setRows(power);
    health_->rows()->setRows(health);
    processes_->refresh();
}

}  // namespace varnel
