/*
 * Builds the CPU module's dropdown: a summary card with a load ring and optional
 * frequency-and-power rows, a cores card, a GPU card when a GPU model is given, and history,
 * load-average and processes cards. Each card is wrapped with a string id in a PopoverContainer of
 * kind cpu. The summary, cores and GPU cards each have a refresh that reads their models directly
 * and a setContent that takes contents worked out elsewhere. CPUPopover::refresh computes those
 * contents inside its RefreshSchedule's tracked closure and hands them over, so changes to what it
 * reads, the processes and performance settings included, rerun it.
 */
#include "UI/Qt/Dropdown/CPUPopover.h"

#include <QVBoxLayout>
#include <optional>
#include "Foundation/TextCatalog.h"
#include "UI/Drawing/CanvasPath.h"
#include "UI/Dropdown/CPUCoresContent.h"
#include "UI/Dropdown/CPUSummaryContent.h"
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Dropdown/GPUCardContent.h"
#include "UI/Dropdown/ModuleCardIDs.h"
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
#include "UI/Qt/Dropdown/StackChild.h"
#include "UI/Qt/Dropdown/WrappedNote.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/CPUViewModel.h"
#include "UI/ViewModels/GPUViewModel.h"

namespace varnel {

namespace {

constexpr double cpuPopoverRowSpacing = 4;
constexpr double cpuPopoverPartSpacing = 12;

/// The 50 % divider above the performance rows: a hairline across the column.
class HalfDivider final : public CanvasWidget, public StackChild {
public:
    using CanvasWidget::CanvasWidget;
    QSize sizeHint() const override { return {1, 1}; }
    StackItem stackItem() const override { return {{1, 1}, 1, std::nullopt, 0, false, true}; }

protected:
    // Fills a 1-point-tall rectangle across the full width in the grid colour with its alpha
    // halved; an opaque grid colour (alpha 1) draws at alpha 0.5.
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override {
        CanvasPath line;
        line.addRect(Rect{0, 0, size.width, 1});
        Color color = VNColor::grid.resolve(appearance);
        color.alpha *= 0.5;
        canvas.setFillColor(color);
        canvas.fillPath(line);
    }
};

}  // namespace

CPUPerformanceRows::CPUPerformanceRows(const CPUViewModel& model, SettingBinding isShown, QWidget* parent)
    : QWidget(parent), model_(model), isShown_(std::move(isShown)) {
    // The column stacks divider, header, rows, Show button, note and unavailable note; setContent
    // decides which of them are visible.
    auto* column = StackBox::column(cpuPopoverRowSpacing, this);
    divider_ = new HalfDivider(this);
    column->addWidget(divider_);
    header_ = new QWidget(this);
    auto* headerRow = StackBox::row(0, StackAlignment::center, header_);
    headerRow->addWidget(new DropdownText(varnel::tr("Frequency and power", "Frequency and power"),
                                          VNFont::caption, VNColor::textSecondary, header_));
    headerRow->addSpacer(0);
    // Pressing it only stores false in the setting; the rows switch over when a refresh reads the
    // setting again.
    hide_ = new SymbolTextButton(
        varnel::tr("Hide", "Hide"), VNFont::caption, VNColor::textSecondary, [this] { isShown_.set(false); },
        header_);
    headerRow->addWidget(hide_);
    column->addWidget(header_);
    rows_ = new MetricRowsBox(this);
    column->addWidget(rows_);
    show_ = new SymbolTextButton(
        "gauge.with.dots.needle.67percent",
        varnel::tr("Show Frequency and Power", "Show Frequency and Power"), VNFont::label,
        varnel::tint(ModuleKind::cpu), [this] { isShown_.set(true); }, this);
    column->addWidget(show_);
    note_ = new WrappedNote(varnel::tr("Reading them uses some CPU while the dropdown is open.",
                                       "Reading them uses some CPU while the dropdown is open."),
                            this);
    column->addWidget(note_);
    unavailable_ = new WrappedNote(std::string(), this);
    column->addWidget(unavailable_);
    column->addSpacer(0);
    refresh();
}

void CPUPerformanceRows::refresh() { setContent(CPUPerformanceContent::make(model_, isShown_.get())); }

void CPUPerformanceRows::setContent(const std::optional<CPUPerformanceContent>& content) {
    // No content (no performance figures) hides the whole widget, divider included, and the early
    // return leaves the children as they were.
    setVisible(content.has_value());
    if (!content) return;
    // With an unavailable text only the divider and that note show; otherwise isShown true shows
    // header and rows, and false shows the Show button and its note.
    const bool offered = !content->unavailable;
    header_->setVisible(offered && content->isShown);
    rows_->setVisible(offered && content->isShown);
    show_->setVisible(offered && !content->isShown);
    note_->setVisible(offered && !content->isShown);
    // Rows and the note's text are set even while hidden, so they are current the moment the
    // switch reveals them; when the rows are offered the note's text is emptied.
    rows_->setRows(content->rows);
    unavailable_->setText(content->unavailable.value_or(std::string()));
    unavailable_->setVisible(!offered);
}

CPUSummaryCard::CPUSummaryCard(const CPUViewModel& model, SettingBinding showsPerformance, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* card = fillWithCard(this, new Card(std::nullopt));
    auto* top = new QWidget;
    auto* row = StackBox::row(cpuPopoverPartSpacing, StackAlignment::center, top);
    auto* left = new QWidget(top);
    auto* leftColumn = StackBox::column(cpuPopoverRowSpacing, left);
    hero_ = new HeroSlot(left);
    leftColumn->addWidget(hero_);
    rows_ = new MetricRowsBox(left);
    leftColumn->addWidget(rows_);
    uptime_ = new DropdownText("", VNFont::detail, VNColor::textSecondary, left);
    leftColumn->addWidget(uptime_);
    leftColumn->addSpacer(0);
    row->addWidget(left);
    row->addSpacer(0);
    ring_ = new CardRing(CardRing::FigureKind::decimal, top);
    row->addWidget(ring_);
    card->addContent(top);
    // Built before the refresh below, which dereferences performance_ through
    // performance_->isShown().
    performance_ = new CPUPerformanceRows(model, std::move(showsPerformance));
    card->addContent(performance_);
    refresh();
}

void CPUSummaryCard::refresh() {
    // Passes the switch as stored now, so the performance rows follow the setting on every summary
    // refresh.
    setContent(CPUSummaryContent::make(model_), CPUPerformanceContent::make(model_, performance_->isShown()));
}

void CPUSummaryCard::setContent(const CPUSummaryContent& content,
                                const std::optional<CPUPerformanceContent>& performance) {
    hero_->set(content.hero, content.heroUnit);
    rows_->setRows(content.rows);
    uptime_->setText(content.uptime);
    ring_->setContent({content.ringValue,
                       VNColor::cpu,
                       varnel::tr("load", "load"),
                       content.loadFigure,
                       std::nullopt,
                       primaryText,
                       std::nullopt,
                       {}});
    performance_->setContent(performance);
}

CPUCoresCard::CPUCoresCard(const CPUViewModel& model, bool splitClusters, QWidget* parent)
    : QWidget(parent), model_(model), splitClusters_(splitClusters) {
    // The summary text is made without a parent and handed to the card together with the "Cores"
    // title.
    summary_ = new DropdownText("", VNFont::detail, VNColor::textSecondary);
    auto* card = fillWithCard(this, new Card(LabelText::key("Cores"), summary_));
    columns_ = new CoreColumnsView;
    card->addContent(columns_);
    averages_ = new MetricRowsBox;
    card->addContent(averages_);
    refresh();
}

void CPUCoresCard::refresh() { setContent(CPUCoresContent::make(model_, splitClusters_)); }

void CPUCoresCard::setContent(const std::optional<CPUCoresContent>& content) {
    // No content hides the card; the early return leaves its children untouched.
    setVisible(content.has_value());
    if (!content) return;
    summary_->setText(content->summary);
    columns_->setCores(content->cores);
    // The averages box shows only when the content carries average rows.
    averages_->setVisible(!content->averages.empty());
    averages_->setRows(content->averages);
}

GPUCard::GPUCard(const GPUViewModel& gpu, const CPUViewModel& cpu, std::shared_ptr<DiskHistoryViewModel> disk,
                 QWidget* parent)
    : QWidget(parent), gpu_(gpu), cpu_(cpu), disk_(std::move(disk)) {
    name_ = new DropdownText("", VNFont::caption, VNColor::textSecondary);
    auto* card = fillWithCard(this, new Card(LabelText::key("GPU"), name_));
    auto* figures = new QWidget;
    auto* row = StackBox::row(cpuPopoverPartSpacing, StackAlignment::center, figures);
    ring_ = new CardRing(CardRing::FigureKind::percent, figures);
    row->addWidget(ring_);
    rows_ = new MetricRowsBox(figures);
    row->addWidget(rows_);
    card->addContent(figures);
    // No usage chart: the GPU history needs renderer and tiler use, which no Linux driver gives, so
    // it stays empty here.
    refresh();
}

void GPUCard::refresh() {
    // The GPU content follows the CPU model's selected history range and is worked out against the
    // current wall-clock time.
    setContent(
        GPUCardContent::make(gpu_, cpu_.selectedRange(), disk_.get(), std::chrono::system_clock::now()));
}

void GPUCard::setContent(const GPUCardContent& content) {
    // A missing name leaves empty text and also hides the label.
    name_->setText(content.name.value_or(""));
    name_->setVisible(content.name.has_value());
    ring_->setContent({content.ringValue,
                       VNColor::gpu,
                       varnel::tr("usage", "usage"),
                       content.ringFigure,
                       content.ringUnit,
                       primaryText,
                       std::nullopt,
                       {}});
    rows_->setRows(content.rows);
}

CPULoadCard::CPULoadCard(const CPUViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* card = fillWithCard(this, new Card(std::nullopt));
    rows_ = new MetricRowsBox;
    card->addContent(rows_);
    refresh();
}

// Builds the single row straight from the model's load average; with no content struct, the
// popover calls this refresh on each of its passes rather than computing it in the tracked
// closure.
void CPULoadCard::refresh() { rows_->setRows({{loadAverageLabel(), loadAverageText(model_.loadAverage())}}); }

CPUPopover::CPUPopover(CPUViewModel& model, GPUViewModel* gpu, std::int64_t processCount,
                       SettingBinding showsProcesses, SettingBinding showsPerformance, bool splitClusters,
                       ViewEnvironment environment, QWidget* parent)
    : QWidget(parent),
      model_(model),
      showsProcesses_(showsProcesses),
      gpu_(gpu),
      showsPerformance_(showsPerformance),
      disk_(environment.diskHistory) {
    // Cards are pushed in default order; environment.diskHistory is read for the GPU and history
    // cards and copied into disk_ before environment is moved into the container.
    std::vector<QWidget*> cards;
    summary_ = new CPUSummaryCard(model, showsPerformance);
    cards.push_back(popoverCard(summary_, "cpu.summary"));
    cores_ = new CPUCoresCard(model, splitClusters);
    cards.push_back(popoverCard(cores_, "cpu.cores"));
    // Without a GPU model no GPU card is built and gpuCard_ stays null, so gpu_ and gpuCard_ are
    // null together.
    if (gpu != nullptr) {
        gpuCard_ = new GPUCard(*gpu, model, environment.diskHistory);
        cards.push_back(popoverCard(gpuCard_, "cpu.gpu"));
    }
    // The history card is told whether a GPU model was given.
    history_ = new CPUHistoryCard(model, gpu != nullptr, environment.diskHistory.get());
    cards.push_back(popoverCard(history_, "cpu.history"));
    load_ = new CPULoadCard(model);
    cards.push_back(popoverCard(load_, "cpu.load"));
    // The factory records the list it builds in processList_, so processList() returns null until
    // the processes card has called it.
    processes_ = new ProcessesCard(
        LabelText::key("Processes"),
        LabelText::key("Reading processes uses some CPU while the dropdown is open."), false, showsProcesses,
        [&] { return processList_ = new CPUProcesses(model, processCount); });
    cards.push_back(popoverCard(processes_, "cpu.processes"));
    container_ = new PopoverContainer(ModuleKind::cpu, std::move(cards), std::move(environment));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(container_);
    // The column shows every card it takes; a card with nothing to draw hides itself again.
    refresh();
}

// Cancels any queued refresh so none runs against a popover being destroyed.
CPUPopover::~CPUPopover() { schedule_.cancel(); }

void CPUPopover::refresh() {
    // What the cards show is what the popover follows.
    std::optional<CPUSummaryContent> summary;
    std::optional<CPUPerformanceContent> performance;
    std::optional<CPUCoresContent> cores;
    std::optional<GPUCardContent> gpu;
    // track runs the closure now, as the optionals are dereferenced right after, and follows each
    // read; showsProcesses_ is read only so that flipping it reruns refresh and with it
    // processes_->refresh().
    schedule_.track([&] {
        (void)showsProcesses_.get();
        summary = CPUSummaryContent::make(model_);
        performance = CPUPerformanceContent::make(model_, showsPerformance_.get());
        cores = CPUCoresContent::make(model_, cores_->splitsClusters());
        // The range is read once here and passed to the GPU content, matching what
        // GPUCard::refresh passes.
        const HistoryRange range = model_.selectedRange();
        if (gpu_ != nullptr)
            gpu = GPUCardContent::make(*gpu_, range, disk_.get(), std::chrono::system_clock::now());
    });
    summary_->setContent(*summary, performance);
    cores_->setContent(cores);
    // gpu holds a value exactly when gpu_ is non-null, which is when gpuCard_ was built, so the
    // gpuCard_ check guards the dereference.
    if (gpuCard_ != nullptr) gpuCard_->setContent(*gpu);
    // The load and processes cards read their sources outside the tracked closure, on every pass.
    load_->refresh();
    processes_->refresh();
    // Cards that change size, show or hide ask for a new layout themselves.
}

}  // namespace varnel
