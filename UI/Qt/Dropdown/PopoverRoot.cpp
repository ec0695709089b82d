/*
 * Assembles a module dropdown's content and answers the dropdown's height questions. The optional
 * switcher row sits above a fit-or-scroll container that holds the module's dropdown. The
 * constructor fills the view environment before it builds the module view, because that
 * environment is handed to the module's constructor. fittingHeight adds the row to the container's
 * fitting height and caps the sum at maxHeight; heightForWidth and sizeHint round it up.
 * placeChildren lays out both children on every resize and on every layout request raised from
 * below.
 */
#include "UI/Qt/Dropdown/PopoverRoot.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include "UI/Dropdown/PopoverRootRules.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/FitOrScroll.h"
#include "UI/Qt/Dropdown/ModuleSwitcher.h"
#include "UI/Values/VNColor.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

namespace {

/// Space around the switcher row on its left, right and top.
constexpr double rowInset = 12;

// Uses the aliasing constructor with an empty owner, so the pointer neither owns nor counts
// anything: the model member must outlive every holder of it.
template <typename Member>
std::shared_ptr<Member> borrowed(Member& member) {
    return std::shared_ptr<Member>(std::shared_ptr<void>{}, &member);
}

}  // namespace

PopoverRoot::PopoverRoot(ModuleKind kind, DashboardModel& model, VNActions actions, double maxHeight,
                         std::optional<std::vector<ModuleKind>> switcher, bool showsSwitcherRow,
                         std::function<void(ModuleKind)> onSwitch, const ModuleViewBuilders& builders,
                         QWidget* parent)
    : DropdownContent(parent), kind_(kind), maxHeight_(maxHeight) {
    environment_.actions = std::move(actions);
    environment_.diskHistory = borrowed(model.diskHistory);
    environment_.cardOrder = CardOrderStore::preferences(borrowed(model.preferences));
    // Anchors report through whatever reporter the dropdown installs on this content, now or later.
    environment_.sidePanelAnchorReporter = SidePanelAnchorReporter{[this](const std::string& id, Rect frame) {
        // The reporter is looked up at each report, not captured, so one installed later is used;
        // with none, or one without `report`, the anchor is dropped.
        if (const auto& reporter = anchorReporter(); reporter && reporter->report)
            reporter->report(id, frame);
    }};
    const bool rowShown = PopoverRootRules::showsRow(switcher, showsSwitcherRow);
    if (rowShown) switcher_ = new ModuleSwitcher(*switcher, kind, std::move(onSwitch), this);
    module_ = new ModulePopover(kind, model, environment_, builders);
    // The module's limit depends on whether the row is shown, so the module leaves room for the
    // row.
    fit_ = new FitOrScroll(PopoverRootRules::moduleMaxHeight(maxHeight, rowShown), module_, this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width makes the parent layout ask heightForWidth rather than trust sizeHint's
    // height alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

double PopoverRoot::rowHeight() const noexcept {
    return switcher_ != nullptr ? PopoverRootRules::switcherHeight : 0;
}

double PopoverRoot::fittingHeight(double width) const {
    // Example: row 38, module 500, maxHeight 400 gives min(538, 400) = 400; a negative maxHeight
    // gives 0.
    return std::min(rowHeight() + fit_->fittingHeight(width), std::max(maxHeight_, 0.0));
}

int PopoverRoot::heightForWidth(int width) const {
    // The tiny subtraction keeps float noise from adding a pixel: 212.0000000001 gives 212, while
    // 212.3 gives 213.
    return static_cast<int>(std::ceil(fittingHeight(width) - 1e-9));
}

QSize PopoverRoot::sizeHint() const {
    const int width = static_cast<int>(PopoverRootRules::popoverWidth);
    return {width, heightForWidth(width)};
}

void PopoverRoot::resizeEvent(QResizeEvent* event) {
    // The base class handles the resize first; the children are then placed at the new size.
    DropdownContent::resizeEvent(event);
    placeChildren();
}

bool PopoverRoot::event(QEvent* event) {
    // The module's content changed its height: place it again and tell the dropdown the fitting height
    // changed.
    if (event->type() == QEvent::LayoutRequest) {
        placeChildren();
        updateGeometry();
    }
    return DropdownContent::event(event);
}

void PopoverRoot::paintEvent(QPaintEvent*) {
    // Without a row there is nothing of its own to paint; the module's container paints its own
    // background.
    if (switcher_ == nullptr) return;
    const Color color = VNColor::popoverBackground.resolve(appearanceOf(this));
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width(), rowHeight()),
                     QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                                      static_cast<float>(color.blue), static_cast<float>(color.alpha)));
}

void PopoverRoot::placeChildren() {
    const int w = width();
    if (switcher_ != nullptr) {
        const int inset = static_cast<int>(rowInset);
        // The row spans the width less 12 points on each side, never below 0, at its own preferred
        // height.
        switcher_->setGeometry(inset, inset, std::max(w - 2 * inset, 0), switcher_->sizeHint().height());
    }
    const int top = static_cast<int>(rowHeight());
    const int limit = static_cast<int>(std::floor(fit_->maxHeight()));
    // The container fills the height left under the row, clamped to [0, floor(its max height)].
    // Example: height 450, top 38, limit 400 gives clamp(412, 0, 400) = 400.
    fit_->setGeometry(0, top, w, std::clamp(height() - top, 0, std::max(limit, 0)));
}

}  // namespace varnel
