#pragma once

#include <QWidget>
#include <string>
#include <vector>
#include "UI/Sensors/SensorsGaugeHeader.h"

namespace varnel {

class SensorsViewModel;

/// One ring of the gauge header: the ring with its figure and unit, the name under it. The pointer
/// and clicks go to the model with the anchor "ring." + id; its frame is the side-panel anchor
/// "sensors.ring." + id. One accessibility element combining its texts. Main thread.
class HeaderGaugeView final : public QWidget {
public:
    HeaderGaugeView(SensorsViewModel& model, SensorsGaugeHeader::Item item, QWidget* parent = nullptr);

    const SensorsGaugeHeader::Item& item() const noexcept { return item_; }
    void setItem(SensorsGaugeHeader::Item item);
    /// "ring." + the item's id.
    std::string anchorKey() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SensorsViewModel& model_;
    SensorsGaugeHeader::Item item_;
};

}  // namespace varnel
