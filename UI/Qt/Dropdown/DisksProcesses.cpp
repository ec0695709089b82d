#include "UI/Qt/Dropdown/DisksProcesses.h"

#include "Foundation/TextCatalog.h"
#include "UI/Dropdown/FigureColumns.h"
#include "UI/Dropdown/FlowFigureContent.h"
#include "UI/Qt/Dropdown/AppIcon.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/FigureColumnsHeader.h"
#include "UI/Qt/Dropdown/ProcessRow.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"
#include "UI/ViewModels/DisksViewModel.h"

namespace varnel {

DisksProcesses::Rows DisksProcesses::rows(const DisksViewModel& model, std::int64_t limit) {
    const ProcessList& list = model.processes();
    if (list == nullptr) return std::nullopt;
    std::vector<Row> rows;
    for (const ProcessUsage& process : *list) {
        if (static_cast<std::int64_t>(rows.size()) >= limit) break;
        rows.push_back({process, flowRateText(process.value, NetworkUnit::bytes, true),
                        flowRateText(process.secondaryValue, NetworkUnit::bytes, true)});
    }
    return rows;
}

QWidget* DisksProcesses::build(const Rows& rows) {
    auto* body = new QWidget;
    SpanningColumn column(body, 4);
    if (!rows) {
        column.add(new DropdownText(varnel::tr("No data yet", "No data yet"), VNFont::label,
                                    VNColor::textTertiary, body));
        column.finish();
        return body;
    }
    const FigureColumns& columns = FigureColumns::readWrite();
    auto* header = new FigureColumnsHeader(columns, body);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column.add(header);
    for (const Row& row : *rows)
        column.add(processRow(new AppIcon(row.process.pid, row.process.desktopFileID),
                              row.process.displayName(), std::nullopt, columns, row.read, row.write, body));
    column.finish();
    return body;
}

DisksProcesses::DisksProcesses(const DisksViewModel& model, std::int64_t limit, QWidget* parent)
    : ContentCard<Rows>([&model, limit] { return rows(model, limit); }, &DisksProcesses::build, parent) {}

}  // namespace varnel
