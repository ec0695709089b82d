#pragma once

#include <QAbstractButton>
#include <functional>
#include <optional>
#include <vector>
#include "UI/Fans/FanCurveEditorState.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"

namespace varnel {

/// The curve editor's scope chips: "Both" or "All", then one per fan, as capsule segments on a track,
/// the chosen one on its own capsule. Each chip is a button that takes the clicks on its whole
/// capsule, named by its title and checked while chosen. Main thread.
class FanScopeSelector final : public CanvasWidget {
public:
    using Chip = FanCurveEditorState::ScopeChip;
    /// A click on a chip: its fan, none for the common curve.
    using Choose = std::function<void(std::optional<int> fan)>;

    explicit FanScopeSelector(Choose choose, QWidget* parent = nullptr);

    /// Shows `chips`; the same chips again change nothing.
    void setChips(std::vector<Chip> chips);
    const std::vector<Chip>& chips() const noexcept { return chips_; }
    /// The chips' buttons, in order.
    std::vector<QAbstractButton*> buttons() const;

    QSize sizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeButtons();

    Choose choose_;
    std::vector<Chip> chips_;
    std::vector<QAbstractButton*> buttons_;
};

}  // namespace varnel
