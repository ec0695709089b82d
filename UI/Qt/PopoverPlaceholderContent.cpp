/*
 * Builds a placeholder dropdown body in a vertical layout. It holds an optional plain-text row of
 * switcher titles, a bold 13-point heading and a details label. Resize and move both report the
 * label's place under the anchor id after the base handler has run, so a follower sees its current
 * geometry.
 */
#include "UI/Qt/PopoverPlaceholderContent.h"

#include <QLabel>
#include <QVBoxLayout>

namespace varnel {

PopoverPlaceholderContent::PopoverPlaceholderContent(ModuleKind kind, double maxHeight,
                                                     const std::optional<std::vector<ModuleKind>>& switcher,
                                                     bool showsSwitcherRow)
    : kind_(kind) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    // The row needs both a switcher and the flag; an empty switcher list still adds an empty row.
    if (switcher && showsSwitcherRow) {
        QStringList names;
        for (ModuleKind module : *switcher)
            names << QString::fromStdString(title(module));
        auto* row = new QLabel(names.join(QStringLiteral("  ·  ")), this);
        // Plain text, so a title is never read as rich text.
        row->setTextFormat(Qt::PlainText);
        layout->addWidget(row);
    }
    auto* heading = new QLabel(QString::fromStdString(title(kind)), this);
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    font.setPointSizeF(13);
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    details_ = new QLabel(QStringLiteral("—"), this);
    details_->setTextFormat(Qt::PlainText);
    details_->setMinimumHeight(120);
    layout->addWidget(details_);
    // Truncated to whole points, so a maxHeight of 480.7 becomes 480.
    setMaximumHeight(static_cast<int>(maxHeight));
}

std::string PopoverPlaceholderContent::detailsAnchor(ModuleKind kind) {
    // The id depends only on the kind, so the resize and move handlers report under the same id.
    return std::string(toString(kind)) + ".details";
}

void PopoverPlaceholderContent::resizeEvent(QResizeEvent* event) {
    DropdownContent::resizeEvent(event);
    reportAnchor(detailsAnchor(kind_), *details_);
}

void PopoverPlaceholderContent::moveEvent(QMoveEvent* event) {
    DropdownContent::moveEvent(event);
    reportAnchor(detailsAnchor(kind_), *details_);
}

}  // namespace varnel
