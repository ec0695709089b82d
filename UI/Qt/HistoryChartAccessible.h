#pragma once

#include <QAccessibleWidget>
#include <map>
#include <utility>
#include "UI/Charts/HistoryChartDescriptor.h"

namespace varnel {

class HistoryChartWidget;

/// What assistive technology sees of a `HistoryChartWidget`: a chart named by the description's title
/// ("History"), with the description's value axis title as its description, and a table of one row per
/// category (a slot's time) and one column for the time ("Time") followed by one per series (its name).
/// A series' cell holds the value's label, or the plain number when the chart has no value format; a
/// slot without a value has an empty cell. The chart's own drawing has no accessible children besides
/// the cells. The description is built again whenever the widget's chart changes. Main thread.
class HistoryChartAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit HistoryChartAccessible(HistoryChartWidget* widget);
    ~HistoryChartAccessible() override;

    /// Registers the factory that gives every `HistoryChartWidget` this interface; idempotent.
    static void install();

    /// The description the table shows, current for the widget's chart.
    const HistoryChartDescription& description() const;
    /// The text of a cell: row r, column 0 the category, column c > 0 series c − 1's point in row r.
    QString cellText(int row, int column) const;

    // QAccessibleInterface
    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override;
    QAccessibleInterface* summary() const override;
    QAccessibleInterface* cellAt(int row, int column) const override;
    int columnCount() const override;
    int rowCount() const override;
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    const HistoryChartWidget& chartWidget() const;
    void dropCells() const;

    mutable HistoryChartDescription description_;
    mutable long long generation_ = -1;
    // Cells made on demand and registered with Qt's accessibility, by (row, column).
    mutable std::map<std::pair<int, int>, QAccessible::Id> cells_;
};

}  // namespace varnel
