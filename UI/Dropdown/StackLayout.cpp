/*
 * Lays out a row or column of StackItems. idealSize sums main lengths and spacing and takes the
 * largest cross length. minimumLength sums what each child accepts. firstBaseline finds where the
 * first text baseline sits. place returns one frame per item, in item order. When the ideal
 * lengths overflow, place shortens children level by level starting from the smallest priority
 * value; otherwise it gives the spare length to spacers in equal shares. Spacers have no cross
 * length, and their main length starts at their minimum. The calls keep no state.
 */
#include "UI/Dropdown/StackLayout.h"

#include <algorithm>
#include <map>

namespace varnel {

namespace {

double mainLength(const StackItem& item, StackAxis axis) {
    // The spare share is added to a spacer only in place.
    if (item.isSpacer) return item.minimumLength;
    return axis == StackAxis::horizontal ? item.ideal.width : item.ideal.height;
}

double crossLength(const StackItem& item, StackAxis axis) {
    if (item.isSpacer) return 0;
    return axis == StackAxis::horizontal ? item.ideal.height : item.ideal.width;
}

// The smallest main length a child accepts: a spacer its minimum, a child its minimum but never
// more than its ideal length.
double minimumOf(const StackItem& item, StackAxis axis) {
    if (item.isSpacer) return item.minimumLength;
    // A minimum of 30 on a child of ideal length 20 gives 20; a negative minimum gives 0.
    return std::clamp(item.minimumLength, 0.0, mainLength(item, axis));
}

double totalSpacing(std::span<const StackItem> items, double spacing) {
    // n children have n − 1 gaps: three with spacing 8 add 16.
    return items.empty() ? 0 : spacing * static_cast<double>(items.size() - 1);
}

// A row aligned on its first baselines: the baseline's distance from the row's top (the deepest
// ascent), and the row's height.
struct BaselineRow {
    double baseline = 0;
    double height = 0;
};

BaselineRow baselineRow(std::span<const StackItem> items) {
    BaselineRow row;
    for (const StackItem& item : items) {
        if (item.isSpacer) continue;
        // A child without a baseline is aligned as if its bottom were its baseline.
        row.baseline = std::max(row.baseline, item.baseline.value_or(item.ideal.height));
    }
    for (const StackItem& item : items) {
        if (item.isSpacer) continue;
        const double top = row.baseline - item.baseline.value_or(item.ideal.height);
        // A text 20 high with baseline 15 beside an image 30 high without one: baseline 30, text
        // top 15, height max(35, 30) = 35.
        row.height = std::max(row.height, top + item.ideal.height);
    }
    return row;
}

}  // namespace

Size StackLayout::idealSize(std::span<const StackItem> items) const {
    double main = totalSpacing(items, spacing);
    double cross = 0;
    for (const StackItem& item : items) {
        main += mainLength(item, axis);
        cross = std::max(cross, crossLength(item, axis));
    }
    if (axis == StackAxis::horizontal) {
        // Aligning on baselines can make the row taller than its tallest child, so the cross size
        // comes from baselineRow.
        if (alignment == StackAlignment::firstBaseline) cross = baselineRow(items).height;
        return {main, cross};
    }
    return {cross, main};
}

double StackLayout::minimumLength(std::span<const StackItem> items) const {
    double length = totalSpacing(items, spacing);
    for (const StackItem& item : items)
        length += minimumOf(item, axis);
    return length;
}

std::optional<double> StackLayout::firstBaseline(std::span<const StackItem> items) const {
    if (axis == StackAxis::horizontal) {
        if (alignment == StackAlignment::firstBaseline) {
            for (const StackItem& item : items) {
                // Reported only when some child has a baseline, because the shared row's baseline
                // would otherwise be only the deepest child bottom.
                if (!item.isSpacer && item.baseline) return baselineRow(items).baseline;
            }
            return std::nullopt;
        }
        for (const StackItem& item : items) {
            if (item.isSpacer || !item.baseline) continue;
            // Centred or edge-aligned rows: the first text child's baseline where it is placed.
            const double height = idealSize(items).height;
            double top = 0;
            // Leading alignment keeps the top at 0.
            if (alignment == StackAlignment::center) top = (height - item.ideal.height) / 2;
            if (alignment == StackAlignment::trailing) top = height - item.ideal.height;
            return top + *item.baseline;
        }
        return std::nullopt;
    }
    // A column adds ideal lengths and spacing as place would, but without any shortening or spacer
    // share.
    double y = 0;
    for (const StackItem& item : items) {
        if (!item.isSpacer && item.baseline) return y + *item.baseline;
        y += mainLength(item, axis) + spacing;
    }
    return std::nullopt;
}

std::vector<Rect> StackLayout::place(std::span<const StackItem> items, Size size) const {
    const bool horizontal = axis == StackAxis::horizontal;
    const double available = horizontal ? size.width : size.height;
    const double crossAvailable = horizontal ? size.height : size.width;

    std::vector<double> lengths(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        lengths[i] = mainLength(items[i], axis);
    double total = totalSpacing(items, spacing);
    for (double length : lengths)
        total += length;

    if (total > available) {
        // Shorten from the lowest priority up; within a level in proportion to what each can give.
        double excess = total - available;
        // std::map iterates keys in ascending order, so smaller priority values give length first,
        // and spacers are never shortened.
        std::map<int, std::vector<std::size_t>> levels;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!items[i].isSpacer) levels[items[i].priority].push_back(i);
        }
        for (auto& [priority, members] : levels) {
            if (excess <= 0) break;
            double slack = 0;
            for (std::size_t i : members)
                slack += lengths[i] - minimumOf(items[i], axis);
            // A level with nothing to give is skipped, and the whole excess moves on to the next
            // level.
            if (slack <= 0) continue;
            const double taken = std::min(slack, excess);
            for (std::size_t i : members) {
                const double own = lengths[i] - minimumOf(items[i], axis);
                // With two children that can give 20 and 10 (slack 30) and an excess of 15, they
                // lose 10 and 5.
                lengths[i] -= taken * own / slack;
            }
            // When every level is at its minimum some excess is left, and the frames run past the
            // available length.
            excess -= taken;
        }
    } else {
        std::size_t spacers = 0;
        for (const StackItem& item : items)
            spacers += item.isSpacer ? 1 : 0;
        // Without spacers the children keep their ideal lengths and the spare length is left after
        // the last one.
        if (spacers > 0) {
            // A spare length of 100 over two spacers lengthens each by 50.
            const double share = (available - total) / static_cast<double>(spacers);
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (items[i].isSpacer) lengths[i] += share;
            }
        }
    }

    const BaselineRow row =
        horizontal && alignment == StackAlignment::firstBaseline ? baselineRow(items) : BaselineRow{};
    std::vector<Rect> frames;
    frames.reserve(items.size());
    double position = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const StackItem& item = items[i];
        // fillsCrossAxis gives the whole cross length, even to a spacer.
        double cross = item.fillsCrossAxis ? crossAvailable : crossLength(item, axis);
        // Only in a column is a child capped to the available width; in a row a taller child keeps
        // its height.
        if (!item.isSpacer && !horizontal) cross = std::min(cross, crossAvailable);
        double offset = 0;
        switch (alignment) {
            case StackAlignment::leading:
                break;
            case StackAlignment::center:
                // A child taller than the row gets a negative offset and overhangs both edges
                // equally.
                offset = (crossAvailable - cross) / 2;
                break;
            case StackAlignment::trailing:
                offset = crossAvailable - cross;
                break;
            case StackAlignment::firstBaseline:
                if (horizontal && !item.isSpacer)
                    offset = row.baseline - item.baseline.value_or(item.ideal.height);
                break;
        }
        if (horizontal) {
            frames.push_back({position, offset, lengths[i], cross});
        } else {
            frames.push_back({offset, position, cross, lengths[i]});
        }
        // Spacing is also added after the last item, which leaves the frames unchanged because
        // position is not read again.
        position += lengths[i] + spacing;
    }
    return frames;
}

}  // namespace varnel
