#include "UI/MenuBar/StatusBarModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace varnel {

namespace {

// A number in the C locale, shortest form ("40", "97.5", "-1").
std::string number(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string rect(Rect r) {
    return number(r.x) + "," + number(r.y) + "," + number(r.width) + "," + number(r.height);
}

// Source-over of a premultiplied pixel onto another.
std::uint32_t over(std::uint32_t source, std::uint32_t target) {
    const std::uint32_t alpha = source >> 24;
    if (alpha == 255) return source;
    if (alpha == 0) return target;
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t s = (source >> shift) & 0xFF;
        const std::uint32_t t = (target >> shift) & 0xFF;
        const std::uint32_t c = s + (t * (255 - alpha) + 127) / 255;
        result |= std::min<std::uint32_t>(c, 255) << shift;
    }
    return result;
}

std::uint32_t premultiplied(Color color) {
    const double a = std::clamp(color.alpha, 0.0, 1.0);
    auto channel = [a](double c) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(c, 0.0, 1.0) * a * 255.0));
    };
    return (static_cast<std::uint32_t>(std::lround(a * 255.0)) << 24) | (channel(color.red) << 16) |
           (channel(color.green) << 8) | channel(color.blue);
}

}  // namespace

StatusBarModel::StatusBarModel()
    : StatusBarModel(StatusBarScreen{{0, 0, 1512, 982}, std::nullopt, std::nullopt}) {}

StatusBarModel::StatusBarModel(StatusBarScreen screen, StatusBarPlacement placement)
    : screen_(screen), placement_(placement) {}

StatusBarModel::Item* StatusBarModel::find(StatusItemID item) {
    const auto it = items_.find(item);
    return it == items_.end() || it->second.isOther ? nullptr : &it->second;
}

const StatusBarModel::Item* StatusBarModel::item(StatusItemID item) const {
    const auto it = items_.find(item);
    return it == items_.end() ? nullptr : &it->second;
}

void StatusBarModel::record(std::string line) { calls_.push_back(std::move(line)); }

void StatusBarModel::changed() {
    if (depth_ == 0) ++unbatched_;
}

StatusItemID StatusBarModel::add(Item item, std::optional<std::size_t> position) {
    const StatusItemID id = nextID_++;
    items_.emplace(id, std::move(item));
    const std::size_t at = std::min(position.value_or(order_.size()), order_.size());
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at), id);
    return id;
}

StatusItemID StatusBarModel::createItem(double length) {
    const auto before = frames();
    Item item;
    item.length = length;
    const StatusItemID id = add(std::move(item), std::nullopt);
    relayout(before);
    if (recording_) record("createItem " + std::to_string(id) + " " + number(length));
    return id;
}

StatusItemID StatusBarModel::createItemWithoutButton(double length) {
    Item item;
    item.length = length;
    item.buttonHeight.reset();
    const StatusItemID id = add(std::move(item), std::nullopt);
    if (recording_) record("createItemWithoutButton " + std::to_string(id) + " " + number(length));
    return id;
}

StatusItemID StatusBarModel::addOtherItem(double width, std::size_t position) {
    Item item;
    item.isOther = true;
    item.length = width;
    item.buttonHeight.reset();
    return add(std::move(item), position);
}

void StatusBarModel::removeItem(StatusItemID item) {
    if (!find(item)) return;
    const auto before = frames();
    items_.erase(item);
    std::erase(order_, item);
    relayout(before);
    if (recording_) record("removeItem " + std::to_string(item));
}

double StatusBarModel::length(StatusItemID item) const {
    const auto* found = this->item(item);
    return found ? found->length : variableLength;
}

void StatusBarModel::setLength(StatusItemID item, double length) {
    auto* found = find(item);
    if (!found) return;
    if (recording_) record("setLength " + std::to_string(item) + " " + number(length));
    const auto before = frames();
    found->length = length;
    ++found->lengthSets;
    changed();
    relayout(before);
}

std::optional<double> StatusBarModel::buttonHeight(StatusItemID item) const {
    const auto* found = this->item(item);
    return found ? found->buttonHeight : std::nullopt;
}

void StatusBarModel::setButtonHeight(StatusItemID item, std::optional<double> height) {
    if (auto* found = find(item)) found->buttonHeight = height;
}

void StatusBarModel::setLayerCount(StatusItemID item, std::size_t count) {
    auto* found = find(item);
    if (!found) return;
    if (recording_) record("setLayerCount " + std::to_string(item) + " " + std::to_string(count));
    found->layers.resize(count);
    changed();
}

std::size_t StatusBarModel::layerCount(StatusItemID item) const {
    const auto* found = this->item(item);
    return found ? found->layers.size() : 0;
}

void StatusBarModel::setLayerGeometry(StatusItemID item, std::size_t layer, Rect frame, double scale) {
    auto* found = find(item);
    if (!found || layer >= found->layers.size()) return;
    if (recording_)
        record("setLayerGeometry " + std::to_string(item) + " " + std::to_string(layer) + " " + rect(frame) +
               " " + number(scale));
    found->layers[layer].frame = frame;
    found->layers[layer].scale = scale;
    ++found->geometrySets;
    changed();
}

void StatusBarModel::setLayerPainter(StatusItemID item, std::size_t layer, LayerPainter painter) {
    auto* found = find(item);
    if (!found || layer >= found->layers.size()) return;
    // Nothing shown changes: the painter is asked only when a picture at another scale is wanted.
    found->layers[layer].painter = std::move(painter);
}

void StatusBarModel::setLayerContents(StatusItemID item, std::size_t layer, const Bitmap* image) {
    auto* found = find(item);
    if (!found || layer >= found->layers.size()) return;
    if (recording_)
        record("setLayerContents " + std::to_string(item) + " " + std::to_string(layer) + " " +
               (image ? std::to_string(image->width()) + "x" + std::to_string(image->height())
                      : std::string("none")));
    auto& contents = found->layers[layer].contents;
    if (!image)
        contents.reset();
    else if (contents)
        *contents = *image;  // keeps the buffer when the size is the same
    else
        contents = *image;
    ++found->contentSets;
    changed();
}

void StatusBarModel::setHighlight(StatusItemID item, const StatusItemHighlight& highlight) {
    auto* found = find(item);
    if (!found) return;
    if (recording_)
        record("setHighlight " + std::to_string(item) + " " + rect(highlight.frame) + " " +
               (highlight.shown ? "shown" : "hidden"));
    found->highlight = highlight;
    changed();
}

void StatusBarModel::setAccessibilityLabel(StatusItemID item, const std::string& label) {
    auto* found = find(item);
    if (!found) return;
    if (recording_) record("setAccessibilityLabel " + std::to_string(item) + " " + label);
    found->accessibilityLabel = label;
    ++found->labelSets;
    changed();
}

void StatusBarModel::setAccessibilityChildren(StatusItemID item,
                                              std::vector<StatusAccessibilityChild> children) {
    auto* found = find(item);
    if (!found) return;
    if (recording_)
        record("setAccessibilityChildren " + std::to_string(item) + " " + std::to_string(children.size()));
    found->accessibilityChildren = std::move(children);
    changed();
}

void StatusBarModel::updateAccessibilityChild(StatusItemID item, std::size_t index, const std::string& label,
                                              Rect frame) {
    auto* found = find(item);
    if (!found || index >= found->accessibilityChildren.size()) return;
    if (recording_)
        record("updateAccessibilityChild " + std::to_string(item) + " " + std::to_string(index) + " " +
               label + " " + rect(frame));
    found->accessibilityChildren[index].label = label;
    found->accessibilityChildren[index].frame = frame;
    changed();
}

bool StatusBarModel::isDark(StatusItemID item) const {
    const auto* found = this->item(item);
    return found && !found->isOther && found->buttonHeight && dark_;
}

void StatusBarModel::setAppearanceHandler(StatusItemID item, std::function<void()> handler) {
    if (auto* found = find(item)) found->appearanceHandler = std::move(handler);
}

void StatusBarModel::setClickHandler(StatusItemID item, std::function<void(const StatusClick&)> handler) {
    if (auto* found = find(item)) found->clickHandler = std::move(handler);
}

void StatusBarModel::beginBatch() {
    if (recording_) record("beginBatch");
    ++depth_;
}

void StatusBarModel::commit() {
    if (recording_) record("commit");
    if (depth_ == 0) return;
    if (--depth_ == 0) ++commits_;
}

double StatusBarModel::placedWidth(StatusItemID item) const {
    const auto* found = this->item(item);
    if (!found) return 0;
    if (found->length >= 0) return found->length;
    double width = 0;
    for (const auto& layer : found->layers)
        width = std::max(width, layer.frame.maxX());
    return width;
}

std::optional<Rect> StatusBarModel::screenFrame(StatusItemID item) const {
    const auto at = std::find(order_.begin(), order_.end(), item);
    if (at == order_.end()) return std::nullopt;
    return screenFrames()[static_cast<std::size_t>(at - order_.begin())];
}

std::vector<std::optional<Rect>> StatusBarModel::screenFrames() const {
    std::vector<double> widths;
    widths.reserve(order_.size());
    for (const auto id : order_)
        widths.push_back(placedWidth(id));
    return placement_.place(screen_, widths);
}

std::vector<StatusBarScreen> StatusBarModel::screens() const {
    std::vector<StatusBarScreen> all{screen_};
    all.insert(all.end(), otherScreens_.begin(), otherScreens_.end());
    return all;
}

std::string StatusBarModel::positionKey(std::string_view name) {
    return "NSStatusItem Preferred Position " + std::string(name);
}

void StatusBarModel::setPositions(Defaults* positions) {
    const auto before = frames();
    positions_ = positions;
    relayout(before);
}

void StatusBarModel::setAutosaveName(StatusItemID item, const std::optional<std::string>& name) {
    auto* found = find(item);
    if (!found) return;
    const auto before = frames();
    found->autosaveName = name;
    if (recording_) record("setAutosaveName " + std::to_string(item) + " " + name.value_or("-"));
    relayout(before);
}

std::optional<std::string> StatusBarModel::autosaveName(StatusItemID item) const {
    const auto* found = this->item(item);
    return found && !found->isOther ? found->autosaveName : std::nullopt;
}

const void* StatusBarModel::window(StatusItemID item) const {
    const auto* found = this->item(item);
    return found && !found->isOther && found->buttonHeight ? found : nullptr;
}

std::optional<double> StatusBarModel::savedPosition(StatusItemID item) const {
    const auto* found = this->item(item);
    if (!positions_ || !found || found->isOther || !found->autosaveName) return std::nullopt;
    const auto key = positionKey(*found->autosaveName);
    if (!positions_->object(key)) return std::nullopt;
    return positions_->doubleValue(key);
}

std::map<StatusItemID, std::optional<Rect>> StatusBarModel::frames() const {
    std::map<StatusItemID, std::optional<Rect>> result;
    if (!center_) return result;
    for (const auto id : order_)
        result[id] = screenFrame(id);
    return result;
}

void StatusBarModel::relayout(const std::map<StatusItemID, std::optional<Rect>>& before) {
    if (positions_) {
        // The named items with a saved position take the places they hold now, smallest position
        // rightmost (the order runs right to left); the other items keep their places.
        std::vector<std::size_t> slots;
        std::vector<std::pair<double, StatusItemID>> placed;
        for (std::size_t i = 0; i < order_.size(); ++i)
            if (const auto position = savedPosition(order_[i])) {
                slots.push_back(i);
                placed.emplace_back(*position, order_[i]);
            }
        std::stable_sort(placed.begin(), placed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < slots.size(); ++i)
            order_[slots[i]] = placed[i].second;
    }
    if (!center_) return;
    for (const auto id : order_) {
        const auto* found = item(id);
        if (!found || found->isOther) continue;
        const auto was = before.find(id);
        if (was == before.end() || was->second != screenFrame(id))
            center_->post(windowDidMoveNotification, found);
    }
}

void StatusBarModel::dragItem(StatusItemID item, std::size_t position) {
    if (!find(item)) return;
    const auto before = frames();
    std::erase(order_, item);
    const std::size_t at = std::min(position, order_.size());
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at), item);
    if (!center_) return;
    for (const auto id : order_) {
        const auto* found = this->item(id);
        if (!found || found->isOther) continue;
        const auto was = before.find(id);
        if (was == before.end() || was->second != screenFrame(id))
            center_->post(windowDidMoveNotification, found);
    }
}

void StatusBarModel::endDrag(StatusItemID item) {
    const auto* found = find(item);
    if (!found) return;
    const auto before = frames();
    if (positions_ && found->autosaveName) {
        const auto at =
            static_cast<std::size_t>(std::find(order_.begin(), order_.end(), item) - order_.begin());
        std::optional<double> right;  // the smaller neighbour
        for (std::size_t i = at; i-- > 0 && !right;)
            right = savedPosition(order_[i]);
        std::optional<double> left;
        for (std::size_t i = at + 1; i < order_.size() && !left; ++i)
            left = savedPosition(order_[i]);
        std::optional<double> position;
        if (left && right)
            position = (*left + *right) / 2;
        else if (left)
            position = *left - 64;
        else if (right)
            position = *right + 64;
        if (position) (void)positions_->setDouble(positionKey(*found->autosaveName), *position);
    }
    relayout(before);
}

void StatusBarModel::setDark(bool dark, int notifications) {
    dark_ = dark;
    // Handlers may remove items or install handlers: call copies, for the ids present now.
    for (int i = 0; i < notifications; ++i) {
        const auto ids = order_;
        for (const auto id : ids) {
            const auto* found = find(id);
            if (!found || !found->appearanceHandler) continue;
            auto handler = found->appearanceHandler;
            handler();
        }
    }
}

bool StatusBarModel::click(StatusItemID item, const StatusClick& click) {
    const auto* found = find(item);
    if (!found || !found->clickHandler) return false;
    auto handler = found->clickHandler;
    handler(click);
    return true;
}

bool StatusBarModel::pressAccessibilityChild(StatusItemID item, std::size_t index) {
    const auto* found = find(item);
    if (!found || index >= found->accessibilityChildren.size() || !found->accessibilityChildren[index].press)
        return false;
    auto press = found->accessibilityChildren[index].press;
    press();
    return true;
}

Bitmap StatusBarModel::compose(double scale) const {
    std::vector<double> widths;
    for (const auto id : order_)
        widths.push_back(placedWidth(id));
    const auto frames = placement_.place(screen_, widths);
    double left = screen_.frame.maxX();
    for (const auto& frame : frames)
        if (frame) left = std::min(left, frame->x);
    left = std::max(screen_.frame.x, left - 8);
    const Rect area{left, screen_.frame.y, screen_.frame.maxX() - left, placement_.height};
    auto made = Bitmap::make(Size{area.width, area.height}, scale);
    if (!made) return Bitmap();
    Bitmap strip = std::move(*made);
    const std::uint32_t background = barColor(dark_);
    std::fill(strip.pixels().begin(), strip.pixels().end(), background);

    auto blend = [&](int px, int py, std::uint32_t source) {
        if (px < 0 || py < 0 || px >= strip.width() || py >= strip.height()) return;
        auto& target = strip.pixels()[static_cast<std::size_t>(py) * static_cast<std::size_t>(strip.width()) +
                                      static_cast<std::size_t>(px)];
        target = over(source, target);
    };
    for (std::size_t i = 0; i < order_.size(); ++i) {
        if (!frames[i]) continue;
        const Item& item = items_.at(order_[i]);
        // The button is centred vertically in the bar.
        const double buttonHeight = item.buttonHeight.value_or(barHeight);
        const double originX = frames[i]->x - area.x;
        const double originY = (placement_.height - buttonHeight) / 2;
        if (item.isOther) {
            // Another application's item: a neutral rounded mark standing for its icon.
            const double side = 14;
            const Rect mark{originX + (frames[i]->width - side) / 2, (placement_.height - side) / 2, side,
                            side};
            const std::uint32_t ink = premultiplied(dark_ ? Color::white(0.55) : Color::black(0.45));
            for (int py = static_cast<int>(mark.y * scale); py < static_cast<int>(mark.maxY() * scale); ++py)
                for (int px = static_cast<int>(mark.x * scale); px < static_cast<int>(mark.maxX() * scale);
                     ++px)
                    blend(px, py, ink);
            continue;
        }
        if (item.highlight.shown) {
            const Rect h = item.highlight.frame;
            const double r = item.highlight.cornerRadius;
            const std::uint32_t ink = premultiplied(item.highlight.color);
            for (int py = 0; py < strip.height(); ++py)
                for (int px = 0; px < strip.width(); ++px) {
                    // Pixel centre in the button's coordinates.
                    const double x = (px + 0.5) / scale - originX;
                    const double y = (py + 0.5) / scale - originY;
                    if (x < h.x || x >= h.maxX() || y < h.y || y >= h.maxY()) continue;
                    const double dx = std::max({h.x + r - x, x - (h.maxX() - r), 0.0});
                    const double dy = std::max({h.y + r - y, y - (h.maxY() - r), 0.0});
                    if (dx * dx + dy * dy <= r * r) blend(px, py, ink);
                }
        }
        for (const auto& layer : item.layers) {
            if (!layer.contents || layer.contents->isEmpty()) continue;
            const Bitmap& image = *layer.contents;
            // Centred in the layer's frame at the image's own point size, then drawn at the strip's
            // scale by nearest pixel.
            const Size size = image.pointSize();
            const double x0 = originX + layer.frame.x + (layer.frame.width - size.width) / 2;
            const double y0 = originY + layer.frame.y + (layer.frame.height - size.height) / 2;
            const int pw = static_cast<int>(std::lround(size.width * scale));
            const int ph = static_cast<int>(std::lround(size.height * scale));
            const int ox = static_cast<int>(std::lround(x0 * scale));
            const int oy = static_cast<int>(std::lround(y0 * scale));
            // Row by row over the strip's pixels the image reaches, each reading the image's nearest
            // pixel; pixels beyond the image are clear and leave the strip as it is.
            const int firstColumn = std::max(0, -ox);
            const int lastColumn = std::min(pw, strip.width() - ox);
            const int firstRow = std::max(0, -oy);
            const int lastRow = std::min(ph, strip.height() - oy);
            if (firstColumn >= lastColumn) continue;
            thread_local std::vector<int> columns;
            columns.clear();
            for (int px = firstColumn; px < lastColumn; ++px) {
                const int sx = static_cast<int>(px * image.scale() / scale);
                if (sx >= image.width()) break;
                columns.push_back(sx);
            }
            const std::uint32_t* source = image.pixels().data();
            std::uint32_t* target = strip.pixels().data();
            for (int py = firstRow; py < lastRow; ++py) {
                const int sy = static_cast<int>(py * image.scale() / scale);
                if (sy >= image.height()) break;
                const std::uint32_t* from = source + static_cast<std::ptrdiff_t>(sy) * image.width();
                std::uint32_t* to =
                    target + static_cast<std::ptrdiff_t>(oy + py) * strip.width() + ox + firstColumn;
                for (std::size_t c = 0; c < columns.size(); ++c)
                    to[c] = over(from[columns[c]], to[c]);
            }
        }
    }
    return strip;
}

}  // namespace varnel
