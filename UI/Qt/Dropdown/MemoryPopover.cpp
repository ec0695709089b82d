/*
 * Builds the memory dropdown from a summary card, a breakdown card, a history card and a processes
 * card, and hands all four to a PopoverContainer as tagged cards. The summary and breakdown cards
 * each hold a reference to the shared MemoryViewModel and can refresh themselves. The popover's
 * own refresh instead works out both contents once, inside schedule_.track, so that every model
 * read made there is followed and schedules a later refresh. It then pushes that content into the
 * two cards and refreshes the processes card.
 */
#include "UI/Qt/Dropdown/MemoryPopover.h"

#include <QVBoxLayout>
#include <optional>
#include "Foundation/TextCatalog.h"
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Dropdown/MemoryCardsContent.h"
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
#include "UI/ViewModels/MemoryViewModel.h"

namespace varnel {

namespace {
constexpr double memoryPopoverRowSpacing = 4;
constexpr double partSpacing = 12;
constexpr double gridColumnSpacing = 10;
constexpr int barHeight = 10;
}  // namespace

MemorySummaryCard::MemorySummaryCard(const MemoryViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    // std::nullopt gives this card no title. fillWithCard makes the card fill this widget and
    // returns it, so content can be added to it.
    auto* card = fillWithCard(this, new Card(std::nullopt));
    auto* top = new QWidget;
    auto* row = StackBox::row(partSpacing, StackAlignment::center, top);
    auto* left = new QWidget(top);
    auto* column = StackBox::column(memoryPopoverRowSpacing, left);
    hero_ = new HeroSlot(left);
    column->addWidget(hero_);
    detail_ = new DropdownText("", VNFont::label, VNColor::textSecondary, left);
    column->addWidget(detail_);
    row->addWidget(left);
    // A flexible space of at least zero sits between the text column and the ring, pushing the
    // ring to the trailing edge.
    row->addSpacer(0);
    ring_ = new CardRing(CardRing::FigureKind::percent, top);
    row->addWidget(ring_);
    card->addContent(top);
    // Refreshing here fills the card from the model as soon as it is built, before any popover
    // refresh.
    refresh();
}

void MemorySummaryCard::refresh() { setContent(MemorySummaryContent::make(model_)); }

void MemorySummaryCard::setContent(const MemorySummaryContent& content) {
    hero_->set(content.hero, content.heroUnit);
    detail_->setText(content.detail);
    // Only the ring's title is fixed here, the translated "pressure". Every other ring field comes
    // from the content.
    ring_->setContent({content.ringValue, content.ringColor, varnel::tr("pressure", "pressure"),
                       content.ringFigure, content.ringUnit, content.ringFigureColor, content.levelTitle,
                       content.levelTitleColor});
}

MemoryBreakdownCard::MemoryBreakdownCard(const MemoryViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* card = fillWithCard(this, new Card(LabelText::key("Breakdown")));
    bar_ = new CompositionBarView;
    bar_->setFixedHeight(barHeight);
    card->addContent(bar_);
    auto* grid = new QWidget;
    auto* row = StackBox::row(gridColumnSpacing, StackAlignment::leading, grid);
    left_ = new MetricRowsBox(grid);
    right_ = new MetricRowsBox(grid);
    row->addWidget(left_);
    row->addWidget(right_);
    card->addContent(grid);
    refresh();
}

void MemoryBreakdownCard::refresh() { setContent(MemoryBreakdownContent::make(model_)); }

void MemoryBreakdownCard::setContent(MemoryBreakdownContent content) {
    bar_->setBar(std::move(content.bar));
    std::vector<MetricRowContent> left, right;
    // Cells are dealt alternately so the grid reads across rows. With six cells, the left column
    // gets 0, 2 and 4 and the right gets 1, 3 and 5. An odd count leaves the left column one row
    // longer.
    for (std::size_t i = 0; i < content.cells.size(); ++i)
        (i % 2 == 0 ? left : right).push_back(content.cells[i]);
    left_->setRows(left);
    right_->setRows(right);
}

MemoryPopover::MemoryPopover(MemoryViewModel& model, std::int64_t processCount, SettingBinding showsProcesses,
                             ViewEnvironment environment, QWidget* parent)
    : QWidget(parent), model_(model), showsProcesses_(showsProcesses) {
    summary_ = new MemorySummaryCard(model);
    breakdown_ = new MemoryBreakdownCard(model);
    // The disk history pointer is read from environment here, before environment is moved into the
    // container below.
    history_ = new MemoryHistoryCard(model, environment.diskHistory.get());
    processes_ = new ProcessesCard(
        LabelText::key("Processes"),
        LabelText::key("Reading processes uses some CPU while the dropdown is open."), false, showsProcesses,
        [&] { return processList_ = new MemoryProcesses(model, processCount); });
    std::vector<QWidget*> cards{
        popoverCard(summary_, "memory.summary"), popoverCard(breakdown_, "memory.breakdown"),
        popoverCard(history_, "memory.history"), popoverCard(processes_, "memory.processes")};
    container_ = new PopoverContainer(ModuleKind::memory, std::move(cards), std::move(environment));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container_);
    // This first refresh also starts the schedule following the model and the setting.
    refresh();
}

// Cancelling first stops a refresh queued for a later event-loop turn from running on a widget
// being destroyed.
MemoryPopover::~MemoryPopover() { schedule_.cancel(); }

void MemoryPopover::refresh() {
    // What the cards show is what the popover follows.
    std::optional<MemorySummaryContent> summary;
    std::optional<MemoryBreakdownContent> breakdown;
    // The setting's value is read only so that a change to it is followed and schedules another
    // refresh. The content is made here, not through the cards' own refresh methods, so that these
    // model reads are the ones tracked.
    schedule_.track([&] {
        (void)showsProcesses_.get();
        summary = MemorySummaryContent::make(model_);
        breakdown = MemoryBreakdownContent::make(model_);
    });
    // The closure has run by this point: track calls it before returning, and that is what fills
    // both optionals.
    summary_->setContent(*summary);
    breakdown_->setContent(std::move(*breakdown));
    processes_->refresh();
}

}  // namespace varnel
