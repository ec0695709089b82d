#include "UI/Qt/Dropdown/DisksProcesses.h"

#include "Foundation/TextCatalog.h"
#include "UI/Dropdown/FigureColumns.h"
#include "UI/Dropdown/FlowFigureContent.h"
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
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> rows;
    for (const ProcessUsage& process : *list) {
        if (static_cast<std::int64_t>(rows.size()) >= limit) break;
        rows.push_back({process.displayName(),
                        {flowRateText(process.value, NetworkUnit::bytes, true),
                         flowRateText(process.secondaryValue, NetworkUnit::bytes, true)}});
    }
    return rows;
}

QWidget* DisksProcesses::build(const Rows& rows) {
    auto* body = new QWidget;
    auto* column = StackBox::column(4, body);
    if (!rows) {
        column->addWidget(new DropdownText(varnel::tr("No data yet", "No data yet"), VNFont::label,
                                           VNColor::textTertiary, body));
        return body;
    }
    const FigureColumns& columns = FigureColumns::readWrite();
    auto* header = new FigureColumnsHeader(columns, body);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(header);
    for (const auto& [name, rates] : *rows)
        column->addWidget(processRow(nullptr, name, std::nullopt, columns, rates.first, rates.second, body));
    return body;
}

DisksProcesses::DisksProcesses(const DisksViewModel& model, std::int64_t limit, QWidget* parent)
    : ContentCard<Rows>([&model, limit] { return rows(model, limit); }, &DisksProcesses::build, parent) {}

}  // namespace varnel
