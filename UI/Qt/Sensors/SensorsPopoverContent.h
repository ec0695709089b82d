#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "Foundation/Observation.h"
#include "UI/Drawing/Geometry.h"
#include "UI/Dropdown/ViewEnvironment.h"
#include "UI/Fans/FanControlSectionModel.h"
#include "UI/Sensors/SensorsGaugeHeader.h"
#include "UI/Sensors/SensorsSections.h"
#include "UI/Values/AppearanceVariant.h"

class QVBoxLayout;

class QTimer;

namespace varnel {

class SensorsViewModel;
class SensorRowView;
class FanCurveFooter;
class HeaderGaugeView;
class ReorderableCards;

/// The content of the sensors module's dropdown: one reorderable card column holding the source
/// notices, then the cards (gauge header, fans, temperatures, power, power adapter, voltage, frequency,
/// unidentified sensors), which the user drags or moves through their menu into an order the
/// environment's card-order store keeps. It reads every figure from the model at most once per
/// event-loop turn: new figures go into the rows and rings in place, and only a card whose make-up
/// changes (rows, buttons, list) is built anew, inside the card the column holds, so a drag survives
/// it. It writes only through the model's events. A click that no row, ring or button takes closes an
/// open history panel. While on screen it asks fan control to read its approval again (once it opened,
/// then every `approvalInterval`), so the fans card follows an answer given elsewhere. Main thread.
class SensorsPopoverContent final : public QWidget {
public:
    /// The dropdown's width in points.
    static constexpr int preferredWidth = 340;
    /// How often fan control's approval is read again while the content is on screen, in ms.
    static constexpr int approvalInterval = 2000;

    /// Without a card-order store in `environment` the cards keep their default order.
    SensorsPopoverContent(SensorsViewModel& model, ViewEnvironment environment, QWidget* parent = nullptr);
    explicit SensorsPopoverContent(SensorsViewModel& model, QWidget* parent = nullptr);
    ~SensorsPopoverContent() override;

    void setAppearance(AppearanceVariant appearance);
    /// The fans card's footer while fan control shows its controls, or null.
    FanCurveFooter* fanCurveFooter() const;

    /// Receives the frame (in this content's points) of every row and header ring under its side-panel
    /// anchor id ("sensors." + anchor key) after each layout, so the history panel can stand beside it.
    using AnchorReporter = std::function<void(const std::string& anchorID, Rect frame)>;
    void setAnchorReporter(AnchorReporter reporter);

    /// Applies a pending change now instead of on the next event-loop turn.
    void refresh();
    /// How many refreshes built a card or notice anew.
    int rebuilds() const noexcept { return rebuilds_; }

    /// The row with id `id`, or null.
    SensorRowView* row(std::string_view id) const;
    /// The header ring of row id `id`, or null.
    HeaderGaugeView* gauge(std::string_view id) const;
    /// The card ids shown, top to bottom.
    std::vector<std::string> cardIDs() const;
    /// The column that holds the notices and cards.
    ReorderableCards& column() const noexcept { return *column_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void reportAnchors();
    void reportFrames();
    /// Everything the content shows, compared to skip rebuilds that would change nothing.
    struct Shown {
        std::vector<SensorsDropdownChild> children;
        std::vector<SensorsGaugeHeader::Item> header;
        std::optional<std::vector<SensorRowContent>> temperatures;
        std::vector<SensorRowContent> fans;
        /// What the fans card says of fan control's approval while it waits or was refused.
        std::optional<FanControlSectionModel::Status> fanStatus;
        std::vector<SensorPowerCard> power;
        SensorFrequencySection frequency;
        SensorOthersSection others;
        std::optional<std::string> pinned;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    /// What a card is made of, its figures aside: a card whose shape stays takes new figures in place.
    struct CardShape {
        SensorsDropdownChild::Kind kind{};
        std::string title;
        /// The ids of the card's rows.
        std::vector<std::string> rows;
        /// The ids of the header's rings.
        std::vector<std::string> rings;
        SensorFrequencySection frequency;
        SensorOthersSection others;
        /// The fans card holds fan control's menus, fixed-speed controls and footer.
        bool fanControls = false;
        /// The fans card's line on fan control's approval.
        std::optional<FanControlSectionModel::Status> fanStatus;
        friend bool operator==(const CardShape&, const CardShape&) = default;
    };
    /// A card of the column: the tagged widget the column moves, and the card built inside it.
    struct Slot {
        QWidget* holder = nullptr;
        QWidget* card = nullptr;
        CardShape shape;
    };
    Shown describe() const;
    void schedule();
    void apply(const Shown& shown);
    /// None when the card would draw nothing.
    static std::optional<CardShape> shapeOf(const SensorsDropdownChild& child, const Shown& shown);
    static const std::vector<SensorRowContent>* rowsOf(const SensorsDropdownChild& child, const Shown& shown);
    /// Deletes the card built in `slot`, keeping the rows `shown` still lists for another card.
    void clear(Slot& slot, const Shown& shown);
    QWidget* makeCard(const SensorsDropdownChild& child, const Shown& shown);
    QWidget* rowsCard(std::string title, const std::vector<SensorRowContent>& rows,
                      QWidget* trailing = nullptr);
    SensorRowView* takeRow(const SensorRowContent& content);
    QWidget* fansCard(const std::vector<SensorRowContent>& rows,
                      const std::optional<FanControlSectionModel::Status>& status);

    SensorsViewModel& model_;
    /// Fan control is ready or active: the fans card holds its controls.
    bool fanControlTakesPart() const;
    QPointer<FanCurveFooter> fanCurveFooter_;
    QVBoxLayout* layout_ = nullptr;
    ReorderableCards* column_ = nullptr;
    std::optional<Shown> shown_;
    bool pending_ = false;
    int rebuilds_ = 0;
    /// While on screen, fan control's approval is read again every `approvalInterval`, as the
    /// settings section reads it, so that the fans card follows an answer given elsewhere.
    QTimer* approvalReads_ = nullptr;
    Observation observation_;
    std::map<std::string, SensorRowView*, std::less<>> rows_;
    std::map<std::string, HeaderGaugeView*, std::less<>> gauges_;
    std::map<std::string, Slot, std::less<>> slots_;
    std::vector<std::string> noticeTexts_;
    std::vector<QWidget*> notices_;
    AnchorReporter anchorReporter_;
};

}  // namespace varnel
