#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "Foundation/Defaults.h"
#include "Foundation/NotificationCenter.h"
#include "UI/MenuBar/StatusBarHost.h"
#include "UI/MenuBar/StatusBarPlacement.h"

namespace varnel {

/// The placement model of the status items: the state behind the strip, and a deterministic menu
/// bar for tests, previews and headless runs. It keeps every item's state as
/// the last calls left it, records every call as one line of text, counts batches, and lays the
/// items out with `StatusBarPlacement` from the right edge of its one screen: its own items, newest
/// leftmost, mixed with other applications' items placed where the test says. With a positions
/// store, the application's items that have an autosave name and a position saved under its key
/// stand ordered by it among the places they take, the largest leftmost; a Ctrl+drag of an item
/// saves a new position for it between its new neighbours. With a notification centre, every
/// change that moves an item's window posts `windowDidMoveNotification` about that window. An
/// item of variable
/// length is as wide as its layers reach (the largest right edge of a layer frame). One appearance
/// for the whole bar; buttons are 22 pt high unless set otherwise.
class StatusBarModel final : public StatusBarHost {
public:
    struct Layer {
        std::optional<Bitmap> contents;
        Rect frame;
        double scale = 1;
        /// Draws the layer's picture at another scale; none when the presenter gave no painter.
        LayerPainter painter;
    };
    struct Item {
        bool isOther = false;  // another application's item: a width and nothing else
        double length = variableLength;
        std::optional<double> buttonHeight = barHeight;
        std::vector<Layer> layers;
        StatusItemHighlight highlight;
        std::optional<std::string> accessibilityLabel;
        std::string figure;
        std::string mark;  // the short label of the figure's module
        std::vector<StatusAccessibilityChild> accessibilityChildren;
        std::function<void()> appearanceHandler;
        std::function<void(const StatusClick&)> clickHandler;
        std::optional<std::string> autosaveName;
        /// Counters of calls that set a property, whatever the value.
        int lengthSets = 0;
        int labelSets = 0;
        int geometrySets = 0;
        int contentSets = 0;
        /// Counts the changes of what the item shows (its layers, highlight and button).
        long version = 0;
    };
    /// A picture of the strip kept between redraws, with what it was drawn from.
    struct StripPicture {
        Bitmap bitmap;
        Rect area;
        bool dark = false;
        std::vector<StatusItemID> order;
        std::vector<std::optional<Rect>> frames;
        std::vector<long> versions;
    };

    /// A screen of 1512 × 982 points without a notch.
    StatusBarModel();
    explicit StatusBarModel(StatusBarScreen screen, StatusBarPlacement placement = {});

    // StatusBarHost
    StatusItemID createItem(double length = variableLength) override;
    void removeItem(StatusItemID item) override;
    double length(StatusItemID item) const override;
    void setLength(StatusItemID item, double length) override;
    std::optional<double> buttonHeight(StatusItemID item) const override;
    void setLayerCount(StatusItemID item, std::size_t count) override;
    std::size_t layerCount(StatusItemID item) const override;
    void setLayerGeometry(StatusItemID item, std::size_t layer, Rect frame, double scale) override;
    void setLayerContents(StatusItemID item, std::size_t layer, const Bitmap* image) override;
    void setLayerPainter(StatusItemID item, std::size_t layer, LayerPainter painter) override;
    void setHighlight(StatusItemID item, const StatusItemHighlight& highlight) override;
    void setAccessibilityLabel(StatusItemID item, const std::string& label) override;
    void setFigure(StatusItemID item, const std::string& figure, std::string_view mark) override;
    void setAccessibilityChildren(StatusItemID item, std::vector<StatusAccessibilityChild> children) override;
    void updateAccessibilityChild(StatusItemID item, std::size_t index, const std::string& label,
                                  Rect frame) override;
    bool isDark(StatusItemID item) const override;
    void setAppearanceHandler(StatusItemID item, std::function<void()> handler) override;
    void setClickHandler(StatusItemID item, std::function<void(const StatusClick&)> handler) override;
    void beginBatch() override;
    void commit() override;
    std::optional<Rect> screenFrame(StatusItemID item) const override;
    /// The screen frames of all items in `order()`, placed once.
    std::vector<std::optional<Rect>> screenFrames() const;
    std::vector<StatusBarScreen> screens() const override;
    void setAutosaveName(StatusItemID item, const std::optional<std::string>& name) override;
    std::optional<std::string> autosaveName(StatusItemID item) const override;
    const void* window(StatusItemID item) const override;

    /// The name of the notification posted when an item's window moved.
    static constexpr const char* windowDidMoveNotification = "NSWindowDidMoveNotification";
    /// The key of the saved position of an autosave name.
    static std::string positionKey(std::string_view name);
    /// The store of saved positions (none: names do not place items). It must outlive the host.
    void setPositions(Defaults* positions);
    /// The centre window moves are posted to (none: not posted). It must outlive the host.
    void setNotificationCenter(NotificationCenter* center) { center_ = center; }
    /// Screens beside the one with the bar, listed after it (none of them shows items).
    void setOtherScreens(std::vector<StatusBarScreen> others) { otherScreens_ = std::move(others); }
    /// One step of a drag: moves the item to `position` counted from the right among all items.
    void dragItem(StatusItemID item, std::size_t position);
    /// Ends a drag of `item`: saves it a position between its neighbours' (their mean, or 64
    /// beyond the only one), and places the items again.
    void endDrag(StatusItemID item);

    // Simulation
    /// An item whose button is missing (the presenters must cope without one).
    StatusItemID createItemWithoutButton(double length = variableLength);
    /// Another application's item of `width`, at `position` counted from the right among all
    /// items (clamped to the end: leftmost). Answers its id.
    StatusItemID addOtherItem(double width, std::size_t position);
    void setButtonHeight(StatusItemID item, std::optional<double> height);
    /// Switches the bar's appearance and calls every appearance handler `notifications` times
    /// (the platform may report one switch several times), whether or not the appearance changed.
    void setDark(bool dark, int notifications = 1);
    bool dark() const noexcept { return dark_; }
    /// Replaces the screen (for example to add a notch).
    void setScreen(StatusBarScreen screen) { screen_ = screen; }
    /// Delivers a click to the item's click handler; false without a handler.
    bool click(StatusItemID item, const StatusClick& click);
    /// Runs the press action of an accessibility child; false without one.
    bool pressAccessibilityChild(StatusItemID item, std::size_t index);

    /// The item's state; none for an unknown id.
    const Item* item(StatusItemID item) const;
    /// The ids from right to left, other applications' items included.
    const std::vector<StatusItemID>& order() const noexcept { return order_; }
    /// The width the placement gives the item: its length, or for a variable length the right edge
    /// of its layers.
    double placedWidth(StatusItemID item) const;

    /// Every call in order, one line each ("setLength 1 40"); `clearCalls` empties the log.
    const std::vector<std::string>& calls() const noexcept { return calls_; }
    void clearCalls() { calls_.clear(); }
    /// Turns the call log on (the default) or off, as for measuring the callers' own cost.
    void setRecordsCalls(bool on) { recording_ = on; }
    int commitCount() const noexcept { return commits_; }
    int batchDepth() const noexcept { return depth_; }
    /// Setter calls made while no batch was open.
    int unbatchedChanges() const noexcept { return unbatched_; }

    /// The strip as it is shown, at `scale`: the status area from the leftmost shown item to the
    /// screen's right edge, `placement.height` high, filled with the bar colour of the appearance;
    /// each shown item's highlight and layers drawn in its frame, layers centred in their frames.
    Bitmap compose(double scale = 2) const;
    /// Brings `picture` up to `compose(scale)`, drawing again only the items whose pictures,
    /// highlights or buttons changed since it was last brought up to date (the whole strip when
    /// its area, scale, appearance or items' places changed), a column range of full rows each. Answers
    /// the part redrawn in the picture's pixels; none when nothing changed.
    std::optional<Rect> composeChanged(StripPicture& picture, double scale) const;
    /// The bar colour of an appearance (premultiplied ARGB), the one `compose` fills with; a window
    /// showing the strip fills the rest of its width with it too.
    static constexpr std::uint32_t barColor(bool dark) noexcept { return dark ? 0xFF2B2B2Eu : 0xFFECECEEu; }

private:
    Item* find(StatusItemID item);
    void record(std::string line);
    void changed();
    StatusItemID add(Item item, std::optional<std::size_t> position);
    std::optional<double> savedPosition(StatusItemID item) const;
    std::map<StatusItemID, std::optional<Rect>> frames() const;
    // Draws a shown item placed at `frame` in the strip of `area`, within its pixel columns
    // [firstColumn, lastColumn).
    void drawItem(Bitmap& strip, const Item& item, Rect frame, Rect area, int firstColumn,
                  int lastColumn) const;
    // Orders the named items by their saved positions and posts the moves since `before`.
    void relayout(const std::map<StatusItemID, std::optional<Rect>>& before);

    StatusBarScreen screen_;
    std::vector<StatusBarScreen> otherScreens_;
    Defaults* positions_ = nullptr;
    NotificationCenter* center_ = nullptr;
    StatusBarPlacement placement_;
    std::map<StatusItemID, Item> items_;
    std::vector<StatusItemID> order_;
    StatusItemID nextID_ = 1;
    bool dark_ = false;
    int depth_ = 0;
    int commits_ = 0;
    int unbatched_ = 0;
    std::vector<std::string> calls_;
    bool recording_ = true;
};

}  // namespace varnel
