#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "UI/Dropdown/CardOrdering.h"
#include "UI/Dropdown/ViewEnvironment.h"
#include "UI/Values/ModuleKind.h"

class QMenu;

namespace varnel {

/// Tags `widget` with a card id: the card column reads it and may move the widget. Returns `widget`.
QWidget* popoverCard(QWidget* widget, const std::string& id);
/// The card id of a widget; none when untagged.
std::optional<std::string> popoverCardID(const QWidget* widget);
/// Marks `widget` as scrolling sideways under the pointer: a press on it (or inside it) that moves
/// more sideways than up or down scrolls it and never drags its card. Returns `widget`.
QWidget* scrollsHorizontally(QWidget* widget);
/// Marks `widget` as owning the pointer from press to release (a slider): a press on it (or inside
/// it) never drags its card, however far the pointer then moves. Returns `widget`.
QWidget* keepsPointer(QWidget* widget);

/// The column of cards of a module dropdown, in the order the user chose: children stacked 8 points
/// apart, each at the column's width. Cards tagged with `popoverCard` may be dragged (after the pointer
/// moved 6 points, clicks before that reach the card's controls), moved through their shortcut menu
/// ("Move Up", "Move Down", "Restore Default Order") and through the accessibility actions "Move Up" and
/// "Move Down"; untagged children keep their positions. The saved order is loaded from the environment's
/// store when first shown; every change is committed through it (the default order as the empty list,
/// nothing when the list is already saved). Without a store nothing moves. Existing child widgets are
/// moved, never rebuilt, so a card's state survives a move. A stored list that names an id twice shows
/// the card once, at its first place. Main thread.
class ReorderableCards final : public QWidget {
public:
    static constexpr double spacing = 8;
    static constexpr double dragThreshold = 6;
    static constexpr double draggedOpacity = 0.85;

    struct Drag {
        std::string id;
        /// Points the pointer moved since the drag began, positive downwards.
        double translation = 0;
        friend bool operator==(const Drag&, const Drag&) = default;
    };

    /// Takes the cards, in their default (declared) order.
    ReorderableCards(ModuleKind kind, std::vector<QWidget*> cards, ViewEnvironment environment,
                     QWidget* parent = nullptr);
    ~ReorderableCards() override;

    /// Replaces the children, in their default order, for a column whose cards come and go: a widget
    /// listed before keeps its state, a new one is taken, one no longer listed is deleted. The saved
    /// order stays; a card that returns takes its saved place. An equal list changes nothing.
    void setCards(std::vector<QWidget*> cards);

    ModuleKind kind() const noexcept { return kind_; }
    /// The ids of the tagged cards in declared order: the default order.
    CardOrdering::IDs present() const;
    /// The order shown now.
    CardOrdering::IDs order() const;
    /// None until first shown; then the stored list and every list committed since.
    const std::optional<CardOrdering::IDs>& saved() const noexcept { return saved_; }
    const std::optional<Drag>& drag() const noexcept { return drag_; }
    /// The children in the order they are shown.
    std::vector<QWidget*> shownChildren() const;
    /// The drop indicator's centre line in column points, when one is drawn.
    std::optional<double> dropIndicatorY() const;

    /// Commits `newOrder` (a drag's end, a menu item, an accessibility action).
    void commit(const CardOrdering::IDs& newOrder);
    /// The shortcut menu of the card `id`, as it would open now; the caller owns it.
    QMenu* makeMenu(const std::string& id);
    /// Adds the items of the card `id` itself (after the ordering items) to its shortcut menu.
    std::function<void(QMenu& menu, const std::string& id)> addCardItems;
    /// Whether the cards can be moved: the environment holds a store.
    bool canMoveCards() const noexcept { return environment_.cardOrder.has_value(); }
    /// Runs the accessibility action "Move Up" (-1) or "Move Down" (+1) of the card `id`.
    void accessibilityMove(const std::string& id, int step);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Press {
        QWidget* card = nullptr;
        std::string id;
        double startY = 0;
        bool dragging = false;
    };
    void relayout();
    QWidget* cardUnder(QObject* watched) const;
    void watch(QWidget* widget);

    ModuleKind kind_;
    std::vector<QWidget*> children_;
    ViewEnvironment environment_;
    std::optional<CardOrdering::IDs> saved_;
    std::optional<Drag> drag_;
    std::map<std::string, CardOrdering::Frame> frames_;
    std::optional<Press> press_;
    double pressX_ = 0;
    bool forwarding_ = false;
    QWidget* overlay_ = nullptr;
    std::optional<double> shownIndicatorY_;  // where the drop indicator was last drawn
};

}  // namespace varnel
