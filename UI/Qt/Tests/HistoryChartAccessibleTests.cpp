/*
 * Tests the accessibility interface that Qt returns for a HistoryChartWidget. It has the chart
 * role and a table interface whose rows are the chart descriptor's categories and whose columns
 * are a time column followed by one column per series. Layers are built by `minutes`, which puts n
 * values on the last n minute slots of an hour grid ending at T. Cells are checked for their text,
 * indices, parent and child index. The same table interface is then checked to follow setChart and
 * to report nothing once the chart has no layers.
 */
#include "UI/Qt/HistoryChartAccessible.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <string>
#include "UI/Qt/HistoryChartWidget.h"
#include "UI/Values/VNColor.h"

namespace varnel {
namespace history_chart_accessible_tests {

using Style = HistoryLayer::Style;
// NaN marks a missing value; the test expects its accessible cell to read as an empty string.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// A fixed instant, so the times and the categories built from them come out the same on every run.
const Date T = Date(std::chrono::seconds(1'700'049'600));

// The last minutes of an hour chart, one value a minute.
HistoryLayer minutes(std::vector<double> values, Style style) {
    // Values start empty; positions and times are derived from the count first, and the values are
    // moved in afterwards.
    HistoryLayer layer{.values = {},
                       .positions = {},
                       .color = VNColor::cpu,
                       .style = style,
                       .grid = SlotGrid{60, 1.0 / 60, 3600}};
    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Value i sits (n-1-i) slots left of the right edge; for n = 3 the positions are 1-2/60,
        // 1-1/60 and 1.
        layer.positions.push_back(1 - static_cast<double>(n - 1 - i) / 60);
        // Times step back one minute for each earlier value, so the last value is stamped T.
        layer.times.push_back(T - std::chrono::minutes(static_cast<int>(n - 1 - i)));
    }
    // Moved only after the loop, because n was read from the vector before this point.
    layer.values = std::move(values);
    return layer;
}

// Rounds to the nearest whole number, so 29.6 gives "30%" and 6 gives "6%".
std::string percent(double v) { return std::to_string(static_cast<int>(std::lround(v))) + "%"; }

QString q(const std::string& s) { return QString::fromStdString(s); }

TEST(HistoryChartAccessible, IsAChartWithATableOfTheDescription) {
    // Two line layers but only one name, so the second series column falls back to the label
    // "Series 2".
    HistoryChartWidget widget(
        HistoryChart({minutes({10, nan, 30}, Style::line), minutes({5, 6, 7}, Style::line)}, {},
                     ChartScale::fixed(0, 100), 100, percent, std::nullopt, {"CPU"}, percent, "UTC"));
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(&widget);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->role(), QAccessible::Chart);
    EXPECT_EQ(chart->text(QAccessible::Name), "History");
    EXPECT_EQ(chart->text(QAccessible::Description), "Value");
    QAccessibleTableInterface* table = chart->tableInterface();
    ASSERT_NE(table, nullptr);

    // Rows are compared with the descriptor's own categories rather than with fixed time strings.
    const HistoryChartDescription expected = widget.chart().descriptor().makeChartDescriptor();
    ASSERT_FALSE(expected.categories.empty());
    ASSERT_EQ(table->rowCount(), static_cast<int>(expected.categories.size()));
    ASSERT_EQ(table->columnCount(), 3);
    // One child per cell, the time column included, so three children per row.
    EXPECT_EQ(chart->childCount(), 3 * table->rowCount());
    EXPECT_EQ(table->columnDescription(0), "Time");
    EXPECT_EQ(table->columnDescription(1), "CPU");
    EXPECT_EQ(table->columnDescription(2), "Series 2");
    EXPECT_EQ(table->caption(), nullptr);
    EXPECT_EQ(table->summary(), nullptr);

    // The last three rows are the three minutes: times, then each series' labels; the gap is empty.
    const int last = table->rowCount() - 1;
    // Expected cell labels per series, indexed by k over the three minutes; the NaN in the first
    // series gives an empty cell.
    const std::vector<std::vector<std::string>> rows{{"10%", "", "30%"}, {"5%", "6%", "7%"}};
    for (int k = 0; k < 3; ++k) {
        // The layers fill the grid's last three slots, so they land in the table's last three
        // rows.
        const int row = last - 2 + k;
        EXPECT_EQ(table->rowDescription(row), q(expected.categories[static_cast<std::size_t>(row)]));
        // Column 0 repeats the row description, the time of that row.
        EXPECT_EQ(table->cellAt(row, 0)->text(QAccessible::Name), table->rowDescription(row));
        for (int column = 1; column <= 2; ++column) {
            QAccessibleInterface* cell = table->cellAt(row, column);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->role(), QAccessible::Cell);
            EXPECT_EQ(cell->text(QAccessible::Name),
                      q(rows[static_cast<std::size_t>(column - 1)][static_cast<std::size_t>(k)]))
                << row << "," << column;
            QAccessibleTableCellInterface* c = cell->tableCellInterface();
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->rowIndex(), row);
            EXPECT_EQ(c->columnIndex(), column);
            EXPECT_EQ(cell->parent(), chart);
            // Children are numbered row by row: row 2, column 1 is child 7.
            EXPECT_EQ(chart->indexOfChild(cell), row * 3 + column);
            EXPECT_EQ(chart->child(row * 3 + column), cell);  // one cell per place
        }
    }
    // Positions one past the last row, one past the last column, or negative give null rather than
    // a clamped cell.
    EXPECT_EQ(table->cellAt(table->rowCount(), 0), nullptr);
    EXPECT_EQ(table->cellAt(0, 3), nullptr);
    EXPECT_EQ(table->cellAt(-1, 0), nullptr);
}

TEST(HistoryChartAccessible, FollowsANewChartAndHasNoTableWithoutData) {
    HistoryChartWidget widget(
        HistoryChart({minutes({1, 2, 3}, Style::bars)}, {}, ChartScale::automatic(1), 100, percent));
    QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(&widget);
    // The table pointer is taken before setChart and used again afterwards, so it has to follow
    // the widget's current chart.
    QAccessibleTableInterface* table = chart->tableInterface();
    ASSERT_GT(table->rowCount(), 0);
    QAccessibleInterface* cell = table->cellAt(table->rowCount() - 1, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), "3%");
    // With no series names given, the only series is labelled "Series 1".
    EXPECT_EQ(table->columnDescription(1), "Series 1");

    // A chart with no layers: zero rows, zero columns and no children, while the chart's name is
    // kept.
    widget.setChart(HistoryChart({}, {}, ChartScale::automatic(1), 100, percent));
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(table->columnCount(), 0);
    EXPECT_EQ(chart->childCount(), 0);
    EXPECT_EQ(table->cellAt(0, 0), nullptr);
    EXPECT_EQ(chart->text(QAccessible::Name), "History");
}

}  // namespace history_chart_accessible_tests
}  // namespace varnel
