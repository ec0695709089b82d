/*
 * Shows a module's top processes as a vertical stack that is rebuilt after each new reading or
 * limit. Rows are ProcessRow widgets held both in a pid-keyed map and in an ordered vector.
 * rebuild empties the column, reuses rows whose pid is still listed, creates rows for new pids and
 * deletes the rest, so a surviving process keeps its widget. The header, the placeholder and a
 * blank reserve widget are created or deleted as needed. The reserve pads the list to the height
 * of `limit` rows.
 */
#include "UI/Qt/Dropdown/ProcessListView.h"

#include <cmath>
#include <set>
#include "UI/Dropdown/DropdownColors.h"
#include "UI/Qt/Dropdown/AppIcon.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/FigureColumnsHeader.h"
#include "UI/Qt/Dropdown/FigureColumnsValues.h"
#include "UI/Qt/Dropdown/ProcessName.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Qt/Dropdown/StackChild.h"
#include "UI/Qt/WidgetMeasurer.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

constexpr double processListViewRowSpacing = 4;
constexpr double itemSpacing = 8;
constexpr double iconSide = 16;
constexpr double minimumGap = 6;
constexpr double valueMinimumWidth = 58;

}  // namespace

namespace process_list_detail {

// A one-column row's figure: never shortened, in a frame at least 58 points wide, trailing-aligned.
class ValueText final : public CanvasWidget, public StackChild {
public:
    explicit ValueText(QWidget* parent) : CanvasWidget(parent) {
        // Clicks pass through to the row underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setText(std::string text) {
        // An unchanged text asks for no relayout or repaint, which matters when rows are refreshed
        // on every sample.
        if (text == text_) return;
        text_ = std::move(text);
        setAccessibleName(QString::fromStdString(text_));
        updateGeometry();
        update();
    }
    const std::string& text() const noexcept { return text_; }
    StackItem stackItem() const override {
        // The width is the text's advance rounded up, with 1e-6 slack, and never below 58.
        // Example: an advance of 41.3 gives 58; 63.2 gives 64.
        const double width =
            std::max(valueMinimumWidth, std::ceil(widgetMeasurer().advance(text_, VNFont::value) - 1e-6));
        // The ascender is given as the baseline, so the figure lines up with the row's other
        // texts.
        return StackItem::fixed({width, widgetMeasurer().lineHeight(VNFont::value)},
                                widgetMeasurer().ascender(VNFont::value));
    }
    QSize sizeHint() const override {
        const StackItem item = stackItem();
        return {static_cast<int>(item.ideal.width), static_cast<int>(std::ceil(item.ideal.height))};
    }

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override {
        // The text is right-aligned by starting it at the frame width less its advance, and
        // centred vertically.
        const double x = size.width - widgetMeasurer().advance(text_, VNFont::value);
        canvas.drawText(text_, Point{x, (size.height - widgetMeasurer().lineHeight(VNFont::value)) / 2},
                        VNFont::value, primaryText.resolve(appearance));
    }

private:
    std::string text_;
};

}  // namespace process_list_detail

// One process: icon, name, a flexible space of at least 6 points, then the figures. Keyed by pid.
class ProcessRow final : public QWidget {
public:
    // The constructor creates exactly one of value_ and values_, chosen by whether the figures
    // have columns; setProcess writes to one of them according to the figures' variant.
    ProcessRow(const ProcessUsage& process, const ProcessListFigures& figures, QWidget* parent)
        : QWidget(parent) {
        auto* row = StackBox::row(itemSpacing, StackAlignment::center, this);
        icon_ = new AppIcon(process.pid, process.desktopFileID, this);
        icon_->setFixedSize(static_cast<int>(iconSide), static_cast<int>(iconSide));
        name_ = new ProcessName(process, this);
        row->addWidget(icon_);
        row->addWidget(name_);
        // A flexible space with a 6-point minimum pushes the figures to the trailing edge.
        row->addSpacer(minimumGap);
        if (const FigureColumns* columns = figures.columns()) {
            values_ = new FigureColumnsValues(*columns, {}, {}, this);
            row->addWidget(values_);
        } else {
            value_ = new process_list_detail::ValueText(this);
            row->addWidget(value_);
        }
        // Fills the name, icon and figures at once, so a new row never shows empty.
        setProcess(process, figures);
    }

    void setProcess(const ProcessUsage& process, const ProcessListFigures& figures) {
        name_->setProcess(process);
        // The icon is reset only when the desktop file id differs from the last one applied, so an
        // unchanged process does not reset its icon on each sample.
        if (process.desktopFileID != bundle_) icon_->setProcess(process.pid, process.desktopFileID);
        bundle_ = process.desktopFileID;
        if (const auto* two = std::get_if<ProcessListFigures::Two>(&figures.figures)) {
            // A missing value function shows empty figures rather than failing.
            auto [first, second] = two->values ? two->values(process) : std::pair<std::string, std::string>{};
            values_->setValues(std::move(first), std::move(second));
        } else if (const auto* one = std::get_if<ProcessListFigures::One>(&figures.figures)) {
            value_->setText(one->value ? one->value(process) : std::string{});
        }
        setAccessibleName(QString::fromStdString(process.displayName()));
    }

private:
    AppIcon* icon_ = nullptr;
    ProcessName* name_ = nullptr;
    process_list_detail::ValueText* value_ = nullptr;
    FigureColumnsValues* values_ = nullptr;
    std::optional<std::string> bundle_;
};

ProcessListView::ProcessListView(ProcessList processes, int limit, ProcessListFigures::Value value,
                                 QWidget* parent)
    : ProcessListView(std::move(processes), limit, ProcessListFigures::one(std::move(value)), parent) {}

ProcessListView::ProcessListView(ProcessList processes, int limit, ProcessListFigures figures,
                                 QWidget* parent)
    : QWidget(parent),
      processes_(std::move(processes)),
      limit_(std::max(0, limit)),
      figures_(std::move(figures)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The StackBox installs itself as this widget's layout; rebuild finds it again through
    // layout(), so the local variable is not needed.
    auto* column =
        new StackBox({StackAxis::vertical, processListViewRowSpacing, StackAlignment::center}, this);
    (void)column;
    rebuild();
}

ProcessListView::~ProcessListView() = default;

void ProcessListView::setProcesses(ProcessList processes) {
    processes_ = std::move(processes);
    rebuild();
}

void ProcessListView::setLimit(int limit) {
    limit_ = std::max(0, limit);
    rebuild();
}

std::vector<QWidget*> ProcessListView::rows() const { return {order_.begin(), order_.end()}; }

QWidget* ProcessListView::rowOf(std::int32_t pid) const {
    const auto found = rows_.find(pid);
    return found == rows_.end() ? nullptr : found->second;
}

FigureColumnsHeader* ProcessListView::header() const noexcept { return header_; }
DropdownText* ProcessListView::placeholder() const noexcept { return placeholder_; }

void ProcessListView::rebuild() {
    // This cast relies on the layout set in the constructor being this StackBox.
    auto* column = static_cast<StackBox*>(layout());
    // Take every child out of the column; rows that stay are put back in their new order.
    while (column->count() > 0)
        delete column->takeAt(0);

    // The header widget is made once and reused; it is deleted only when the reading no longer
    // shows it.
    if (ProcessListContent::showsHeader(processes_, figures_)) {
        if (header_ == nullptr) header_ = new FigureColumnsHeader(*figures_.columns(), this);
        column->addWidget(header_);
        header_->show();
    } else if (header_ != nullptr) {
        delete header_;
        header_ = nullptr;
    }

    // After the loop, rows_ holds only the rows that were not reused, that is, processes gone from
    // the reading.
    std::map<std::int32_t, ProcessRow*> kept;
    order_.clear();
    for (const ProcessUsage& process : ProcessListContent::rows(processes_, limit_)) {
        // When a pid appears twice, the first occurrence wins.
        if (kept.contains(process.pid)) continue;  // a pid shows once
        ProcessRow* row = nullptr;
        if (const auto found = rows_.find(process.pid); found != rows_.end()) {
            row = found->second;
            // The reused row is erased from rows_ so the deletion pass below skips it.
            rows_.erase(found);
            row->setProcess(process, figures_);
        } else {
            row = new ProcessRow(process, figures_, this);
        }
        kept.emplace(process.pid, row);
        order_.push_back(row);
        column->addWidget(row);
        row->show();
    }
    // Deletes the rows of processes that left the list.
    for (const auto& [pid, row] : rows_)
        delete row;
    rows_ = std::move(kept);

    // The placeholder goes below any rows.
    if (const std::optional<std::string> text = ProcessListContent::placeholder(processes_)) {
        if (placeholder_ == nullptr)
            placeholder_ = new DropdownText({}, VNFont::label, VNColor::textTertiary, this);
        placeholder_->setText(*text);
        column->addWidget(placeholder_);
        placeholder_->show();
    } else if (placeholder_ != nullptr) {
        delete placeholder_;
        placeholder_ = nullptr;
    }
    int rest = 0;
    if (limit_ > 0) {
        // The room of `limit` rows: the rows' own height (their texts beside the icon; no icon is
        // looked up for it), and the header over two columns. What the reading shows takes its part;
        // the rest stays empty below it.
        const auto spacing = static_cast<int>(processListViewRowSpacing);
        // A throwaway name cell with an empty process, and no parent, measures a row's text
        // height.
        const ProcessName name(ProcessUsage{}, nullptr);
        int row = std::max(static_cast<int>(iconSide), name.sizeHint().height());
        if (const FigureColumns* columns = figures_.columns())
            row = std::max(row, FigureColumnsValues(*columns, {}, {}, nullptr).sizeHint().height());
        else
            row = std::max(row, process_list_detail::ValueText(nullptr).sizeHint().height());
        // Example: limit 5, row 20, spacing 4 gives 5 × 20 + 4 × 4 = 116, and 116 + 16 + 4 = 136
        // with a 16-point header.
        int room = limit_ * row + (limit_ - 1) * spacing;
        if (figures_.columns() != nullptr)
            room += FigureColumnsHeader(*figures_.columns(), nullptr).sizeHint().height() + spacing;
        int used = 0;
        // Sums the header, rows and placeholder now in the column, with a spacing before each but
        // the first; the reserve is not in the column yet.
        for (int i = 0; i < column->count(); ++i) {
            if (const QWidget* shown = column->itemAt(i)->widget())
                used += shown->sizeHint().height() + (i > 0 ? spacing : 0);
        }
        // The extra spacing is the gap the column puts before the reserve. Example: with room 136
        // and a header plus two rows (16 + 24 + 24 = 64), rest = 136 − 64 − 4 = 68, and 64 + 4 +
        // 68 = 136.
        rest = room - used - spacing;
    }
    // When the shown content already fills or overflows the room, there is no reserve.
    if (rest > 0) {
        if (reserve_ == nullptr) reserve_ = new QWidget(this);
        reserve_->setFixedHeight(rest);
        column->addWidget(reserve_);
        reserve_->show();
    } else if (reserve_ != nullptr) {
        delete reserve_;
        reserve_ = nullptr;
    }
    // Invalidating the column and updating the geometry make the parent ask for the new size.
    column->invalidate();
    updateGeometry();
}

}  // namespace varnel
