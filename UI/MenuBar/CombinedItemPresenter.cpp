/*
 * Keeps the combined status item's layers, highlight and accessibility children in step with a
 * list of module snapshots. `draw` chooses between re-rendering changed modules in place and a
 * full `relayout`, which rebuilds the layout, layer count, layer geometry, painters and item
 * length; the highlight and accessibility updates follow either path. `current_` is the state all
 * paths share: the layer painters, `change` and the appearance redraw read it. Appearance changes
 * from the host go through an AppearanceCoalescer on the main executor before
 * `redrawForAppearance` calls `draw` again.
 */
#include "UI/MenuBar/CombinedItemPresenter.h"

#include <algorithm>
#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Values/UnicodeText.h"

namespace varnel {

namespace {

// Same kind, same geometry and the same scale: a module layer's frame and contents scale can stay.
// (A new scale needs the layer's contents scale set again, so it counts as a new geometry.)
bool sameShape(const MenuBarSnapshot& a, const MenuBarSnapshot& b) {
    return a.kind == b.kind && a.scale == b.scale &&
           sameBarShape(a.parts, a.showsUpdateDot, b.parts, b.showsUpdateDot);
}

}  // namespace

// With no button height there is no button, so the host registrations below are skipped, and every
// later call guarded by `hasButton_` is skipped too; `hasButton_` is set only here.
CombinedItemPresenter::CombinedItemPresenter(StatusBarHost& host, StatusItemID item,
                                             MenuBarRenderer& renderer, Executor& main)
    : host_(host),
      item_(item),
      renderer_(renderer),
      main_(main),
      self_(std::make_shared<CombinedItemPresenter*>(this)) {
    highlight_.cornerRadius = highlightRadius;
    highlight_.shown = false;
    hasButton_ = host_.buttonHeight(item_).has_value();
    if (!hasButton_) return;
    host_.setHighlight(item_, highlight_);
    host_.setAccessibilityLabel(item_,
                                tr("Varnel", "Varnel", "Accessibility label of the combined status item"));
    // The handler captures `this`; the destructor clears it so the host cannot call into a
    // presenter that is gone.
    host_.setAppearanceHandler(item_, [this] { appearanceChanged(); });
}

CombinedItemPresenter::~CombinedItemPresenter() {
    if (!hasButton_) return;
    host_.setAppearanceHandler(item_, {});
    // Clears the painters installed by `relayout`, which also capture `this`.
    for (std::size_t i = 0; i < moduleLayers_; ++i)
        host_.setLayerPainter(item_, i, {});
}

std::vector<ModuleKind> CombinedItemPresenter::modules() const {
    std::vector<ModuleKind> kinds;
    kinds.reserve(layout_.zones.size());
    for (const auto& zone : layout_.zones)
        kinds.push_back(zone.kind);
    return kinds;
}

double CombinedItemPresenter::buttonHeightOrZero() const {
    return hasButton_ ? host_.buttonHeight(item_).value_or(0) : 0;
}

std::optional<ModuleKind> CombinedItemPresenter::module(double x) const {
    // A position that is not a number lies in no zone.
    if (!std::isfinite(x)) return std::nullopt;
    // Example: zones ending at 30 and 60, layout width 60, item length 64. x = 62 is clamped to 60
    // and falls to the last zone, x = 65 lies beyond both and gives none, and x = 29.9 gives the
    // first zone.
    if (x > std::max(layout_.width, host_.length(item_))) return std::nullopt;
    x = std::min(x, layout_.width);
    if (x < 0 || layout_.zones.empty()) return std::nullopt;
    for (const auto& zone : layout_.zones)
        if (x < zone.maxX) return zone.kind;
    return layout_.zones.back().kind;
}

std::optional<Rect> CombinedItemPresenter::zoneRect(std::optional<ModuleKind> kind) const {
    if (!kind) return std::nullopt;
    for (const auto& zone : layout_.zones)
        if (zone.kind == *kind)
            return Rect{zone.minX, 0, zone.maxX - zone.minX,
                        std::max(buttonHeightOrZero(), StatusBarHost::barHeight)};
    return std::nullopt;
}

void CombinedItemPresenter::setActive(std::optional<ModuleKind> kind) {
    if (kind == active_) return;
    active_ = kind;
    updateHighlightFrame();
}

void CombinedItemPresenter::updateHighlightFrame() {
    StatusItemHighlight next = highlight_;
    const CombinedLayout::Zone* zone = nullptr;
    if (active_)
        for (const auto& z : layout_.zones)
            if (z.kind == *active_) {
                zone = &z;
                break;
            }
    if (zone) {
        const double h = std::max(buttonHeightOrZero(), StatusBarHost::barHeight);
        // The highlight reaches 4 pt past each side of the image, is bar-height tall and is
        // centred vertically in the button. Example: imageX 20 and imageWidth 30 give x 16 and
        // width 38.
        next.frame = Rect{zone->imageX - 4, (h - StatusBarHost::barHeight) / 2, zone->imageWidth + 8,
                          StatusBarHost::barHeight};
        next.shown = true;
    } else {
        next.shown = false;
    }
    // Also catches the case where the zone moved but the frame came out the same, so the host is
    // not called needlessly.
    if (next == highlight_) return;
    highlight_ = next;
    // Without a button the highlight is still tracked, so `highlight()` reports it.
    if (hasButton_) host_.setHighlight(item_, highlight_);
}

void CombinedItemPresenter::applyHighlightStyle(bool dark) {
    const Color color = dark ? Color::white(highlightAlpha) : Color::black(highlightAlpha);
    if (highlight_.color == color) return;
    highlight_.color = color;
    if (hasButton_) host_.setHighlight(item_, highlight_);
}

bool CombinedItemPresenter::isDark() const { return hasButton_ && host_.isDark(item_); }

CombinedChange CombinedItemPresenter::change(const std::vector<MenuBarSnapshot>& snapshots) const {
    // A count change, no rendered appearance yet, or a changed appearance all count as geometry,
    // so the caller redraws at once rather than waiting for the gate.
    if (snapshots.size() != current_.size() || !renderedDark_ || *renderedDark_ != isDark())
        return CombinedChange::geometry;
    bool values = false;
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        const auto& next = snapshots[i];
        const auto& shown = current_[i];
        if (next.kind != shown.kind) return CombinedChange::geometry;
        if (next == shown) continue;  // kind, parts, scale and dot; the label is not compared
        // A value change that also alters the shape, such as a new template text or level list,
        // escalates to geometry.
        if (!sameShape(next, shown)) return CombinedChange::geometry;
        values = true;
    }
    return values ? CombinedChange::values : CombinedChange::none;
}

int CombinedItemPresenter::draw(const std::vector<MenuBarSnapshot>& snapshots, bool dark) {
    if (!hasButton_) {
        // No layer can show a picture: keep what was asked for, render nothing.
        current_ = snapshots;
        renderedDark_ = dark;
        return 0;
    }
    const double height = std::max(buttonHeightOrZero(), StatusBarHost::barHeight);
    // A new count or button height forces a relayout. So does any module whose shape differs; the
    // loop stops checking as soon as one is found.
    bool needsLayout = snapshots.size() != current_.size() || height != laidHeight_;
    for (std::size_t i = 0; !needsLayout && i < snapshots.size(); ++i)
        needsLayout = !sameShape(snapshots[i], current_[i]);

    int rendered = 0;
    bool renderedAll = false;
    if (!needsLayout) {
        // A first draw or an appearance flip restyles: every module is re-rendered even when its
        // snapshot is equal.
        const bool restyle = !renderedDark_ || *renderedDark_ != dark;
        if (snapshots.empty()) {
            if (restyle) applyHighlightStyle(dark);
            renderedDark_ = dark;
            return 0;
        }
        for (std::size_t i = 0; i < snapshots.size(); ++i) {
            if (!restyle && snapshots[i] == current_[i]) continue;
            current_[i] = snapshots[i];
            renderModule(i, dark);
            ++rendered;
            // Frames do not move without a relayout, so only the label is new; the index guard
            // skips zones that have no accessibility element.
            if (i < accessibilityParts_.size())
                host_.updateAccessibilityChild(item_, i, zoneLabel(current_[i]),
                                               zoneRect(current_[i].kind).value_or(Rect{}));
        }
        // Only a restyle re-renders every module, so only then does the highlight colour need
        // refreshing.
        renderedAll = restyle;
    } else {
        // The new painters read `current_`, so it is assigned right after the layout is rebuilt.
        relayout(snapshots);
        current_.assign(snapshots.begin(), snapshots.end());
        // Zero modules: the layout is empty and nothing is rendered, but the highlight style and
        // accessibility still follow.
        if (snapshots.empty()) {
            applyHighlightStyle(dark);
            renderedDark_ = dark;
            updateAccessibility();
            return 0;
        }
        for (std::size_t i = 0; i < current_.size(); ++i) {
            renderModule(i, dark);
            ++rendered;
        }
        renderedAll = true;
    }
    if (renderedAll) applyHighlightStyle(dark);
    renderedDark_ = dark;
    // Accessibility children are rebuilt or moved only after a relayout; the in-place path has
    // already updated their labels.
    if (needsLayout) updateAccessibility();
    return rendered;
}

void CombinedItemPresenter::renderModule(std::size_t index, bool dark) {
    const MenuBarSnapshot& snapshot = current_[index];
    // Drawn as the separate items are, never as a template; no contents when it cannot be made.
    const bool made = renderer_.renderInto(snapshot, dark, false, images_[index]);
    // A failed render passes no contents rather than the emptied bitmap.
    host_.setLayerContents(item_, index, made ? &images_[index] : nullptr);
    // Counts each render attempt per kind, whether or not the picture was made.
    ++drawCounts_[snapshot.kind];
}

void CombinedItemPresenter::relayout(const std::vector<MenuBarSnapshot>& snapshots) {
    std::vector<std::pair<ModuleKind, double>> widths;
    widths.reserve(snapshots.size());
    for (const auto& snapshot : snapshots)
        widths.emplace_back(snapshot.kind, renderer_.size(snapshot.parts, snapshot.showsUpdateDot).width);
    layout_ = CombinedLayout(widths);
    ++layoutCount_;
    laidHeight_ = std::max(buttonHeightOrZero(), StatusBarHost::barHeight);

    // The layer count goes to the host only when it changes.
    if (moduleLayers_ != snapshots.size()) {
        host_.setLayerCount(item_, snapshots.size());
        moduleLayers_ = snapshots.size();
    }
    images_.resize(snapshots.size());
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        const auto& zone = layout_.zones[i];
        // Each layer spans only the image, not the whole zone, and is as tall as the button, at
        // least the bar height.
        host_.setLayerGeometry(item_, i, Rect{zone.imageX, 0, zone.imageWidth, laidHeight_},
                               snapshots[i].scale);
        // The painter redraws from `current_` at whatever scale the host asks for and reads the
        // appearance from the host at paint time. An index past `current_`, left from a layout
        // with more modules, answers false.
        host_.setLayerPainter(item_, i, [this, i](double scale, Bitmap& image) {
            if (i >= current_.size()) return false;
            MenuBarSnapshot snapshot = current_[i];
            snapshot.scale = scale;
            return renderer_.renderInto(snapshot, host_.isDark(item_), false, image);
        });
    }

    const double target = std::ceil(layout_.width);
    const double length = host_.length(item_);
    // The length is reset when it is unknown or non-positive, too short, or at least 4 pt too
    // long; less than 4 pt of slack is kept. Example: width 71.2 gives target 72; a length of 74
    // stays, and 76 becomes 72.
    if (length <= 0 || length < target || length - target >= 4) {
        host_.setLength(item_, target);
        ++lengthCount_;
    }
    // The active zone may have moved with the new layout.
    updateHighlightFrame();
}

std::string CombinedItemPresenter::zoneLabel(const MenuBarSnapshot& snapshot) const {
    // Only sensor zones get the module title in front of their label.
    if (snapshot.kind == ModuleKind::sensors)
        return title(snapshot.kind) + ": " + snapshot.accessibilityLabel();
    return snapshot.accessibilityLabel();
}

void CombinedItemPresenter::updateAccessibility() {
    if (!hasButton_) return;
    // In a box too small for the whole picture, the first module's figure stands for the item,
    // marked with that module's label.
    std::string figure;
    std::string_view mark;
    // Uses the first snapshot with a non-empty figure, together with that snapshot's mark; if
    // every figure is empty, the figure stays empty.
    for (const auto& snapshot : current_)
        if (figure.empty()) {
            figure = snapshot.figure();
            mark = snapshot.squareMark();
        }
    host_.setFigure(item_, figure, mark);
    // Children are rebuilt only when the sequence of kinds changes; otherwise their labels and
    // frames are updated in place.
    bool sameKinds = accessibilityParts_.size() == current_.size();
    for (std::size_t i = 0; sameKinds && i < current_.size(); ++i)
        sameKinds = accessibilityParts_[i].kind == current_[i].kind;

    if (!sameKinds) {
        accessibilityParts_.clear();
        std::vector<StatusAccessibilityChild> children;
        children.reserve(current_.size());
        for (const auto& snapshot : current_) {
            // The press holds the presenter only weakly through `self_`, so a press that comes
            // after the presenter is gone does nothing.
            auto press = [weak = std::weak_ptr<CombinedItemPresenter*>(self_), kind = snapshot.kind] {
                const auto self = weak.lock();
                if (!self) return;
                // A copy: the closure may replace itself.
                auto action = (*self)->onAccessibilityPress;
                if (action) action(kind);
            };
            accessibilityParts_.emplace_back(snapshot.kind, press);
            children.push_back(
                {zoneLabel(snapshot), zoneRect(snapshot.kind).value_or(Rect{}), std::move(press)});
        }
        host_.setAccessibilityChildren(item_, std::move(children));
        // After a rebuild the item's own label carries the module count, with its plural form
        // chosen by `trCount`.
        host_.setAccessibilityLabel(
            item_, trCount("Varnel, %lld modules", static_cast<std::int64_t>(current_.size()),
                           "Varnel, %lld module", "Varnel, %lld modules",
                           "Accessibility label of the combined status item; %lld is the number of modules"));
        return;
    }
    for (std::size_t i = 0; i < current_.size(); ++i)
        host_.updateAccessibilityChild(item_, i, zoneLabel(current_[i]),
                                       zoneRect(current_[i].kind).value_or(Rect{}));
}

int CombinedItemPresenter::drawCount(ModuleKind kind) const {
    const auto it = drawCounts_.find(kind);
    return it == drawCounts_.end() ? 0 : it->second;
}

void CombinedItemPresenter::appearanceChanged() {
    // Made on the first appearance change and then kept; it runs `redrawForAppearance` on the main
    // executor.
    if (!appearance_)
        appearance_ = std::make_unique<AppearanceCoalescer>(main_, [this] { redrawForAppearance(); });
    appearance_->schedule();
}

void CombinedItemPresenter::redrawForAppearance() {
    // Nothing has been drawn yet, so there is nothing to restyle.
    if (current_.empty()) return;
    const bool dark = isDark();
    // Redraws only when the appearance differs from the last one rendered.
    if (renderedDark_ && *renderedDark_ == dark) return;
    // A copy, because `draw` assigns into `current_` and must not be handed `current_` itself.
    const std::vector<MenuBarSnapshot> snapshots = current_;
    // Brackets the draw in a host batch, as `draw` requires of its callers.
    host_.beginBatch();
    draw(snapshots, dark);
    host_.commit();
}

}  // namespace varnel
