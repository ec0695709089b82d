#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "UI/Drawing/Bitmap.h"
#include "UI/Drawing/Color.h"
#include "UI/Drawing/Geometry.h"

namespace varnel {

/// Identifies a status item of one host; ids start at 1 and are never reused by that host. 0 is no
/// item.
using StatusItemID = std::uint64_t;

/// The mouse button of a click on a status item.
enum class StatusClickButton : std::uint8_t { left, right };

/// A click on a status item: the button and the x position in the item's button coordinates
/// (points, 0 at the button's left edge). `control` is true when the control key was held.
struct StatusClick {
    StatusClickButton button = StatusClickButton::left;
    double x = 0;
    bool control = false;
    friend bool operator==(const StatusClick&, const StatusClick&) = default;
};

/// The rounded highlight an item draws behind its content layers (the combined item marks the module
/// whose dropdown is open with it). Frame in the button's coordinates, points.
struct StatusItemHighlight {
    Rect frame;
    Color color = Color::clear();
    double cornerRadius = 5;
    bool shown = false;
    friend bool operator==(const StatusItemHighlight&, const StatusItemHighlight&) = default;
};

/// An accessibility child of a status item's button: a label, a frame in the button's coordinates
/// and the action a screen reader's press runs (on the main thread; may be empty).
struct StatusAccessibilityChild {
    std::string label;
    Rect frame;
    std::function<void()> press;
};

/// One screen of the host: its frame in global coordinates (points, origin top left) and, on a
/// screen with a notch, the notch's horizontal extent in the same coordinates.
struct StatusBarScreen {
    Rect frame;
    std::optional<double> notchMinX;
    std::optional<double> notchMaxX;
    bool hasNotch() const noexcept { return notchMinX.has_value() && notchMaxX.has_value(); }
    friend bool operator==(const StatusBarScreen&, const StatusBarScreen&) = default;
};

/// The menu bar's status items as the presenters see them: items with a length, an optional button,
/// ordered content layers, one highlight, accessibility, appearance, clicks, and batches that make
/// the changes of one redraw round appear together.
///
/// Coordinates: points; a button's coordinates have the origin at its top left, y downward. A
/// layer's bitmap is shown at its own point size (pixels ÷ its scale), centred in the layer's frame
/// and never stretched; a layer without contents shows nothing. Layers are drawn in index order
/// above the highlight. Nothing is ever animated.
///
/// Main thread only; handlers are called on the main thread and never from inside a setter. Calls
/// naming an item the host does not have (never created or removed) do nothing and answer the
/// empty value. Nothing here throws.
class StatusBarHost {
public:
    /// The length that makes an item as wide as its content (a variable length).
    static constexpr double variableLength = -1;
    /// The height of a menu bar picture, and the least height of a layer.
    static constexpr double barHeight = 22;

    virtual ~StatusBarHost() = default;

    /// Creates an item with a button, no layers, no highlight, no labels, no handlers, at `length`.
    /// A new item stands left of the items created before it.
    virtual StatusItemID createItem(double length = variableLength) = 0;
    /// Removes the item with its layers and handlers; nothing for an unknown id.
    virtual void removeItem(StatusItemID item) = 0;

    /// The item's length in points; `variableLength` (or 0) for an unknown item.
    virtual double length(StatusItemID item) const = 0;
    virtual void setLength(StatusItemID item, double length) = 0;
    /// The height of the item's button in points; none when the item has no button (or is unknown).
    virtual std::optional<double> buttonHeight(StatusItemID item) const = 0;

    /// Makes the item have `count` content layers: new ones (no contents, empty frame, scale 1)
    /// are added at the end, surplus ones removed from the end.
    virtual void setLayerCount(StatusItemID item, std::size_t count) = 0;
    virtual std::size_t layerCount(StatusItemID item) const = 0;
    /// Sets a layer's frame (button coordinates) and contents scale (pixels per point).
    virtual void setLayerGeometry(StatusItemID item, std::size_t layer, Rect frame, double scale) = 0;
    /// Sets a layer's contents to a copy of `image`; none (nullptr) clears them. The host may reuse
    /// the storage of the previous contents.
    virtual void setLayerContents(StatusItemID item, std::size_t layer, const Bitmap* image) = 0;
    /// Draws a layer's current picture anew at `scale` pixels per point into the image; false when
    /// the layer has no picture.
    using LayerPainter = std::function<bool(double scale, Bitmap& image)>;
    /// Lets the host ask for a layer's picture at scales of its own (a desktop panel takes an item
    /// at several sizes); an empty painter removes it. A host that shows one scale ignores it.
    virtual void setLayerPainter(StatusItemID item, std::size_t layer, LayerPainter painter) {
        (void)item;
        (void)layer;
        (void)painter;
    }

    /// The item's figure in a few characters ("64%", "1.2 MB/s"; empty: none) and the short label of
    /// the module it belongs to ("CPU"), for a host that shows items in a box too small for their
    /// picture. A host that shows the pictures ignores them.
    virtual void setFigure(StatusItemID item, const std::string& figure, std::string_view mark) {
        (void)item;
        (void)figure;
        (void)mark;
    }

    /// Sets the item's highlight (drawn behind the layers when shown).
    virtual void setHighlight(StatusItemID item, const StatusItemHighlight& highlight) = 0;

    /// The button's accessibility label, and its accessibility children (replacing all of them).
    virtual void setAccessibilityLabel(StatusItemID item, const std::string& label) = 0;
    virtual void setAccessibilityChildren(StatusItemID item,
                                          std::vector<StatusAccessibilityChild> children) = 0;
    /// Updates the label and frame of an existing child, keeping its press action.
    virtual void updateAccessibilityChild(StatusItemID item, std::size_t index, const std::string& label,
                                          Rect frame) = 0;

    /// Whether the item's button shows the dark appearance; false without a button.
    virtual bool isDark(StatusItemID item) const = 0;
    /// Installs the handler called after each change of the button's appearance (no initial call;
    /// a burst of changes may call it several times). An empty function removes it.
    virtual void setAppearanceHandler(StatusItemID item, std::function<void()> handler) = 0;
    /// Installs the handler of clicks on the item's button. An empty function removes it.
    virtual void setClickHandler(StatusItemID item, std::function<void(const StatusClick&)> handler) = 0;

    /// Brackets the changes of one round: the host shows none of them before the matching
    /// `commit`, then all together. Batches nest; only the outermost commit shows.
    virtual void beginBatch() = 0;
    virtual void commit() = 0;

    /// The item's frame on screen in global coordinates; none when it is not shown (off the
    /// screen's left edge, behind a notch, or unknown).
    virtual std::optional<Rect> screenFrame(StatusItemID item) const = 0;
    /// The screens, the one with the menu bar first.
    virtual std::vector<StatusBarScreen> screens() const = 0;
    /// Sets the item's autosave name (none clears it). A host that keeps saved positions places a
    /// named item by the position stored under "NSStatusItem Preferred Position " + name; this one
    /// ignores names.
    virtual void setAutosaveName(StatusItemID item, const std::optional<std::string>& name) {
        (void)item;
        (void)name;
    }
    virtual std::optional<std::string> autosaveName(StatusItemID item) const {
        (void)item;
        return std::nullopt;
    }
    /// The identity of the item's window, the object of the host's window-move notifications;
    /// nullptr when the item has no window (or the host none to show).
    virtual const void* window(StatusItemID item) const {
        (void)item;
        return nullptr;
    }

    /// True when there is at least one screen and every screen has a notch.
    bool everyScreenHasNotch() const {
        const auto all = screens();
        if (all.empty()) return false;
        for (const auto& screen : all)
            if (!screen.hasNotch()) return false;
        return true;
    }
};

}  // namespace varnel
