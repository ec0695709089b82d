#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

/// The segmented picker of the settings forms: the entries side by side on a track capsule, the
/// selected one on a raised chip. A click on an entry, or Left and Right while it has focus, selects
/// it and calls `onSelect` with its index (also when it was selected already: the binding decides).
/// Shows what `setEntries` gave it; no entry is selected when the bound value has none. Main thread.
class SegmentedPicker final : public QWidget {
public:
    explicit SegmentedPicker(QWidget* parent = nullptr);

    /// The entries' titles and the selected index; repaints only when something differs.
    void setEntries(std::vector<std::string> titles, std::optional<std::size_t> selected);
    const std::vector<std::string>& titles() const noexcept { return titles_; }
    std::optional<std::size_t> selectedIndex() const noexcept { return selected_; }
    /// Each entry's frame, in widget points.
    std::vector<QRectF> segmentFrames() const;
    /// What a click on the entry at `index` does.
    void choose(std::size_t index);

    std::function<void(std::size_t)> onSelect;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<std::string> titles_;
    std::optional<std::size_t> selected_;
};

}  // namespace varnel
