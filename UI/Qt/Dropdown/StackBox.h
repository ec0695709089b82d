#pragma once

#include <QLayout>
#include <QList>
#include <QMargins>
#include <optional>
#include <vector>
#include "UI/Dropdown/StackLayout.h"

namespace varnel {

/// A row or column of widgets laid out by `StackLayout`: spacing, cross-axis alignment (first text
/// baseline included), flexible spaces with a minimum, fixed gaps, and layout priorities (a
/// `StackChild` text of lower priority is shortened first). A child widget that is a `StackChild`
/// describes itself; a child whose layout is a StackBox takes that stack's ideal size and baseline, and
/// in a column fills the width when it holds a spacer; any other widget keeps its size hint. Margins
/// come from `setContentsMargins`. Main thread.
class StackBox final : public QLayout {
public:
    explicit StackBox(StackLayout layout, QWidget* parent = nullptr);
    ~StackBox() override;

    static StackBox* row(double spacing, StackAlignment alignment, QWidget* parent = nullptr) {
        return new StackBox({StackAxis::horizontal, spacing, alignment}, parent);
    }
    static StackBox* column(double spacing, QWidget* parent = nullptr) {
        return new StackBox({StackAxis::vertical, spacing, StackAlignment::leading}, parent);
    }

    void addWidget(QWidget* widget) { QLayout::addWidget(widget); }
    /// A flexible space of at least `minimum` points.
    void addSpacer(double minimum);
    /// A fixed gap of `length` points along the axis (in addition to the spacing).
    void addGap(double length);

    const StackLayout& stack() const noexcept { return layout_; }
    /// The children's descriptions, in order.
    std::vector<StackItem> items() const;
    /// This stack as a child of another: its ideal size, minimum length, first baseline.
    StackItem asItem(StackAxis parentAxis) const;

    // QLayout
    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override;
    /// Asked when a child may have changed size: when every child still describes itself as when the
    /// stack last placed them, that placement stands and nothing above is asked to lay out again.
    void invalidate() override;

private:
    struct Entry {
        QLayoutItem* item = nullptr;
        // Spacers and gaps are described here; widgets describe themselves.
        std::optional<StackItem> fixed;
    };
    StackItem describe(const Entry& entry) const;

    // The children shown and their descriptions, as given to a placement.
    struct Placement {
        std::vector<QLayoutItem*> items;
        std::vector<StackItem> descriptions;
        QMargins margins;
        friend bool operator==(const Placement&, const Placement&) = default;
    };
    Placement placement() const;

    StackLayout layout_;
    QList<Entry> entries_;
    std::optional<Placement> placed_;
};

/// The description of any widget as a stack child (see StackBox).
StackItem stackItemOf(const QWidget* widget, StackAxis parentAxis);

}  // namespace varnel
