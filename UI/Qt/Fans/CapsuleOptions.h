#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;

namespace varnel {

/// A row of capsule-shaped choices of which one may be selected: plain buttons 2 points apart on a
/// capsule of the track colour at 70 % opacity, the selected one on a raised white capsule. The
/// choices are known by their place in the row; a click on one calls `select` with its place, the
/// selected one's too. For the screen reader the row is named `label` and each choice is a button
/// that is checked while selected. Main thread.
class CapsuleOptions final : public QWidget {
public:
    explicit CapsuleOptions(std::string label, QWidget* parent = nullptr);

    /// The choices' texts in display order, and the selected place (none: no choice is).
    void setOptions(std::vector<std::string> labels, std::optional<std::size_t> selected);
    std::function<void(std::size_t)> select;

    std::size_t count() const noexcept { return buttons_.size(); }
    QAbstractButton* option(std::size_t place) const { return buttons_.at(place); }
    const std::optional<std::size_t>& selected() const noexcept { return selected_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<QAbstractButton*> buttons_;
    std::vector<std::string> labels_;
    std::optional<std::size_t> selected_;
};

}  // namespace varnel
