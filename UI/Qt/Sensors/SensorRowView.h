#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <chrono>
#include <optional>
#include <string>
#include "UI/Drawing/Geometry.h"
#include "UI/Sensors/SensorsSections.h"

namespace varnel {

class SensorsViewModel;

/// The row of every sensor card: title and value, a ring accessory at the right, the hide button
/// under the pointer, the hover fill and the selection mark of the pinned row. The pointer and clicks
/// go to the model (hover, pin, hide); the row only reflects the model's pinned row. Its frame is the
/// side-panel anchor "sensors." + id. Main thread.
class SensorRowView final : public QWidget {
public:
    SensorRowView(SensorsViewModel& model, SensorRowContent content, QWidget* parent = nullptr);
    /// A row that goes while the pointer is on it tells the model the pointer left, so that an
    /// unpinned panel does not stay open for a row no longer shown. The model must outlive the row.
    ~SensorRowView() override;

    const SensorRowContent& content() const noexcept { return content_; }
    /// Replaces what the row shows; its hover state stays.
    void setContent(SensorRowContent content);

    /// The side-panel anchor id: "sensors." + the row id.
    std::string anchorID() const;
    bool isHovering() const noexcept { return hovering_; }
    bool isPinned() const;
    /// The tooltip and the spoken hint.
    std::optional<std::string> helpText() const;
    std::string hintText() const;

    /// The fan mode menu standing in the row (owned by the row), or none; its frame is kept for the
    /// click test.
    void setMenu(QWidget* menu);
    QWidget* menu() const noexcept { return menu_; }
    const std::optional<Rect>& menuFrame() const noexcept { return menuFrame_; }

    QAbstractButton* hideButton() const noexcept { return hideButton_; }
    /// How long a row that moved on screen (the cards above it changed) must stand still under the
    /// pointer before its hide button shows: a row never brings its hide button under a pointer
    /// that was on its way to something else.
    static constexpr std::chrono::milliseconds settleTime{500};

    /// What a click and the default accessibility action do: pin or unpin through the model.
    void activate();
    /// What the hide button and the "Hide sensor" action do.
    void hideRow();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setHovering(bool hovering);
    /// Notes where the row stands on screen; a change after the first place counts as a move.
    /// Returns whether it moved.
    bool notePlace();
    /// Shows the hide button while hovering once the row has stood still for `settleTime`.
    void updateHideButton();
    void placeChildren();
    double textRight() const;

    SensorsViewModel& model_;
    SensorRowContent content_;
    bool hovering_ = false;
    bool showsHideButton_ = false;
    bool checkPending_ = false;
    std::optional<QPoint> place_;
    std::optional<std::chrono::steady_clock::time_point> movedAt_;
    QWidget* menu_ = nullptr;
    std::optional<Rect> menuFrame_;
    QAbstractButton* hideButton_ = nullptr;
};

}  // namespace varnel
