#include "UI/MenuBar/StatusItemPresenter.h"

#include <algorithm>
#include <cmath>

namespace varnel {

StatusItemPresenter::StatusItemPresenter(StatusBarHost& host, StatusItemID item, MenuBarRenderer& renderer,
                                         Executor& main)
    : host_(host), item_(item), renderer_(renderer), main_(main) {
    hasButton_ = host_.buttonHeight(item_).has_value();
    if (!hasButton_) return;
    host_.setLayerCount(item_, 1);
    // The handler runs on the main thread and only asks the coalescer; the destructor removes it,
    // so it never outlives the presenter.
    host_.setAppearanceHandler(item_, [this] { appearanceChanged(); });
    host_.setLayerPainter(item_, 0, [this](double scale, Bitmap& image) {
        if (!current_) return false;
        MenuBarSnapshot snapshot = *current_;
        snapshot.scale = scale;
        return renderer_.renderInto(snapshot, renderedDark_.value_or(false), false, image);
    });
}

StatusItemPresenter::~StatusItemPresenter() {
    if (!hasButton_) return;
    host_.setAppearanceHandler(item_, {});
    host_.setLayerPainter(item_, 0, {});
}

void StatusItemPresenter::appearanceChanged() {
    if (!appearance_)
        appearance_ = std::make_unique<AppearanceCoalescer>(main_, [this] { redrawForAppearance(); });
    appearance_->schedule();
}

void StatusItemPresenter::redrawForAppearance() {
    if (!current_) return;
    const bool dark = isDark();
    if (renderedDark_ && *renderedDark_ == dark) return;
    const MenuBarSnapshot snapshot = *current_;
    draw(snapshot, dark);
}

bool StatusItemPresenter::isDark() const { return hasButton_ && host_.isDark(item_); }

std::optional<std::string> StatusItemPresenter::currentLabel() const {
    if (!current_) return std::nullopt;
    return current_->accessibilityLabel();
}

void StatusItemPresenter::draw(const MenuBarSnapshot& snapshot, bool dark) {
    // The picture, template off; none when it is 0 pt wide (renderInto counts the drawing either way).
    const bool drawn = renderer_.renderInto(snapshot, dark, false, image_);
    const double width = renderer_.size(snapshot.parts, snapshot.showsUpdateDot).width;

    current_ = snapshot;
    renderedDark_ = dark;
    host_.beginBatch();
    const auto buttonHeight = host_.buttonHeight(item_);
    if (hasButton_ && buttonHeight) {
        const double layerHeight = std::max(StatusBarHost::barHeight, *buttonHeight);
        const Rect frame{0, 0, width, layerHeight};
        const double scale = snapshot.scale;
        if (layerFrame_ != frame || layerScale_ != scale) {
            host_.setLayerGeometry(item_, 0, frame, scale);
            layerFrame_ = frame;
            layerScale_ = scale;
            ++geometryCount_;
        }
        host_.setLayerContents(item_, 0, drawn ? &image_ : nullptr);
    }

    // Grow at once; shrink only when at least 4 pt narrower, so small width changes do not shift
    // the neighbouring items back and forth.
    const double length = host_.length(item_);
    const double needed = std::ceil(width);
    if (length <= 0 || length < needed || length - needed >= shrinkThreshold) {
        host_.setLength(item_, needed);
        ++lengthCount_;
    }

    if (hasButton_) host_.setFigure(item_, snapshot.figure(), snapshot.squareMark());
    std::string label = snapshot.accessibilityLabel();
    if (shownLabel_ != label) {
        if (hasButton_) host_.setAccessibilityLabel(item_, label);
        shownLabel_ = std::move(label);
    }
    // The picture, the length and the label appear together.
    host_.commit();

    lastDraw_ = main_.now();
    ++drawCount_;
}

}  // namespace varnel
