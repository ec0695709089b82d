#include "UI/Qt/DropdownContent.h"

#include <QVBoxLayout>

namespace varnel {

double DropdownContent::fittingHeight(double width) const {
    if (hasHeightForWidth()) return heightForWidth(static_cast<int>(width));
    return sizeHint().height();
}

void DropdownContent::reportAnchor(const std::string& id, const QWidget& row) const {
    if (!reporter_ || !reporter_->report) return;
    const QPoint origin = row.mapTo(row.window(), QPoint(0, 0));
    reporter_->report(id, Rect{static_cast<double>(origin.x()), static_cast<double>(origin.y()),
                               static_cast<double>(row.width()), static_cast<double>(row.height())});
}

FirstClickContent::FirstClickContent(std::unique_ptr<DropdownContent> content,
                                     std::optional<SidePanelAnchorReporter> reporter)
    : content_(content.release()) {
    // Qt widgets take the click that activates their window; the wrapper only keeps the rule in
    // one place and hands the reporter down.
    setAttribute(Qt::WA_NoMousePropagation, false);
    content_->setAnchorReporter(std::move(reporter));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content_);
}

double FirstClickContent::fittingHeight(double width) const { return content_->fittingHeight(width); }

}  // namespace varnel
