/*
 * Presents a `HistoryChartWidget` to Qt accessibility as a chart with a read-only table: one row
 * per category, column 0 for the category text and one column per series. Every table query reads
 * through `description()`. That method rebuilds the widget's chart description only when the
 * widget's chart generation has moved, and caches it in mutable members. Cells are made on first
 * request, registered with Qt's accessibility registry and kept by id under their (row, column). A
 * table model change or the destructor deletes them all, so later requests make fresh cells.
 * `install()` registers the factory that creates this interface for each such widget.
 */
#include "UI/Qt/HistoryChartAccessible.h"

#include <charconv>
#include "UI/Qt/HistoryChartWidget.h"

namespace varnel {

namespace {

// Takes the byte length from the string instead of scanning for a terminator, so embedded null
// bytes survive the conversion.
QString qtText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// One cell of the chart's table; it asks the table for its text, so it never outlives the data
/// it shows. Owned by Qt's accessibility registry, which the table deletes it from.
class HistoryChartCell final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // The cell keeps no text of its own and asks `table_` for it on each read.
    HistoryChartCell(HistoryChartAccessible* table, int row, int column)
        : table_(table), row_(row), column_(column) {}

    // The table's description may have shrunk since the cell was made; a cell past the current row
    // or column count stays invalid until the table drops it.
    bool isValid() const override {
        return table_->isValid() && row_ < table_->rowCount() && column_ < table_->columnCount();
    }
    // No QObject stands behind a cell.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return table_->window(); }
    QAccessibleInterface* parent() const override { return table_; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? table_->cellText(row_, column_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    // The cells are read, not pointed at: they share the chart's rectangle.
    QRect rect() const override { return table_->rect(); }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        return s;
    }
    // Only the table cell interface is offered; every other interface type gives null.
    void* interface_cast(QAccessible::InterfaceType t) override {
        return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this)
                                                    : nullptr;
    }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return table_; }

private:
    HistoryChartAccessible* table_;
    int row_;
    int column_;
};

// Returns a table for a `HistoryChartWidget` and null for any other object, so Qt goes on to its
// other factories.
QAccessibleInterface* makeAccessible(const QString&, QObject* object) {
    if (auto* widget = dynamic_cast<HistoryChartWidget*>(object)) return new HistoryChartAccessible(widget);
    return nullptr;
}

}  // namespace

HistoryChartAccessible::HistoryChartAccessible(HistoryChartWidget* widget)
    : QAccessibleWidget(widget, QAccessible::Chart) {}

HistoryChartAccessible::~HistoryChartAccessible() { dropCells(); }

// The function-local static runs its initializer once, so later calls neither install the factory
// again nor do any work.
void HistoryChartAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(makeAccessible);
        return true;
    }();
    (void)installed;
}

// The constructor accepts only a `HistoryChartWidget`, so the widget can be cast back to one.
const HistoryChartWidget& HistoryChartAccessible::chartWidget() const {
    return *static_cast<const HistoryChartWidget*>(widget());
}

// Each registered cell is deleted through the registry, and clearing the map lets `cellAt`
// register new cells under the same keys.
void HistoryChartAccessible::dropCells() const {
    for (const auto& [key, id] : cells_)
        QAccessible::deleteAccessibleInterface(id);
    cells_.clear();
}

const HistoryChartDescription& HistoryChartAccessible::description() const {
    // Once the widget is gone, the description is emptied, so row and column counts read 0 and
    // every cell reports itself invalid.
    if (!isValid()) {
        description_ = {};
        return description_;
    }
    const HistoryChartWidget& w = chartWidget();
    if (generation_ != w.chartGeneration()) {
        // Cells already handed out stay: they read the new description, and those past its end report
        // themselves invalid until the model change drops them.
        description_ = w.chart().descriptor().makeChartDescriptor();
        generation_ = w.chartGeneration();
    }
    return description_;
}

QString HistoryChartAccessible::cellText(int row, int column) const {
    const HistoryChartDescription& desc = description();
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return {};
    const auto r = static_cast<std::size_t>(row);
    if (column == 0) return qtText(desc.categories[r]);
    // Column c reads series c − 1, so with two series column 2 is series 1. The first point in row
    // r wins: its label if it has one, else its value with up to 15 significant digits, so 0.1
    // reads "0.1". A series with no point in that row gives an empty cell.
    for (const auto& point : desc.series[static_cast<std::size_t>(column - 1)].points) {
        if (point.category != r) continue;
        if (!point.label.empty()) return qtText(point.label);
        return QString::number(point.value, 'g', 15);
    }
    return {};
}

QAccessible::Role HistoryChartAccessible::role() const { return QAccessible::Chart; }

QString HistoryChartAccessible::text(QAccessible::Text t) const {
    switch (t) {
        case QAccessible::Name:
            return qtText(description().title);
        case QAccessible::Description:
            return qtText(description().yAxisTitle);
        default:
            return QAccessibleWidget::text(t);
    }
}

// Every cell is a child, so 3 categories and 2 series give 3 × 3 = 9.
int HistoryChartAccessible::childCount() const { return rowCount() * columnCount(); }

QAccessibleInterface* HistoryChartAccessible::child(int index) const {
    const int columns = columnCount();
    // The zero-column check keeps the division below from dividing by zero when the description is
    // empty.
    if (index < 0 || columns == 0 || index >= childCount()) return nullptr;
    // Children run row by row: with 3 columns, index 7 is row 2, column 1.
    return cellAt(index / columns, index % columns);
}

int HistoryChartAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Only interfaces whose parent is this table and that offer a table cell interface count. The
    // index inverts `child`, so row 2, column 1 of 3 columns is 7.
    if (!child || child->parent() != this) return -1;
    auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
    if (!cell) return -1;
    return cell->rowIndex() * columnCount() + cell->columnIndex();
}

// The cells share the chart's rectangle, so no point picks out one of them.
QAccessibleInterface* HistoryChartAccessible::childAt(int, int) const { return nullptr; }

void* HistoryChartAccessible::interface_cast(QAccessible::InterfaceType t) {
    // The table interface is this object itself; every other type goes to the widget base class.
    if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

QAccessibleInterface* HistoryChartAccessible::caption() const { return nullptr; }
QAccessibleInterface* HistoryChartAccessible::summary() const { return nullptr; }

QAccessibleInterface* HistoryChartAccessible::cellAt(int row, int column) const {
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
    // `operator[]` inserts a zero id for a new key, and a zero id marks a cell not yet registered.
    auto& id = cells_[{row, column}];
    if (id == 0) {
        auto* cell = new HistoryChartCell(const_cast<HistoryChartAccessible*>(this), row, column);
        id = QAccessible::registerAccessibleInterface(cell);
    }
    // The cell is looked up in the registry by its id, since the registry holds it.
    return QAccessible::accessibleInterface(id);
}

int HistoryChartAccessible::rowCount() const { return static_cast<int>(description().categories.size()); }

int HistoryChartAccessible::columnCount() const {
    const HistoryChartDescription& desc = description();
    // Without categories there are no columns, even when series exist, so a chart without data has
    // no cells.
    return desc.categories.empty() ? 0 : 1 + static_cast<int>(desc.series.size());
}

QString HistoryChartAccessible::columnDescription(int column) const {
    const HistoryChartDescription& desc = description();
    // Column 0 is described by the x axis title and columns 1 to n by the series names.
    if (column == 0) return qtText(desc.xAxisTitle);
    if (column < 0 || column > static_cast<int>(desc.series.size())) return {};
    return qtText(desc.series[static_cast<std::size_t>(column - 1)].name);
}

QString HistoryChartAccessible::rowDescription(int row) const {
    const HistoryChartDescription& desc = description();
    if (row < 0 || row >= static_cast<int>(desc.categories.size())) return {};
    return qtText(desc.categories[static_cast<std::size_t>(row)]);
}

// Qt calls this for the table model change event the widget sends when its chart is replaced.
void HistoryChartAccessible::modelChange(QAccessibleTableModelChangeEvent*) {
    // Any change of the chart replaces the whole description.
    generation_ = -1;
    dropCells();
}

}  // namespace varnel
