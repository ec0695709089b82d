#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "Foundation/Observation.h"
#include "UI/Drawing/Geometry.h"
#include "UI/Sensors/SensorsGaugeHeader.h"
#include "UI/Sensors/SensorsSections.h"
#include "UI/Values/AppearanceVariant.h"

class QVBoxLayout;

namespace varnel {

class SensorsViewModel;
class SensorRowView;
class HeaderGaugeView;

/// The content of the sensors module's dropdown: the source notices, then the cards (gauge header,
/// fans, temperatures, power, power adapter, voltage, frequency, unidentified sensors) in the saved
/// card order. It reads every figure from the model and rebuilds when what it shows changes, at most
/// once per event-loop turn; it writes only through the model's events. A click that no row, ring or
/// button takes closes an open history panel. Main thread.
class SensorsPopoverContent final : public QWidget {
public:
    /// The dropdown's width in points.
    static constexpr int preferredWidth = 340;

    explicit SensorsPopoverContent(SensorsViewModel& model, QWidget* parent = nullptr);
    ~SensorsPopoverContent() override;

    /// The user's card order (the module settings' card names); empty: the default order.
    void setCardOrder(std::vector<std::string> order);
    void setAppearance(AppearanceVariant appearance);
    /// Whether fan control is ready or active, so that fan rows hold their mode menus.
    void setFanControlTakesPart(bool takesPart);

    /// Receives the frame (in this content's points) of every row and header ring under its side-panel
    /// anchor id ("sensors." + anchor key) after each layout, so the history panel can stand beside it.
    using AnchorReporter = std::function<void(const std::string& anchorID, Rect frame)>;
    void setAnchorReporter(AnchorReporter reporter);

    /// Applies a pending change now instead of on the next event-loop turn.
    void refresh();
    /// How many times the cards were rebuilt.
    int rebuilds() const noexcept { return rebuilds_; }

    /// The row with id `id`, or null.
    SensorRowView* row(std::string_view id) const;
    /// The header ring of row id `id`, or null.
    HeaderGaugeView* gauge(std::string_view id) const;
    /// The card ids shown, top to bottom.
    std::vector<std::string> cardIDs() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reportAnchors();
    /// Everything the content shows, compared to skip rebuilds that would change nothing.
    struct Shown {
        std::vector<SensorsDropdownChild> children;
        std::vector<SensorsGaugeHeader::Item> header;
        std::optional<std::vector<SensorRowContent>> temperatures;
        std::vector<SensorRowContent> fans;
        std::vector<SensorPowerCard> power;
        SensorFrequencySection frequency;
        SensorOthersSection others;
        std::optional<std::string> pinned;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    Shown describe() const;
    void schedule();
    void rebuild(const Shown& shown);
    QWidget* makeCard(const SensorsDropdownChild& child, const Shown& shown);
    QWidget* rowsCard(std::string title, const std::vector<SensorRowContent>& rows,
                      QWidget* trailing = nullptr);
    SensorRowView* takeRow(const SensorRowContent& content);

    SensorsViewModel& model_;
    std::vector<std::string> cardOrder_;
    bool fanControlTakesPart_ = false;
    QVBoxLayout* layout_ = nullptr;
    std::optional<Shown> shown_;
    bool pending_ = false;
    int rebuilds_ = 0;
    Observation observation_;
    std::map<std::string, SensorRowView*, std::less<>> rows_;
    std::map<std::string, HeaderGaugeView*, std::less<>> gauges_;
    std::vector<std::pair<std::string, QWidget*>> cards_;
    AnchorReporter anchorReporter_;
};

}  // namespace varnel
