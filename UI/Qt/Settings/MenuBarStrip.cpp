/*
 * Builds a row of item previews from the model's visible modules, placed inside a
 * `MenuBarBackdrop`. `current()` computes the items from the preferences. The observation
 * evaluates `current()` to track what it reads. On a change it runs `refresh` through
 * `afterArrangeDrag`, and `refresh` rebuilds only when the items differ from `built_`. Each
 * rebuild replaces the whole backdrop and the previews in it.
 */
#include "UI/Qt/Settings/MenuBarStrip.h"

#include <QHBoxLayout>
#include "UI/Qt/Settings/ArrangeDrag.h"
#include "UI/Qt/Settings/CombinedBarPreviewView.h"
#include "UI/Qt/Settings/MenuBarBackdrop.h"
#include "UI/Qt/Settings/MenuBarItemView.h"
#include "UI/Qt/Settings/OtherAppsMark.h"
#include "UI/ViewModels/DashboardModel.h"

namespace varnel {

MenuBarStrip::MenuBarStrip(DashboardModel& model, const BarRoundModel& roundModel, MenuBarRenderer& renderer,
                           bool onNotchScreen, QWidget* parent)
    : QWidget(parent), model_(model), data_(roundModel), renderer_(renderer), onNotchScreen_(onNotchScreen) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    rebuild();
    // The tracked closure throws away `current()`'s value. It runs only so the observation records
    // what `current()` reads.
    observation_ = Observation::rearming([this] { (void)current(); },
                                         [this] { afterArrangeDrag(this, [this] { refresh(); }); });
}

MenuBarStrip::~MenuBarStrip() { observation_.cancel(); }

MenuBarStrip::Items MenuBarStrip::current() const {
    std::vector<ModuleKind> visible;
    for (const ModuleSettings& settings : model_.visibleModules())
        visible.push_back(settings.kind);
    return model_.preferences.previewItems(visible, onNotchScreen_, model_.barOnScreen());
}

void MenuBarStrip::refresh() {
    // Comparing with `built_` skips the rebuild when a tracked change leaves the items the same.
    if (current() != built_) rebuild();
}

void MenuBarStrip::rebuild() {
    built_ = current();
    // The old backdrop is taken out of the layout and hidden at once, so it neither takes space
    // nor shows. It is deleted once control returns to the event loop.
    if (backdrop_ != nullptr) {
        layout()->removeWidget(backdrop_);
        backdrop_->hide();
        backdrop_->deleteLater();
    }
    auto* row = new QWidget;
    auto* items = new QHBoxLayout(row);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(16);
    for (const auto& [slot, spec] : built_) {
        // A slot without a spec stands where other applications' items are, and shows the mark.
        if (!spec) {
            items->addWidget(new OtherAppsMark, 0, Qt::AlignVCenter);
        } else if (!spec->isCombined()) {
            const ModuleKind kind = spec->modules().front();
            items->addWidget(new MenuBarItemView(kind, data_, renderer_,
                                                 [&model = model_, kind] {
                                                     return model.preferences.settings(kind).menuBar;
                                                 }),
                             0, Qt::AlignVCenter);
        } else {
            // One part per module of the combined spec, in the spec's order, each with that
            // module's menu bar settings as they are at rebuild time.
            CombinedBarPreview preview;
            for (ModuleKind kind : spec->modules())
                preview.parts.emplace_back(kind, model_.preferences.settings(kind).menuBar);
            items->addWidget(new CombinedBarPreviewView(std::move(preview), data_, renderer_), 0,
                             Qt::AlignVCenter);
        }
    }
    row->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    backdrop_ = new MenuBarBackdrop(row);
    // The backdrop is the row's preferred width plus the padding on both sides, so a 120-point row
    // gives 136. The items are therefore never squeezed.
    backdrop_->setFixedWidth(row->sizeHint().width() +
                             2 * static_cast<int>(MenuBarBackdrop::horizontalPadding));
    layout()->addWidget(backdrop_);
    // The strip's own size hint follows the new backdrop.
    updateGeometry();
}

}  // namespace varnel
