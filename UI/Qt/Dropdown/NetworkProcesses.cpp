/*
 * Turns a `NetworkProcessesContent` value into the body of the network process list. The content
 * holds one of three cases: per-process traffic unavailable (title and wrapped detail), not read
 * yet (one line), or a list. A list gets an optional header, one row per process, an optional
 * other-traffic row and optional empty text. The constructor gives `ContentCard` a function that
 * reads the model with the row limit and unit, plus this static builder.
 */
#include "UI/Qt/Dropdown/NetworkProcesses.h"

#include "UI/Qt/Dropdown/AppIcon.h"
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
        // The two-line explanation is spaced 2 apart; the other cases use 4.
        SpanningColumn column(body, 2);
        column.add(new DropdownText(unavailable->title, VNFont::label, VNColor::textSecondary, body));
        column.add(wrappedText(unavailable->detail, VNFont::detail, VNColor::textTertiary, body));
        column.finish();
        return body;
    }
    SpanningColumn column(body, 4);
    if (const auto* notRead = std::get_if<NetworkProcessesContent::NotReadYet>(&content.value)) {
        column.add(new DropdownText(notRead->text, VNFont::label, VNColor::textTertiary, body));
        column.finish();
        return body;
    }
    // Both earlier cases have already returned, so this reads the list case.
    const auto& list = std::get<NetworkProcessesContent::List>(content.value);
    if (list.showsHeader) {
        auto* header = new FigureColumnsHeader(list.columns, body);
        header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column.add(header);
    }
    for (const auto& row : list.rows)
        column.add(processRow(new AppIcon(row.process.pid, row.process.desktopFileID),
                              row.process.displayName(), std::nullopt, list.columns, row.inRate, row.outRate,
                              body));
    if (list.other) {
        // The other-traffic row uses the same columns as the process rows, so its figures line up.
        // It is set apart only by its icon, secondary colour and tooltip.
        QWidget* other = processRow(new OtherTrafficIcon, list.other->title, VNColor::textSecondary,
                                    list.columns, list.other->inRate, list.other->outRate, body);
        other->setToolTip(QString::fromStdString(list.other->tooltip));
        column.add(other);
    }
    if (list.emptyText)
        column.add(new DropdownText(*list.emptyText, VNFont::label, VNColor::textTertiary, body));
    // Every branch calls `finish` on the column before returning the body.
    column.finish();
    return body;
}

NetworkProcesses::NetworkProcesses(const NetworkViewModel& model, std::int64_t limit, NetworkUnit unit,
                                   QWidget* parent)
    : ContentCard<NetworkProcessesContent>(
          [&model, limit, unit] { return networkProcessesContent(model, limit, unit); },
          &NetworkProcesses::build, parent) {}

}  // namespace varnel
