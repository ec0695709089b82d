/*
 * Keeps status items in memory as a StatusBarHost: each item lives in a map keyed by id, and a
 * separate id order, running right to left, decides where the placement puts it on the one screen
 * it lays out against. While recording is on, setters that succeed log one text line per call;
 * they also bump the item's version and counters and count the changes made outside any batch.
 * Calls that move items take the frames before and after, and when a notification centre is set
 * they post a window-move notification for each own item whose frame changed. Named items with a
 * saved position stay sorted among themselves, and endDrag stores a new position between the
 * dragged item's neighbours. composeChanged paints the bar into a strip bitmap: it redraws the
 * whole strip when size, scale, appearance, order or frames change, and otherwise only the items
 * whose version moved.
 */
#include "UI/MenuBar/StatusBarModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace varnel {

namespace {

// A number in the C locale, shortest form ("40", "97.5", "-1").
std::string number(double value) {
    // to_chars without a precision writes the shortest text that reads back as the same double,
    // whatever the locale; 32 characters hold any double in that form.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Writes a rectangle as "x,y,width,height" for the recorded call lines, e.g. 0,0,40,22.
std::string rect(Rect r) {
    return number(r.x) + "," + number(r.y) + "," + number(r.width) + "," + number(r.height);
}

// Source-over of a premultiplied pixel onto another.
std::uint32_t over(std::uint32_t source, std::uint32_t target) {
    const std::uint32_t alpha = source >> 24;
    // The top byte is alpha; opaque and fully clear sources are answered at once, without the
    // per-channel loop.
    if (alpha == 255) return source;
    if (alpha == 0) return target;
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t s = (source >> shift) & 0xFF;
        const std::uint32_t t = (target >> shift) & 0xFF;
        // Each of the four bytes, alpha included, becomes s + t·(255−alpha)/255 rounded; e.g.
        // alpha 128, s 100, t 200 gives 100 + 25527/255 = 200. The min caps a channel at 255 when
        // a source channel exceeds its alpha.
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
    // Alpha goes in the top byte, then red, green and blue, each multiplied by alpha; e.g. red 1
    // at alpha 0.5 gives 128 in both the alpha and the red byte.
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
    // Answers nullptr for unknown ids and for other applications' items, so every call that
    // changes an item through find leaves those items untouched.
    return it == items_.end() || it->second.isOther ? nullptr : &it->second;
}

const StatusBarModel::Item* StatusBarModel::item(StatusItemID item) const {
    const auto it = items_.find(item);
    // Unlike find, this also answers other applications' items; the getters and the layout use it.
    return it == items_.end() ? nullptr : &it->second;
}

void StatusBarModel::record(std::string line) { calls_.push_back(std::move(line)); }

void StatusBarModel::changed() {
    // Only changes made outside any batch (depth 0) are counted here.
    if (depth_ == 0) ++unbatched_;
}

StatusItemID StatusBarModel::add(Item item, std::optional<std::size_t> position) {
    // Ids come from nextID_ in increasing order and are never handed out twice.
    const StatusItemID id = nextID_++;
    items_.emplace(id, std::move(item));
    // The position indexes order_, which runs right to left; none, or anything past the end,
    // appends, making the item the leftmost.
    const std::size_t at = std::min(position.value_or(order_.size()), order_.size());
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at), id);
    return id;
}

StatusItemID StatusBarModel::createItem(double length) {
    // Frames are taken before the change so that relayout can post a move notification for the new
    // item and for any item it pushed aside.
    const auto before = frames();
    Item item;
    item.length = length;
    const StatusItemID id = add(std::move(item), std::nullopt);
    relayout(before);
    if (recording_) record("createItem " + std::to_string(id) + " " + number(length));
    return id;
}

// Unlike createItem, no relayout follows, so no move notification is posted and saved positions
// wait for the next layout.
StatusItemID StatusBarModel::createItemWithoutButton(double length) {
    Item item;
    item.length = length;
    // Without a button height the item has no button: isDark answers false, window answers
    // nullptr, and drawing centres it as if it were barHeight tall.
    item.buttonHeight.reset();
    const StatusItemID id = add(std::move(item), std::nullopt);
    if (recording_) record("createItemWithoutButton " + std::to_string(id) + " " + number(length));
    return id;
}

// Another application's item takes `width` points at `position` in the order but records no call,
// and find hides it from every setter and drag, so only layout and drawing see it.
StatusItemID StatusBarModel::addOtherItem(double width, std::size_t position) {
    Item item;
    item.isOther = true;
    item.length = width;
    item.buttonHeight.reset();
    return add(std::move(item), position);
}

void StatusBarModel::removeItem(StatusItemID item) {
    // Other applications' items cannot be removed here, because find hides them.
    if (!find(item)) return;
    const auto before = frames();
    items_.erase(item);
    std::erase(order_, item);
    relayout(before);
    if (recording_) record("removeItem " + std::to_string(item));
}

double StatusBarModel::length(StatusItemID item) const {
    const auto* found = this->item(item);
    // An other application's item answers its width; an unknown id answers variableLength.
    return found ? found->length : variableLength;
}

void StatusBarModel::setLength(StatusItemID item, double length) {
    auto* found = find(item);
    if (!found) return;
    // Recorded even when the length stays the same, and lengthSets counts every call. The version
    // is not bumped: a new width reaches the strip through the frames, which composeChanged
    // compares as a whole.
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
    if (auto* found = find(item)) {
        // Not recorded and not counted as a change; the version bump makes composeChanged redraw
        // the item with its new vertical centring.
        found->buttonHeight = height;
        ++found->version;
    }
}

void StatusBarModel::setLayerCount(StatusItemID item, std::size_t count) {
    auto* found = find(item);
    if (!found) return;
    if (recording_) record("setLayerCount " + std::to_string(item) + " " + std::to_string(count));
    // resize adds default layers at the end and drops surplus ones from the end; the layers that
    // stay keep their geometry and contents.
    found->layers.resize(count);
    ++found->version;
    changed();
}

std::size_t StatusBarModel::layerCount(StatusItemID item) const {
    const auto* found = this->item(item);
    return found ? found->layers.size() : 0;
}

void StatusBarModel::setLayerGeometry(StatusItemID item, std::size_t layer, Rect frame, double scale) {
    auto* found = find(item);
    // A layer index past the count is ignored, as is an unknown item.
    if (!found || layer >= found->layers.size()) return;
    if (recording_)
        record("setLayerGeometry " + std::to_string(item) + " " + std::to_string(layer) + " " + rect(frame) +
               " " + number(scale));
    found->layers[layer].frame = frame;
    found->layers[layer].scale = scale;
    ++found->geometrySets;
    ++found->version;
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
    // contentSets counts every call, including those that clear the contents.
    ++found->contentSets;
    ++found->version;
    changed();
}

void StatusBarModel::setHighlight(StatusItemID item, const StatusItemHighlight& highlight) {
    auto* found = find(item);
    if (!found) return;
    if (recording_)
        record("setHighlight " + std::to_string(item) + " " + rect(highlight.frame) + " " +
               (highlight.shown ? "shown" : "hidden"));
    found->highlight = highlight;
    ++found->version;
    changed();
}

void StatusBarModel::setFigure(StatusItemID item, const std::string& figure, std::string_view mark) {
    auto* found = find(item);
    // An unchanged figure and mark do nothing. Neither is recorded, and the version is not bumped,
    // since the strip does not draw them.
    if (!found || (found->figure == figure && found->mark == mark)) return;
    found->figure = figure;
    found->mark = mark;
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
    // The new children replace the old ones as a whole. Accessibility never bumps the version, as
    // the strip draws none of it.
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
    // The child's press action stays as it was.
    found->accessibilityChildren[index].frame = frame;
    changed();
}

bool StatusBarModel::isDark(StatusItemID item) const {
    const auto* found = this->item(item);
    // One appearance holds for the whole model: any own item with a button answers dark_, which
    // setDark sets.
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
    // A commit without an open batch is recorded yet changes nothing.
    if (depth_ == 0) return;
    // commits_ counts only the closing of the outermost batch: begin, begin, commit, commit adds
    // one.
    if (--depth_ == 0) ++commits_;
}

double StatusBarModel::placedWidth(StatusItemID item) const {
    const auto* found = this->item(item);
    if (!found) return 0;
    // A fixed length is the width itself. A variable (negative) length takes the rightmost edge of
    // the layers' frames: frames ending at 20 and 38 give 38, and no layers give 0.
    if (found->length >= 0) return found->length;
    double width = 0;
    for (const auto& layer : found->layers)
        width = std::max(width, layer.frame.maxX());
    return width;
}

std::optional<Rect> StatusBarModel::screenFrame(StatusItemID item) const {
    const auto at = std::find(order_.begin(), order_.end(), item);
    if (at == order_.end()) return std::nullopt;
    // Every frame is placed anew for one lookup, since an item's place depends on the widths of
    // all items in order_.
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
    // The model's own screen comes first, as the host contract asks, then otherScreens_, which
    // nothing else here reads.
    std::vector<StatusBarScreen> all{screen_};
    all.insert(all.end(), otherScreens_.begin(), otherScreens_.end());
    return all;
}

std::string StatusBarModel::positionKey(std::string_view name) {
    // The key the host documents for saved positions; e.g. name "cpu" gives "NSStatusItem
    // Preferred Position cpu".
    return "NSStatusItem Preferred Position " + std::string(name);
}

void StatusBarModel::setPositions(Defaults* positions) {
    const auto before = frames();
    positions_ = positions;
    // A new store reorders the named items at once, and the items that moved are announced.
    relayout(before);
}

void StatusBarModel::setAutosaveName(StatusItemID item, const std::optional<std::string>& name) {
    auto* found = find(item);
    if (!found) return;
    const auto before = frames();
    found->autosaveName = name;
    if (recording_) record("setAutosaveName " + std::to_string(item) + " " + name.value_or("-"));
    // The name takes effect in relayout: a name with a saved position joins the sorted items, and
    // clearing it leaves the item where it stands.
    relayout(before);
}

std::optional<std::string> StatusBarModel::autosaveName(StatusItemID item) const {
    const auto* found = this->item(item);
    return found && !found->isOther ? found->autosaveName : std::nullopt;
}

const void* StatusBarModel::window(StatusItemID item) const {
    const auto* found = this->item(item);
    // The item's own address serves as its window identity, and relayout and dragItem post that
    // same address as the notification's object.
    return found && !found->isOther && found->buttonHeight ? found : nullptr;
}

std::optional<double> StatusBarModel::savedPosition(StatusItemID item) const {
    const auto* found = this->item(item);
    if (!positions_ || !found || found->isOther || !found->autosaveName) return std::nullopt;
    const auto key = positionKey(*found->autosaveName);
    // The presence check makes a missing key answer none instead of whatever doubleValue gives for
    // it.
    if (!positions_->object(key)) return std::nullopt;
    return positions_->doubleValue(key);
}

std::map<StatusItemID, std::optional<Rect>> StatusBarModel::frames() const {
    std::map<StatusItemID, std::optional<Rect>> result;
    // Without a notification centre no one hears of moves, so no frames are taken and relayout
    // posts nothing.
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
        // An item missing from `before` is new, so it is announced too; equal frames, two nones
        // included, post nothing.
        if (was == before.end() || was->second != screenFrame(id))
            center_->post(windowDidMoveNotification, found);
    }
}

// Mirrors a drag in progress: the item moves to `position`, clamped to the end, and saved
// positions are not applied, so a named item can stand out of its sorted place until endDrag.
void StatusBarModel::dragItem(StatusItemID item, std::size_t position) {
    if (!find(item)) return;
    const auto before = frames();
    std::erase(order_, item);
    const std::size_t at = std::min(position, order_.size());
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(at), item);
    if (!center_) return;
    // The same announcement as in relayout, for every own item whose frame changed.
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
        // Lower indices stand to the right and hold smaller saved positions, so the nearest saved
        // neighbour on each side bounds the new position.
        std::optional<double> right;  // the smaller neighbour
        for (std::size_t i = at; i-- > 0 && !right;)
            right = savedPosition(order_[i]);
        std::optional<double> left;
        for (std::size_t i = at + 1; i < order_.size() && !left; ++i)
            left = savedPosition(order_[i]);
        std::optional<double> position;
        // With both neighbours the midpoint is used, e.g. 100 and 300 give 200; a left one alone
        // gives 300 − 64 = 236, a right one alone 100 + 64 = 164; with neither, nothing is stored.
        if (left && right)
            position = (*left + *right) / 2;
        else if (left)
            position = *left - 64;
        else if (right)
            position = *right + 64;
        if (position) (void)positions_->setDouble(positionKey(*found->autosaveName), *position);
    }
    // relayout then sorts the named items with the new position in place and announces what moved.
    relayout(before);
}

void StatusBarModel::setDark(bool dark, int notifications) {
    // `notifications` rounds of handler calls follow; 0 changes the appearance without calling
    // any. The strip notices dark_ itself, because composeChanged redraws everything when the
    // appearance changes.
    dark_ = dark;
    // Handlers may remove items or install handlers: call copies, for the ids present now.
    for (int i = 0; i < notifications; ++i) {
        const auto ids = order_;
        for (const auto id : ids) {
            // Looked up again each time, so an item removed by an earlier handler is skipped.
            const auto* found = find(id);
            if (!found || !found->appearanceHandler) continue;
            auto handler = found->appearanceHandler;
            handler();
        }
    }
}

// Answers whether a handler ran. The copy keeps the function alive if the handler removes its item
// or replaces itself while running.
bool StatusBarModel::click(StatusItemID item, const StatusClick& click) {
    const auto* found = find(item);
    if (!found || !found->clickHandler) return false;
    auto handler = found->clickHandler;
    handler(click);
    return true;
}

bool StatusBarModel::pressAccessibilityChild(StatusItemID item, std::size_t index) {
    const auto* found = find(item);
    // False for an unknown item, a child index past the end, or a child without a press action;
    // the action is called through a copy for the same reason as in click.
    if (!found || index >= found->accessibilityChildren.size() || !found->accessibilityChildren[index].press)
        return false;
    auto press = found->accessibilityChildren[index].press;
    press();
    return true;
}

Bitmap StatusBarModel::compose(double scale) const {
    StripPicture picture;
    // A fresh picture makes composeChanged draw the whole strip; if the bitmap cannot be made, the
    // answer is the bitmap of a reset picture.
    composeChanged(picture, scale);
    return std::move(picture.bitmap);
}

namespace {

// The strip's columns [first, last) filled with `color`, every row.
void fillColumns(Bitmap& strip, int first, int last, std::uint32_t color) {
    first = std::max(first, 0);
    last = std::min(last, strip.width());
    // The range is clamped to the strip, and an empty or reversed range does nothing.
    if (first >= last) return;
    std::uint32_t* pixels = strip.pixels().data();
    for (int row = 0; row < strip.height(); ++row) {
        std::uint32_t* line = pixels + static_cast<std::ptrdiff_t>(row) * strip.width();
        std::fill(line + first, line + last, color);
    }
}

// A premultiplied pixel between `a` and `b`, `weight` (0–256) of the way to `b`, every channel.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    // Weight 0 gives a and 256 gives b.
    const std::uint32_t keep = 256 - weight;
    // One multiply handles two channels: each sits in its own 16-bit lane, and 255 × 256 = 65280
    // still fits below the next lane. Red and blue are shifted down after the multiply; alpha and
    // green are shifted down before it, so their results land back in bits 8–15 and 24–31.
    const std::uint32_t redBlue = (((a & 0xFF00FFu) * keep + (b & 0xFF00FFu) * weight) >> 8) & 0xFF00FFu;
    const std::uint32_t alphaGreen =
        (((a >> 8) & 0xFF00FFu) * keep + ((b >> 8) & 0xFF00FFu) * weight) & 0xFF00FF00u;
    return redBlue | alphaGreen;
}

// Where a strip pixel reads an image's pixels along one side: the first of two neighbours and the
// weight (0–256) of the second. Drawn larger or at its own size, a picture takes its nearest pixel;
// drawn smaller, the two pixels around the strip pixel's centre are mixed, so that no thin stroke of
// it is dropped.
struct Tap {
    int first = 0;
    int second = 0;
    std::uint32_t weight = 0;
};

// The taps of strip pixels [from, to) of a picture of `length` pixels placed at `origin`; stops at the
// first strip pixel past the picture's end.
void taps(std::vector<Tap>& out, int from, int to, int origin, int length, double ratio) {
    out.clear();
    for (int p = from; p < to; ++p) {
        if (ratio <= 1) {
            // ratio is image pixels per strip pixel. At or below 1, a strip pixel takes the image
            // pixel it falls in by truncation; a 1x image on a 2x strip (ratio 0.5) maps strip
            // pixels 0–3 past the origin to 0, 0, 1, 1.
            const int s = static_cast<int>((p - origin) * ratio);
            if (s >= length) break;
            out.push_back({s, s, 0});
            continue;
        }
        // Above 1, the strip pixel's centre is mapped into the image; with ratio 2 the first
        // centre is 0.5, which gives pixels 0 and 1 at weight 128, an even mix.
        const double centre = (p - origin + 0.5) * ratio - 0.5;
        // A centre beyond the last pixel's centre ends the run, so the image is never read past
        // its end.
        if (centre > length - 0.5) break;
        const double floor = std::floor(centre);
        const int first = std::clamp(static_cast<int>(floor), 0, length - 1);
        const int second = std::min(first + 1, length - 1);
        const auto weight = static_cast<std::uint32_t>(std::lround((centre - floor) * 256));
        out.push_back({first, second, centre < 0 ? 0u : weight});
    }
}

}  // namespace

// Answers the changed pixels as a rectangle in strip pixels: the whole strip after a full redraw,
// or none when nothing was drawn or the bitmap could not be made.
std::optional<Rect> StatusBarModel::composeChanged(StripPicture& picture, double scale) const {
    std::vector<double> widths;
    widths.reserve(order_.size());
    for (const auto id : order_)
        widths.push_back(placedWidth(id));
    const auto frames = placement_.place(screen_, widths);
    double left = screen_.frame.maxX();
    for (const auto& frame : frames)
        if (frame) left = std::min(left, frame->x);
    // The strip runs from 8 points left of the leftmost shown item, never past the screen's left
    // edge, to the screen's right edge; with no item shown it is only those 8 points wide.
    left = std::max(screen_.frame.x, left - 8);
    const Rect area{left, screen_.frame.y, screen_.frame.maxX() - left, placement_.height};
    const std::uint32_t background = barColor(dark_);
    Bitmap& strip = picture.bitmap;

    // Another size, scale, appearance or order of items: the whole strip again.
    const bool whole = strip.isEmpty() || strip.scale() != scale || picture.area != area ||
                       picture.dark != dark_ || picture.order != order_ || picture.frames != frames;
    if (whole) {
        auto made = Bitmap::make(Size{area.width, area.height}, scale);
        if (!made) {
            // A failed allocation resets the picture, so the next call starts over.
            picture = StripPicture();
            return std::nullopt;
        }
        strip = std::move(*made);
        std::fill(strip.pixels().begin(), strip.pixels().end(), background);
        picture.area = area;
        picture.dark = dark_;
        picture.order = order_;
        picture.frames = frames;
        // Each slot's drawn version is set to -1, so an item is redrawn unless its version is -1.
        picture.versions.assign(order_.size(), -1);
    }

    int firstColumn = strip.width();
    int lastColumn = 0;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        const Item& item = items_.at(order_[i]);
        // Versions are compared slot by slot, which holds because the order either matches the
        // last call or the strip was just rebuilt.
        if (!frames[i] || picture.versions[i] == item.version) continue;
        picture.versions[i] = item.version;
        // The item's own columns: cleared to the bar, then its highlight and layers drawn in them.
        const double originX = frames[i]->x - area.x;
        // Example: frame x 1400, area x 1300 and width 40 at scale 2 give columns 200 to 280;
        // floor and ceil take in pixels that are only partly covered.
        const int first = std::max(0, static_cast<int>(std::floor(originX * scale)));
        const int last =
            std::min(strip.width(), static_cast<int>(std::ceil((originX + frames[i]->width) * scale)));
        if (first >= last) continue;
        // A partial update first clears the item's columns, because drawing blends over what is
        // there and would otherwise pile onto the previous picture.
        if (!whole) fillColumns(strip, first, last, background);
        // Drawing stays within these columns, so the pixels of other items are not touched.
        drawItem(strip, item, *frames[i], area, first, last);
        firstColumn = std::min(firstColumn, first);
        lastColumn = std::max(lastColumn, last);
    }
    if (whole) return Rect{0, 0, static_cast<double>(strip.width()), static_cast<double>(strip.height())};
    if (firstColumn >= lastColumn) return std::nullopt;
    return Rect{static_cast<double>(firstColumn), 0, static_cast<double>(lastColumn - firstColumn),
                static_cast<double>(strip.height())};
}

void StatusBarModel::drawItem(Bitmap& strip, const Item& item, Rect frame, Rect area, int firstColumn,
                              int lastColumn) const {
    const double scale = strip.scale();
    // The button is centred vertically in the bar.
    const double buttonHeight = item.buttonHeight.value_or(barHeight);
    const double originX = frame.x - area.x;
    const double originY = (placement_.height - buttonHeight) / 2;
    std::uint32_t* target = strip.pixels().data();
    const auto row = [&](int y) { return target + static_cast<std::ptrdiff_t>(y) * strip.width(); };
    if (item.isOther) {
        // Another application's item: a neutral rounded mark standing for its icon.
        const double side = 14;
        // A 14-point square centred in the frame and in the bar, drawn in grey at a fixed alpha
        // over the bar colour.
        const Rect mark{originX + (frame.width - side) / 2, (placement_.height - side) / 2, side, side};
        const std::uint32_t ink = premultiplied(dark_ ? Color::white(0.55) : Color::black(0.45));
        const int x0 = std::max(firstColumn, static_cast<int>(mark.x * scale));
        const int x1 = std::min(lastColumn, static_cast<int>(mark.maxX() * scale));
        const int y1 = std::min(strip.height(), static_cast<int>(mark.maxY() * scale));
        for (int py = std::max(0, static_cast<int>(mark.y * scale)); py < y1; ++py)
            for (std::uint32_t* p = row(py) + x0; p < row(py) + x1; ++p)
                *p = over(ink, *p);
        return;
    }
    if (item.highlight.shown) {
        const Rect h = item.highlight.frame;
        const double r = item.highlight.cornerRadius;
        const std::uint32_t ink = premultiplied(item.highlight.color);
        // Only the pixels whose centres can fall in the highlight's frame are tried.
        const int x0 = std::max(firstColumn, static_cast<int>(std::floor((originX + h.x) * scale)));
        const int x1 = std::min(lastColumn, static_cast<int>(std::ceil((originX + h.maxX()) * scale)));
        const int y0 = std::max(0, static_cast<int>(std::floor((originY + h.y) * scale)));
        const int y1 = std::min(strip.height(), static_cast<int>(std::ceil((originY + h.maxY()) * scale)));
        for (int py = y0; py < y1; ++py)
            for (int px = x0; px < x1; ++px) {
                // Pixel centre in the button's coordinates.
                const double x = (px + 0.5) / scale - originX;
                const double y = (py + 0.5) / scale - originY;
                if (x < h.x || x >= h.maxX() || y < h.y || y >= h.maxY()) continue;
                const double dx = std::max({h.x + r - x, x - (h.maxX() - r), 0.0});
                const double dy = std::max({h.y + r - y, y - (h.maxY() - r), 0.0});
                // dx and dy are how far the centre lies outside the inner rectangle inset by r,
                // and a corner pixel is drawn only within r of it. With r 5 and the frame at 0,
                // centre (1,1) gives dx = dy = 4 and 32 > 25, so it stays clear; (3,3) gives 8 and
                // is drawn.
                if (dx * dx + dy * dy <= r * r) row(py)[px] = over(ink, row(py)[px]);
            }
    }
    // Reused across layers and calls so the tap lists are not allocated every time; taps clears
    // them before filling.
    thread_local std::vector<Tap> columns;
    thread_local std::vector<Tap> rows;
    for (const auto& layer : item.layers) {
        if (!layer.contents || layer.contents->isEmpty()) continue;
        const Bitmap& image = *layer.contents;
        // Centred in the layer's frame at the image's own point size, then drawn at the strip's
        // scale, row by row over the strip's pixels the image reaches; pixels beyond the image are
        // clear and leave the strip as it is.
        const Size size = image.pointSize();
        // E.g. a 20-point-wide image in a 40-point frame starts 10 points in.
        const double x0 = originX + layer.frame.x + (layer.frame.width - size.width) / 2;
        const double y0 = originY + layer.frame.y + (layer.frame.height - size.height) / 2;
        const int pw = static_cast<int>(std::lround(size.width * scale));
        const int ph = static_cast<int>(std::lround(size.height * scale));
        const int ox = static_cast<int>(std::lround(x0 * scale));
        const int oy = static_cast<int>(std::lround(y0 * scale));
        // A 2x image on a 1x strip reads with ratio 2, and a 1x image on a 2x strip with ratio
        // 0.5.
        const double ratio = image.scale() / scale;
        const int from = std::max(ox, firstColumn);
        taps(columns, from, std::min(ox + pw, lastColumn), ox, image.width(), ratio);
        taps(rows, std::max(oy, 0), std::min(oy + ph, strip.height()), oy, image.height(), ratio);
        // No columns means the image lies wholly outside the item's columns or starts past its own
        // width.
        if (columns.empty()) continue;
        const std::uint32_t* source = image.pixels().data();
        const auto imageRow = [&](int y) { return source + static_cast<std::ptrdiff_t>(y) * image.width(); };
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const Tap& t = rows[r];
            const std::uint32_t* upper = imageRow(t.first);
            const std::uint32_t* lower = imageRow(t.second);
            std::uint32_t* to = row(std::max(oy, 0) + static_cast<int>(r)) + from;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const Tap& u = columns[c];
                std::uint32_t pixel = mix(upper[u.first], upper[u.second], u.weight);
                // A zero row weight uses the upper row alone and skips mixing the second row.
                if (t.weight != 0)
                    pixel = mix(pixel, mix(lower[u.first], lower[u.second], u.weight), t.weight);
                to[c] = over(pixel, to[c]);
            }
        }
    }
}

}  // namespace varnel
