#include "UI/Qt/Dropdown/NetworkProcesses.h"

#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/FigureColumnsHeader.h"
#include "UI/Qt/Dropdown/FigureColumnsValues.h"
#include "UI/Qt/Dropdown/OtherTrafficIcon.h"
#include "UI/Qt/Dropdown/ProcessRow.h"
#include "UI/Qt/Dropdown/StackBox.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

QWidget* NetworkProcesses::build(const NetworkProcessesContent& content) {
    auto* body = new QWidget;
    if (const auto* unavailable = std::get_if<NetworkProcessesContent::Unavailable>(&content.value)) {
        auto* column = StackBox::column(2, body);
        column->addWidget(new DropdownText(unavailable->title, VNFont::label, VNColor::textSecondary, body));
        column->addWidget(wrappedText(unavailable->detail, VNFont::detail, VNColor::textTertiary, body));
        return body;
    }
    auto* column = StackBox::column(4, body);
    if (const auto* notRead = std::get_if<NetworkProcessesContent::NotReadYet>(&content.value)) {
        column->addWidget(new DropdownText(notRead->text, VNFont::label, VNColor::textTertiary, body));
        return body;
    }
    const auto& list = std::get<NetworkProcessesContent::List>(content.value);
    if (list.showsHeader) {
        auto* header = new FigureColumnsHeader(list.columns, body);
        header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(header);
    }
    for (const auto& row : list.rows)
        column->addWidget(processRow(nullptr, row.process.displayName(), std::nullopt, list.columns,
                                     row.inRate, row.outRate, body));
    if (list.other) {
        QWidget* other = processRow(new OtherTrafficIcon, list.other->title, VNColor::textSecondary,
                                    list.columns, list.other->inRate, list.other->outRate, body);
        other->setToolTip(QString::fromStdString(list.other->tooltip));
        column->addWidget(other);
    }
    if (list.emptyText)
        column->addWidget(new DropdownText(*list.emptyText, VNFont::label, VNColor::textTertiary, body));
    return body;
}

NetworkProcesses::NetworkProcesses(const NetworkViewModel& model, std::int64_t limit, NetworkUnit unit,
                                   QWidget* parent)
    : ContentCard<NetworkProcessesContent>(
          [&model, limit, unit] { return networkProcessesContent(model, limit, unit); },
          &NetworkProcesses::build, parent) {}

}  // namespace varnel
