#pragma once

#include <optional>
#include <span>
#include <vector>
#include "UI/Drawing/Geometry.h"

namespace varnel {

/// One child of a stack, described by sizes only: an ideal size, how far it may shrink along the
/// stack's axis, and where its first text baseline lies.
struct StackItem {
    /// The child's ideal size in points.
    Size ideal;
    /// The smallest length along the stack's axis the child accepts; equal to the ideal length for a
    /// child that never shrinks. A spacer's minimum length.
    double minimumLength = 0;
    /// The distance from the child's top to its first text baseline; none for a child without text,
    /// which aligns its bottom edge on the baseline.
    std::optional<double> baseline;
    /// Children of lower priority give up length first when the stack is too short.
    int priority = 0;
    /// A flexible space: it takes the length that is left over, shared equally among the spacers.
    bool isSpacer = false;
    /// Takes the stack's whole cross-axis length instead of its ideal one (a row inside a column).
    bool fillsCrossAxis = false;

    /// A child that keeps its ideal size.
    static StackItem fixed(Size ideal, std::optional<double> baseline = std::nullopt) {
        return {ideal, ideal.width, baseline, 0, false, false};
    }
    /// A one-line text that may be shortened (elided) down to `minimumWidth` in a row.
    static StackItem text(Size ideal, double baseline, int priority = 0, double minimumWidth = 0) {
        return {ideal, minimumWidth, baseline, priority, false, false};
    }
    /// A flexible space of at least `minimum` points.
    static StackItem spacer(double minimum = 0) { return {{0, 0}, minimum, std::nullopt, 0, true, false}; }

    friend bool operator==(const StackItem&, const StackItem&) = default;
};

enum class StackAxis { horizontal, vertical };

/// Where children sit across the stack's axis. `firstBaseline` lines up the first text baselines of
/// a row's children (children without text put their bottom edge there); in a column it is `leading`.
enum class StackAlignment { leading, center, trailing, firstBaseline };

/// A row or column of children with fixed spacing between neighbours (spacers included), laid out
/// as a pure function of sizes so that the same geometry serves every card and is tested on tables.
///
/// Along the axis, a stack offered more than its ideal length gives the rest to its spacers (none:
/// the children keep their ideal lengths from the leading edge); offered less, it shortens its
/// children from the lowest priority up, each priority level only once the lower ones are at their
/// minimum, and within a level in proportion to what each can give. Spacers never go below their
/// minimum; when even the minimums do not fit, the children overflow the trailing edge.
struct StackLayout {
    StackAxis axis = StackAxis::horizontal;
    double spacing = 0;
    StackAlignment alignment = StackAlignment::leading;

    /// The stack's ideal size: ideal lengths, spacers' minimums and spacing along the axis; the
    /// tallest (widest) child across it, baseline alignment included.
    Size idealSize(std::span<const StackItem> items) const;
    /// The smallest length along the axis: every child at its minimum, plus spacing.
    double minimumLength(std::span<const StackItem> items) const;
    /// The frames of the children, in order, inside a stack of `size` whose top-left corner is 0, 0.
    std::vector<Rect> place(std::span<const StackItem> items, Size size) const;
    /// The first baseline of the stack (from its top): a row's aligned baseline, a column's first
    /// child's baseline plus its offset; none when no child has text.
    std::optional<double> firstBaseline(std::span<const StackItem> items) const;
};

}  // namespace varnel
