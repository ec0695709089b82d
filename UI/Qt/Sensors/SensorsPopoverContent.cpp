/*
 * Builds the sensors dropdown's content: a fixed-width widget whose vertical layout holds one
 * ReorderableCards column of notice lines and cards. The model is observed through a rearming
 * Observation. Its read closure runs describe() and discards the result, and each change calls
 * schedule(), which coalesces into one refresh(). refresh() compares a by-value Shown snapshot
 * with the last one: if only the pinned row differs, the rows just repaint; otherwise apply()
 * rebuilds only the cards whose CardShape changed. SensorRowView instances are kept in rows_ by id
 * and are reused across rebuilds, even when a row moves to another card. After a rebuild, and on
 * resize or when a card holder moves, the frames of the rows, the gauges and the fan-curve edit
 * button go to the anchor reporter.
 */
#include "UI/Qt/Sensors/SensorsPopoverContent.h"

#include <QAbstractButton>
#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <utility>
#include "UI/Drawing/CanvasPath.h"
#include "UI/Fans/FanControls.h"
#include "UI/Qt/Dropdown/ReorderableCards.h"
#include "UI/Qt/Fans/FanCurveEditorPanel.h"
#include "UI/Qt/Fans/FanCurveFooter.h"
#include "UI/Qt/Fans/FanFixedControl.h"
#include "UI/Qt/Fans/FanModeMenu.h"
#include "UI/Qt/QtTextMeasurer.h"
#include "UI/Qt/Sensors/SensorRowView.h"
#include "UI/Qt/Sensors/SensorsGaugeHeaderView.h"
#include "UI/Qt/Sensors/SensorsPainting.h"
#include "UI/Qt/Settings/ApprovalCommandField.h"
#include "UI/Sensors/SensorCardID.h"
#include "UI/Sensors/SensorRowID.h"
#include "UI/Sensors/SensorTexts.h"
#include "UI/Sensors/SensorsViewModel.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFont.h"

namespace varnel {

namespace {

using Kind = SensorsDropdownChild::Kind;

// All sizes are in points, the unit SensorsPainting draws in: the card's inner padding, its corner
// radius, the gap between rows and the dropdown's outer margin.
constexpr int cardPadding = 12;
constexpr int cardRadius = 10;
constexpr int rowSpacing = 4;
constexpr int contentMargin = 10;
// The width inside the dropdown's margins, and inside a card's padding.
constexpr double noticeWidth = SensorsPopoverContent::preferredWidth - 2 * contentMargin;
// Width for text wrapped inside a card: two dropdown margins and two card paddings less than the
// dropdown, so 44 points narrower than preferredWidth (2 × 10 + 2 × 12).
constexpr double sensorsPopoverContentCardContentWidth = noticeWidth - 2 * cardPadding;

// A text in one font and colour, optionally after a symbol: on one line, or wrapped over as many
// lines as it needs at the width it is given (ideally `wrapWidth`, less beside the dropdown's scroll
// bar), as tall as those lines.
class TextView final : public QWidget {
public:
    // Two modes: with `wrapWidth` the height follows the width through heightForWidth; without it
    // the widget gets a fixed one-line hint measured once, here.
    TextView(std::string text, FontSpec font, AdaptiveColor color,
             std::optional<std::string> symbol = std::nullopt, std::optional<double> wrapWidth = std::nullopt,
             QWidget* parent = nullptr)
        : QWidget(parent), text_(std::move(text)), font_(font), color_(color), symbol_(std::move(symbol)) {
        setAccessibleName(QString::fromStdString(text_));
        // Preferred both ways with height-for-width, so the layout asks heightForWidth for
        // whatever width it grants.
        if (wrapWidth) {
            wrapWidth_ = static_cast<int>(*wrapWidth);
            QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            policy.setHeightForWidth(true);
            setSizePolicy(policy);
        } else {
            // One line: the text's advance plus the room taken by any symbol, rounded up, and
            // exactly one line tall.
            const double width = SensorsPainting::measurer().advance(text_, font_) + symbolRoom();
            hint_ = QSize(static_cast<int>(std::ceil(width)), lineHeight());
            // Minimum horizontally lets the widget grow past its hint but never shrink below it;
            // the height stays fixed at one line.
            setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
            setMinimumHeight(hint_.height());
        }
    }
    // A wrapped text would ideally be `wrapWidth_` wide and as tall as its lines are at that
    // width.
    QSize sizeHint() const override {
        return wrapWidth_ ? QSize(*wrapWidth_, heightForWidth(*wrapWidth_)) : hint_;
    }
    QSize minimumSizeHint() const override {
        // A wrapped text may be squeezed to 40 points wide, for instance beside a scroll bar. Its
        // minimum height is taken at the current width once laid out (the ideal width before
        // that), so the lines drawn always fit.
        return wrapWidth_ ? QSize(40, heightForWidth(width() > 0 ? width() : *wrapWidth_)) : hint_;
    }
    // Only wrapped texts have a height that depends on width.
    bool hasHeightForWidth() const override { return wrapWidth_.has_value(); }
    // Line count times the font's line height, rounded up: 3 lines at 15.2 points give 45.6, so
    // 46.
    int heightForWidth(int width) const override {
        // A one-line text keeps its measured height at any width.
        if (!wrapWidth_) return hint_.height();
        return static_cast<int>(std::ceil(static_cast<double>(linesAt(width).size()) *
                                          SensorsPainting::measurer().lineHeight(font_)));
    }

protected:
    // The symbol is centred vertically on the first line; every line of text starts after the
    // symbol room, one line height below the previous one.
    void paintEvent(QPaintEvent*) override {
        SensorsPainting::paint(*this, [&](Canvas& canvas, AppearanceVariant appearance) {
            const double lineHeight = SensorsPainting::measurer().lineHeight(font_);
            const Color color = color_.resolve(appearance);
            if (symbol_) {
                const Size size = SensorsPainting::symbolSize(*symbol_, font_.size);
                SensorsPainting::drawSymbol(canvas, *symbol_, font_.size, {0, (lineHeight - size.height) / 2},
                                            color);
            }
            double top = 0;
            for (const std::string& line : linesAt(width())) {
                canvas.drawText(line, Point{symbolRoom(), top}, font_, color);
                top += lineHeight;
            }
        });
    }

private:
    // The symbol's width plus a 6-point gap before the text, or 0 when there is no symbol.
    double symbolRoom() const {
        return symbol_ ? SensorsPainting::symbolSize(*symbol_, font_.size).width + 6 : 0;
    }
    // The one-line height rounded up to whole pixels, for the fixed hint.
    int lineHeight() const {
        return static_cast<int>(std::ceil(SensorsPainting::measurer().lineHeight(font_)));
    }
    // The lines at `width`, kept for the last two widths asked (the ideal and the one laid out, which
    // the layout asks in turns).
    const std::vector<std::string>& linesAt(int width) const {
        // A one-line text is cached under width 0, so its single entry serves every width asked.
        if (!wrapWidth_) width = 0;
        for (const auto& [at, lines] : lines_)
            if (at == width) return lines;
        // At most two widths are cached: the oldest entry is dropped before a third is added.
        if (lines_.size() == 2) lines_.erase(lines_.begin());
        // Wraps at the width less the symbol room, never below 1 point, so a narrow layout cannot
        // hand wrap a zero or negative width.
        lines_.emplace_back(
            width, wrapWidth_ ? SensorsPainting::wrap(text_, font_, std::max(width - symbolRoom(), 1.0))
                              : std::vector<std::string>{text_});
        return lines_.back().second;
    }

    std::string text_;
    FontSpec font_;
    AdaptiveColor color_;
    std::optional<std::string> symbol_;
    /// The width a wrapped text would ideally have; none for a text on one line.
    std::optional<int> wrapWidth_;
    // Mutable because the const size queries and paintEvent fill it; each entry pairs a width with
    // its lines.
    mutable std::vector<std::pair<int, std::vector<std::string>>> lines_;
    // Set only for a one-line text; unused when `wrapWidth_` is set.
    QSize hint_;
};

// A borderless button: a text, optionally after a symbol, in one font and colour.
class TextButton final : public QAbstractButton {
public:
    // `fullWidth` makes the button expand horizontally across its layout; otherwise it keeps its
    // measured width. It is always fixed vertically.
    TextButton(std::string text, FontSpec font, AdaptiveColor color, std::optional<std::string> symbol,
               bool fullWidth, QWidget* parent = nullptr)
        : QAbstractButton(parent),
          text_(std::move(text)),
          font_(font),
          color_(color),
          symbol_(std::move(symbol)) {
        // The QAbstractButton text carries the label for accessibility; the drawing uses `text_`.
        setText(QString::fromStdString(text_));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const TextMeasurer& measurer = SensorsPainting::measurer();
        const double width = measurer.advance(text_, font_) + symbolRoom();
        // Text advance plus symbol room, rounded up, by the line height (truncated) plus 4 points
        // of padding.
        return {static_cast<int>(std::ceil(width)), static_cast<int>(measurer.lineHeight(font_)) + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        SensorsPainting::paint(*this, [&](Canvas& canvas, AppearanceVariant appearance) {
            const TextMeasurer& measurer = SensorsPainting::measurer();
            Color color = color_.resolve(appearance);
            // While pressed, the colour keeps 60% of its opacity.
            if (isDown()) color.alpha *= 0.6;
            // The text line is centred in the button's height; the symbol is centred on that same
            // height on its own.
            const double top = (height() - measurer.lineHeight(font_)) / 2;
            if (symbol_) {
                const Size size = SensorsPainting::symbolSize(*symbol_, font_.size);
                SensorsPainting::drawSymbol(canvas, *symbol_, font_.size, {0, (height() - size.height) / 2},
                                            color);
            }
            canvas.drawText(text_, Point{symbolRoom(), top}, font_, color);
        });
    }

private:
    double symbolRoom() const {
        return symbol_ ? SensorsPainting::symbolSize(*symbol_, font_.size).width + 6 : 0;
    }

    std::string text_;
    FontSpec font_;
    AdaptiveColor color_;
    std::optional<std::string> symbol_;
};

// A card: an optional title with a trailing element, and the content below.
class CardView final : public QWidget {
public:
    // The title line is added only when there is a title or a trailing widget. With no title, a
    // stretch pushes the trailing widget to the right edge.
    CardView(std::optional<std::string> title, QWidget* trailing, QWidget* parent = nullptr)
        : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        // The top padding is 2 points less than the other sides.
        column->setContentsMargins(cardPadding, cardPadding - 2, cardPadding, cardPadding);
        column->setSpacing(8);
        if (title || trailing) {
            auto* line = new QHBoxLayout;
            line->setSpacing(6);
            if (title)
                line->addWidget(new TextView(*title, VNFont::section, SensorsPainting::primaryText), 1);
            else
                line->addStretch(1);
            if (trailing) line->addWidget(trailing, 0, Qt::AlignVCenter);
            column->addLayout(line);
        }
        // Callers add their rows to this inner layout; it has no margins of its own, since the
        // card's padding is set on the outer column.
        content_ = new QVBoxLayout;
        content_->setSpacing(rowSpacing);
        content_->setContentsMargins(0, 0, 0, 0);
        column->addLayout(content_);
    }
    QVBoxLayout* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent*) override {
        SensorsPainting::paint(*this, [&](Canvas& canvas, AppearanceVariant appearance) {
            // Inset by half a point so the 1-point stroke falls wholly inside the widget instead
            // of being half clipped at its edges.
            const Rect bounds =
                Rect{0, 0, static_cast<double>(width()), static_cast<double>(height())}.insetBy(0.5);
            const CanvasPath path = CanvasPath().addRoundedRect(bounds, cardRadius, cardRadius);
            // Both dark variants count as dark for the card's fill.
            const bool dark =
                appearance == AppearanceVariant::dark || appearance == AppearanceVariant::increasedDark;
            // A faint white wash on dark appearances and a mostly opaque white on light ones; the
            // stroke colour comes from the shared card stroke.
            canvas.setFillColor(dark ? Color::white(0.05) : Color::white(0.75));
            canvas.setStrokeColor(VNColor::cardStroke.resolve(appearance));
            canvas.setLineWidth(1);
            canvas.fillAndStrokePath(path);
        });
    }

private:
    QVBoxLayout* content_ = nullptr;
};

// A line of the unidentified-sensors list: label left, value right, no hover, hide or history.
class MetricLine final : public QWidget {
public:
    // Fixed at the label font's line height plus 2, so both texts sit 1 point below the top with a
    // point to spare beneath.
    MetricLine(std::string label, std::string value, QWidget* parent = nullptr)
        : QWidget(parent), label_(std::move(label)), value_(std::move(value)) {
        // Label and value read together for accessibility.
        setAccessibleName(QString::fromStdString(label_ + ", " + value_));
        setFixedHeight(static_cast<int>(SensorsPainting::measurer().lineHeight(VNFont::label)) + 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        SensorsPainting::paint(*this, [&](Canvas& canvas, AppearanceVariant appearance) {
            const TextMeasurer& measurer = SensorsPainting::measurer();
            const Color color = SensorsPainting::primaryText.resolve(appearance);
            const double valueWidth = measurer.advance(value_, VNFont::value);
            canvas.drawText(label_, Point{0, 1}, VNFont::label, color);
            // The value is right-aligned by starting it its own advance before the right edge.
            canvas.drawText(value_, Point{width() - valueWidth, 1}, VNFont::value, color);
        });
    }

private:
    std::string label_;
    std::string value_;
};

// The small indeterminate progress indicator: eight spokes whose brightest turns around.
class ProgressIndicator final : public QWidget {
public:
    // 14 × 14 points; every 100 ms the brightest spoke moves one of eight places.
    explicit ProgressIndicator(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(14, 14);
        timer_.setInterval(100);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            // Phase stays in 0–7, so after spoke 7 the cycle starts again at 0.
            phase_ = (phase_ + 1) % 8;
            update();
        });
    }

protected:
    // The timer runs only while the indicator is shown, so a hidden card does not keep repainting.
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override {
        SensorsPainting::paint(*this, [&](Canvas& canvas, AppearanceVariant appearance) {
            const Color base = VNColor::textSecondary.resolve(appearance);
            canvas.setLineWidth(1.6);
            canvas.setLineCap(LineCap::round);
            for (int spoke = 0; spoke < 8; ++spoke) {
                // Spokes are 45° apart, starting at the positive x axis.
                const double angle = spoke * M_PI / 4;
                // The spoke at the phase is fully opaque, and each spoke after it loses a ninth.
                // With phase 3, spoke 3 is at 1, spoke 4 at 0.89, and spoke 2, seven steps on, at
                // 0.22.
                const double fade = 1.0 - ((spoke - phase_ + 8) % 8) / 9.0;
                Color spokeColor = base;
                spokeColor.alpha *= fade;
                canvas.setStrokeColor(spokeColor);
                // Each spoke runs from radius 3.2 to radius 6 around the centre (7, 7).
                const Point from{7 + 3.2 * std::cos(angle), 7 + 3.2 * std::sin(angle)};
                const Point to{7 + 6 * std::cos(angle), 7 + 6 * std::sin(angle)};
                canvas.strokePath(CanvasPath().moveTo(from).lineTo(to));
            }
        });
    }

private:
    QTimer timer_;
    int phase_ = 0;
};

// A wrapped secondary-colour line after a warning triangle, as wide as the space inside the
// dropdown's margins.
QWidget* noticeLine(const std::string& text) {
    return new TextView(text, VNFont::detail, VNColor::textSecondary, std::string("exclamationmark.triangle"),
                        noticeWidth);
}

// The widget the card column moves, holding the card built inside it.
QWidget* cardHolder(const std::string& id) {
    // The holder's layout has no margins or spacing, so the card added later fills the holder
    // exactly.
    auto* holder = popoverCard(new QWidget, id);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return holder;
}

// Gives a bare layout a widget, for places that take only widgets: a layout-in-card line and the
// scroll area's content.
QWidget* wrapped(QLayout* layout) {
    auto* widget = new QWidget;
    widget->setLayout(layout);
    return widget;
}

}  // namespace

// Sets the appearance property first, so every descendant resolves light colours until
// setAppearance says otherwise.
SensorsPopoverContent::SensorsPopoverContent(SensorsViewModel& model, ViewEnvironment environment,
                                             QWidget* parent)
    : QWidget(parent), model_(model) {
    setProperty(SensorsPainting::appearanceProperty, static_cast<int>(AppearanceVariant::light));
    // The width is fixed; the height is set in apply() from the layout's height for that width.
    setFixedWidth(preferredWidth);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(contentMargin, contentMargin, contentMargin, contentMargin);
    layout_->setSpacing(0);
    column_ = new ReorderableCards(ModuleKind::sensors, {}, std::move(environment));
    // A fan hidden from the card comes back from the card's own menu.
    column_->addCardItems = [this](QMenu& menu, const std::string& id) {
        // Only the fans card's menu gets extra items.
        if (id != SensorCardID::fans) return;
        bool first = true;
        for (const SensorFanRow& fan : model_.fans()) {
            const std::string rowID = SensorRowID::fan(fan.index);
            if (!model_.isHidden(rowID)) continue;
            // std::exchange returns the old `first` and clears it, so one separator goes before
            // the first hidden fan's item only.
            if (std::exchange(first, false)) menu.addSeparator();
            QAction* show =
                menu.addAction(QString::fromStdString(SensorTexts::showRow(model_.fanTitle(fan))));
            // `rowID` is captured by value; the action brings that fan's row back through the
            // model.
            QObject::connect(show, &QAction::triggered, this, [this, rowID] { model_.showAgain(rowID); });
        }
    };
    layout_->addWidget(column_);
    // The first closure only reads the model through describe(); the second is called on a change
    // and schedules a refresh.
    observation_ = Observation::rearming([this] { (void)describe(); }, [this] { schedule(); });
    // Builds the first content at once rather than waiting for a change.
    refresh();
}

SensorsPopoverContent::SensorsPopoverContent(SensorsViewModel& model, QWidget* parent)
    : SensorsPopoverContent(model, ViewEnvironment{}, parent) {}

// Cancelled here so no change notification reaches a destroyed widget.
SensorsPopoverContent::~SensorsPopoverContent() { observation_.cancel(); }

namespace {

// Fan control asked for its approval again: only while it is switched on, where an answer can change
// what the fans card shows (waiting, refused, approved).
void readFanApproval(SensorsViewModel& model) {
    // Nothing is asked without fan control, without its state, or while it is off.
    FanControlViewModel* control = model.fanControl();
    if (control != nullptr && control->state() && control->state()->isOn())
        control->actions().refreshStatus();
}

}  // namespace

void SensorsPopoverContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The repeating timer is made once, on the first showing, and is owned by this widget.
    if (approvalReads_ == nullptr) {
        approvalReads_ = new QTimer(this);
        approvalReads_->setInterval(approvalInterval);
        connect(approvalReads_, &QTimer::timeout, this, [this] { readFanApproval(model_); });
    }
    // After the opening, never before it: the dropdown shows what the program holds at once.
    QTimer::singleShot(0, this, [this] { readFanApproval(model_); });
    // Repeats every approvalInterval for as long as the dropdown stays shown.
    approvalReads_->start();
}

void SensorsPopoverContent::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Stops the repeated reads while hidden; the next showing starts them again.
    if (approvalReads_ != nullptr) approvalReads_->stop();
}

// Widgets find the appearance on their ancestors, so after the property changes each descendant is
// asked to repaint, not only this widget.
void SensorsPopoverContent::setAppearance(AppearanceVariant appearance) {
    setProperty(SensorsPainting::appearanceProperty, static_cast<int>(appearance));
    update();
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
}

// True only when fan control exists, has a state and that state shows control; fanSectionRows
// receives it to decide what the fan rows carry.
bool SensorsPopoverContent::fanControlTakesPart() const {
    const FanControlViewModel* control = model_.fanControl();
    return control != nullptr && control->state() && control->state()->showsControl();
}

// A by-value snapshot of everything the dropdown shows, built through the same helpers each time.
// refresh() compares successive snapshots, and the observation's read closure calls it to read the
// model.
SensorsPopoverContent::Shown SensorsPopoverContent::describe() const {
    Shown shown;
    shown.children = sensorsDropdownChildren(model_);
    shown.header =
        SensorsGaugeHeader::items(model_, SensorsGaugeHeader::sharedFigures(), SensorsPainting::measurer());
    shown.temperatures = temperatureSectionRows(model_);
    shown.fans = fanSectionRows(model_, fanControlTakesPart());
    // `fanStatus` stays empty without fan control.
    if (const FanControlViewModel* control = model_.fanControl())
        shown.fanStatus = FanControls::cardStatus(*control);
    shown.power = powerCards(model_);
    shown.frequency = frequencySection(model_);
    shown.others = othersSection(model_);
    shown.pinned = model_.pinnedRowID();
    return shown;
}

void SensorsPopoverContent::schedule() {
    // Any number of changes in one turn of the event loop lead to a single refresh on the next
    // turn.
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void SensorsPopoverContent::refresh() {
    // Cleared first, so a change noticed during this refresh schedules another one.
    pending_ = false;
    Shown shown = describe();
    // An identical snapshot changes nothing.
    if (shown_ && *shown_ == shown) return;
    // Copies the previous snapshot with the new pin in it; if the copy then equals the new
    // snapshot, the pin is the only difference.
    const bool onlyPin = shown_ && [&] {
        Shown without = *shown_;
        without.pinned = shown.pinned;
        return without == shown;
    }();
    shown_ = std::move(shown);
    // A pin change only repaints the existing rows; no card is rebuilt.
    if (onlyPin) {
        for (auto& [id, row] : rows_)
            row->update();
        return;
    }
    // Any other change goes through apply(), which rebuilds only cards whose shape changed.
    apply(*shown_);
}

// Rows are reused by id, so a row that stays keeps its widget and its pointer state. New content
// is set only when it differs; a new row starts without a parent until a card's layout takes it.
SensorRowView* SensorsPopoverContent::takeRow(const SensorRowContent& content) {
    const auto found = rows_.find(content.id);
    if (found != rows_.end()) {
        SensorRowView* row = found->second;
        if (!(row->content() == content)) row->setContent(content);
        return row;
    }
    auto* row = new SensorRowView(model_, content);
    rows_.emplace(content.id, row);
    return row;
}

// The rows a child's card lists, or null for kinds without rows, for absent temperatures, or when
// no power card has the child's card id.
const std::vector<SensorRowContent>* SensorsPopoverContent::rowsOf(const SensorsDropdownChild& child,
                                                                   const Shown& shown) {
    switch (child.kind) {
        case Kind::fans:
            return &shown.fans;
        case Kind::temperatures:
            return shown.temperatures ? &*shown.temperatures : nullptr;
        case Kind::power:
        case Kind::adapter:
        case Kind::voltage:
            for (const SensorPowerCard& card : shown.power)
                if (card.cardID == child.cardID) return &card.rows;
            return nullptr;
        case Kind::frequency:
            return &shown.frequency.rows;
        default:
            return nullptr;
    }
}

// A card's make-up: its kind, its row ids and the fields that change its widgets. apply() rebuilds
// a card only when this differs from the shape it was built with; row values alone update in
// place.
std::optional<SensorsPopoverContent::CardShape> SensorsPopoverContent::shapeOf(
    const SensorsDropdownChild& child, const Shown& shown) {
    // Every field other than the kind starts empty.
    CardShape shape{child.kind, {}, {}, {}, {}, {}, {}, {}};
    if (const std::vector<SensorRowContent>* rows = rowsOf(child, shown)) {
        for (const SensorRowContent& row : *rows)
            shape.rows.push_back(row.id);
    }
    switch (child.kind) {
        case Kind::notice:
            // Notices are kept outside the card slots, in apply().
            return std::nullopt;
        case Kind::gauges:
            for (const SensorsGaugeHeader::Item& item : shown.header)
                shape.rings.push_back(item.id);
            return shape;
        case Kind::fans:
            // No fans card when there are no fan rows; otherwise fan controls follow the first
            // row's `hasMenu`, as in fansCard().
            if (shown.fans.empty()) return std::nullopt;
            shape.fanControls = shown.fans.front().hasMenu;
            shape.fanStatus = shown.fanStatus;
            return shape;
        case Kind::temperatures:
        case Kind::power:
        case Kind::adapter:
        case Kind::voltage:
            // No card when rowsOf() finds no rows for this child.
            if (!rowsOf(child, shown)) return std::nullopt;
            for (const SensorPowerCard& card : shown.power)
                if (card.cardID == child.cardID) shape.title = card.title;
            return shape;
        case Kind::frequency:
            // Nothing to show and nothing to offer (no energy counters here): no card.
            if (shown.frequency.rows.empty() && !shown.frequency.showsShowButton &&
                !shown.frequency.showsHideButton)
                return std::nullopt;
            // The frequency rows are dropped from the copy: their ids are already in `shape.rows`,
            // and their values update in place through takeRow().
            shape.frequency = shown.frequency;
            shape.frequency.rows.clear();
            return shape;
        case Kind::others:
            shape.others = shown.others;
            return shape;
    }
    // Reached only by a kind outside the cases above.
    return std::nullopt;
}

QWidget* SensorsPopoverContent::rowsCard(std::string title, const std::vector<SensorRowContent>& rows,
                                         QWidget* trailing) {
    // Each row is reused or made through takeRow(), and adding it to the card's layout reparents
    // it into the card.
    auto* card = new CardView(std::move(title), trailing);
    for (const SensorRowContent& content : rows)
        card->content()->addWidget(takeRow(content));
    return card;
}

FanCurveFooter* SensorsPopoverContent::fanCurveFooter() const { return fanCurveFooter_.data(); }

QWidget* SensorsPopoverContent::fansCard(const std::vector<SensorRowContent>& rows,
                                         const std::optional<FanControlSectionModel::Status>& status) {
    // Fan control's views read the fan-control model themselves; the card only places them.
    FanControlViewModel* control = rows.front().hasMenu ? model_.fanControl() : nullptr;
    auto* card = new CardView(SensorTexts::fansCardTitle(), nullptr);
    // While the helper waits for its approval, or was refused it, the card says so first, as the
    // settings section does: no fan can be set until then.
    if (status) {
        card->content()->addWidget(new TextView(status->title, VNFont::label, SensorsPainting::primaryText,
                                                std::nullopt, sensorsPopoverContentCardContentWidth));
        if (status->detail)
            card->content()->addWidget(new TextView(*status->detail, VNFont::detail, VNColor::textSecondary,
                                                    std::nullopt, sensorsPopoverContentCardContentWidth));
        // Root's command, to select or copy rather than retype.
        if (status->command) {
            auto* command = new ApprovalCommandField;
            command->setObjectName(QStringLiteral("sensors.fans.approvalCommand"));
            command->setCommand(*status->command);
            // As wide as the card leaves it (less beside a scroll bar): the line scrolls in the field.
            command->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            card->content()->addWidget(command);
        }
    }
    for (const SensorRowContent& content : rows) {
        SensorRowView* row = takeRow(content);
        card->content()->addWidget(row);
        // A reused row can still carry a mode menu from an earlier card, so rows without fan
        // control have it removed.
        if (control == nullptr || !content.fanIndex) {
            if (row->menu() != nullptr) row->setMenu(nullptr);
            continue;
        }
        // Each controllable fan gets its mode menu on the row and a fixed-speed control right
        // below it.
        const int index = static_cast<int>(*content.fanIndex);
        auto* menu = new FanModeMenu(*control, index);
        row->setMenu(menu);
        menu->refresh();
        card->content()->addWidget(new FanFixedControl(*control, index));
    }
    // One curve footer per fans card, and only with fan control.
    if (control != nullptr) {
        fanCurveFooter_ = new FanCurveFooter(*control);
        card->content()->addWidget(fanCurveFooter_);
    }
    return card;
}

QWidget* SensorsPopoverContent::makeCard(const SensorsDropdownChild& child, const Shown& shown) {
    switch (child.kind) {
        case Kind::notice:
            return noticeLine(child.notice);
        case Kind::gauges: {
            auto* card = new CardView(std::nullopt, nullptr);
            auto* line = new QHBoxLayout;
            line->setSpacing(0);
            // Stretch 1 for every gauge shares the width equally among them, top-aligned.
            line->setAlignment(Qt::AlignTop);
            for (const SensorsGaugeHeader::Item& item : shown.header) {
                auto* gauge = new HeaderGaugeView(model_, item);
                // Registered by id so later updates, lookups and anchor reports find each gauge.
                gauges_[item.id] = gauge;
                line->addWidget(gauge, 1);
            }
            card->content()->addLayout(line);
            return card;
        }
        case Kind::fans:
            // makeCard() may return null; the rebuild adds whatever it returns to the holder.
            if (shown.fans.empty()) return nullptr;
            return fansCard(shown.fans, shown.fanStatus);
        case Kind::temperatures:
            if (!shown.temperatures) return nullptr;
            return rowsCard(SensorTexts::temperatureCardTitle(), *shown.temperatures);
        case Kind::power:
        case Kind::adapter:
        case Kind::voltage:
            for (const SensorPowerCard& card : shown.power)
                if (card.cardID == child.cardID) return rowsCard(card.title, card.rows);
            return nullptr;
        case Kind::frequency: {
            QWidget* trailing = nullptr;
            if (shown.frequency.showsHideButton) {
                auto* hide = new TextButton(SensorTexts::hideCPUFrequencyAndPower(), VNFont::caption,
                                            VNColor::textSecondary, std::nullopt, false);
                QObject::connect(hide, &QAbstractButton::clicked, this,
                                 [this] { model_.setShowsCPUPerformance(false); });
                trailing = hide;
            }
            // rowsCard() builds a CardView, so the cast gives access to its content layout for the
            // extra widgets.
            auto* card = static_cast<CardView*>(
                rowsCard(SensorTexts::frequencyCardTitle(), shown.frequency.rows, trailing));
            // The show button and its cost note go below any rows.
            if (shown.frequency.showsShowButton) {
                auto* show = new TextButton(SensorTexts::showCPUFrequencyAndPower(), VNFont::label,
                                            SensorsPainting::accent(),
                                            std::string("gauge.with.dots.needle.67percent"), true);
                QObject::connect(show, &QAbstractButton::clicked, this,
                                 [this] { model_.setShowsCPUPerformance(true); });
                card->content()->addWidget(show);
                card->content()->addWidget(new TextView(SensorTexts::cpuFiguresCostNote(), VNFont::detail,
                                                        VNColor::textTertiary, std::nullopt,
                                                        sensorsPopoverContentCardContentWidth));
            }
            return card;
        }
        case Kind::others: {
            using Content = SensorOthersSection::Content;
            QWidget* trailing = nullptr;
            if (shown.others.showsHideButton) {
                auto* hide = new TextButton(SensorTexts::hide(), VNFont::caption, VNColor::textSecondary,
                                            std::nullopt, false);
                QObject::connect(hide, &QAbstractButton::clicked, this,
                                 [this] { model_.setIsOthersExpanded(false); });
                trailing = hide;
            }
            auto* card = new CardView(SensorTexts::otherCardTitle(), trailing);
            switch (shown.others.content) {
                case Content::showButton: {
                    auto* show = new TextButton(SensorTexts::showUnidentifiedSensors(), VNFont::label,
                                                SensorsPainting::accent(), std::string("list.bullet"), true);
                    QObject::connect(show, &QAbstractButton::clicked, this,
                                     [this] { model_.setIsOthersExpanded(true); });
                    card->content()->addWidget(show);
                    card->content()->addWidget(new TextView(
                        SensorTexts::unidentifiedSensorsNote(), VNFont::detail, VNColor::textTertiary,
                        std::nullopt, sensorsPopoverContentCardContentWidth));
                    break;
                }
                case Content::searching: {
                    auto* line = new QHBoxLayout;
                    line->setContentsMargins(0, 0, 0, 0);
                    line->setSpacing(6);
                    line->addWidget(new ProgressIndicator, 0, Qt::AlignVCenter);
                    line->addWidget(
                        new TextView(SensorTexts::lookingForSensors(), VNFont::detail, VNColor::textSecondary,
                                     std::nullopt, sensorsPopoverContentCardContentWidth - 20),
                        1);
                    card->content()->addWidget(wrapped(line));
                    break;
                }
                case Content::noMoreSensors:
                    card->content()->addWidget(new TextView(SensorTexts::noMoreSensors(), VNFont::detail,
                                                            VNColor::textSecondary, std::nullopt,
                                                            sensorsPopoverContentCardContentWidth));
                    break;
                case Content::list: {
                    auto* list = new QVBoxLayout;
                    // The 10-point right margin keeps the values clear of the 6-point scroll bar.
                    list->setContentsMargins(0, 0, 10, 0);
                    list->setSpacing(rowSpacing);
                    // Lines have a fixed height from construction, so their total height is known
                    // before any layout.
                    int height = 0;
                    for (const SensorOthersSection::Line& entry : shown.others.lines) {
                        auto* line = new MetricLine(entry.label, entry.value);
                        height += line->height() + rowSpacing;
                        list->addWidget(line);
                    }
                    auto* scroll = new QScrollArea;
                    scroll->setObjectName("sensors.others.list");
                    scroll->setFrameShape(QFrame::NoFrame);
                    scroll->setWidgetResizable(true);
                    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                    // A thin overlay-like indicator rather than the platform style's full scroll bar.
                    scroll->verticalScrollBar()->setStyleSheet(
                        "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
                        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 0.55); border-radius: "
                        "3px;"
                        " min-height: 24px; }"
                        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: "
                        "transparent; }");
                    scroll->setWidget(wrapped(list));
                    // Both the content and the viewport stay unfilled, so the card's own fill
                    // shows through.
                    scroll->widget()->setAutoFillBackground(false);
                    scroll->viewport()->setAutoFillBackground(false);
                    // The last spacing is not needed: 5 lines of 17 points give 5 × (17 + 4) − 4 =
                    // 101. The list stops at othersListHeight and scrolls beyond it.
                    scroll->setFixedHeight(std::min(height - rowSpacing, static_cast<int>(othersListHeight)));
                    card->content()->addWidget(scroll);
                    break;
                }
            }
            return card;
        }
    }
    return nullptr;
}

void SensorsPopoverContent::clear(Slot& slot, const Shown& shown) {
    // True when any card of the new snapshot lists a row with this id, whichever card that is.
    const auto listed = [&](const std::string& id) {
        return std::any_of(
            shown.children.begin(), shown.children.end(), [&](const SensorsDropdownChild& child) {
                const std::vector<SensorRowContent>* rows = rowsOf(child, shown);
                return rows &&
                       std::any_of(rows->begin(), rows->end(), [&](const auto& row) { return row.id == id; });
            });
    };
    // Rows that stay carry the pointer's state: they move to the card built anew.
    for (const std::string& id : slot.shape.rows) {
        // A row may already have been removed by another card's clearing.
        const auto found = rows_.find(id);
        if (found == rows_.end()) continue;
        if (listed(id)) {
            // Detached from the card so deleting the card leaves it intact; it is shown again in
            // apply() after a rebuild.
            found->second->setParent(nullptr);
        } else {
            // A row no longer listed anywhere is deleted along with its entry.
            delete found->second;
            rows_.erase(found);
        }
    }
    // The gauges die with their card, so their lookup map is emptied with it.
    if (slot.shape.kind == Kind::gauges) gauges_.clear();
    // The holder stays; only the card inside it is deleted, and a new one may take its place.
    delete slot.card;
    slot.card = nullptr;
}

void SensorsPopoverContent::apply(const Shown& shown) {
    bool built = false;
    std::vector<std::string> texts;
    for (const SensorsDropdownChild& child : shown.children)
        if (child.kind == Kind::notice) texts.push_back(child.notice);
    // The notice lines are remade only when the notice texts change.
    if (texts != noticeTexts_ || notices_.size() != texts.size()) {
        // The column deletes the old lines once they are no longer listed.
        notices_.clear();
        for (const std::string& text : texts)
            notices_.push_back(noticeLine(text));
        noticeTexts_ = std::move(texts);
        built = true;
    }

    // First every card that goes or changes its make-up lets go of its rows, then the cards are built:
    // a row may pass from one card to another.
    std::vector<std::pair<const SensorsDropdownChild*, CardShape>> cards;
    // Only children with a card id get a slot; notices have theirs above.
    for (const SensorsDropdownChild& child : shown.children) {
        if (!child.cardID) continue;
        if (std::optional<CardShape> shape = shapeOf(child, shown))
            cards.emplace_back(&child, std::move(*shape));
    }
    for (auto& [id, slot] : slots_) {
        const auto kept = std::find_if(cards.begin(), cards.end(),
                                       [&](const auto& card) { return *card.first->cardID == id; });
        // A card whose id is gone, or whose shape changed, is cleared before any card is built.
        if (kept == cards.end() || kept->second != slot.shape) clear(slot, shown);
    }
    std::map<std::string, Slot, std::less<>> slots;
    std::vector<QWidget*> children = notices_;
    for (auto& [child, shape] : cards) {
        const std::string id(*child->cardID);
        Slot slot;
        // A kept slot is moved out of `slots_`, so what remains there afterwards is the slots that
        // are no longer listed.
        if (const auto found = slots_.find(id); found != slots_.end()) {
            slot = found->second;
            slots_.erase(found);
        } else {
            // A new id gets a fresh holder, and the card is built into it below.
            slot.holder = cardHolder(id);
        }
        // A card that survived keeps its widgets: its rows take new content through takeRow(), and
        // its gauges get their new items.
        if (slot.card) {
            if (const std::vector<SensorRowContent>* rows = rowsOf(*child, shown))
                for (const SensorRowContent& content : *rows)
                    takeRow(content);
            if (shape.kind == Kind::gauges)
                for (const SensorsGaugeHeader::Item& item : shown.header)
                    if (HeaderGaugeView* ring = gauge(item.id)) ring->setItem(item);
        } else {
            // A slot without a card, whether cleared or new, has its card built and its shape
            // recorded.
            slot.card = makeCard(*child, shown);
            slot.shape = std::move(shape);
            slot.holder->layout()->addWidget(slot.card);
            slot.card->show();
            // The holder's moves and resizes reach eventFilter(), so the anchors follow when the
            // column moves a card.
            slot.holder->installEventFilter(this);
            built = true;
        }
        // Holders are handed over in the order of the snapshot's children, after the notice lines.
        children.push_back(slot.holder);
        slots.emplace(id, slot);
    }
    // What is left goes with its holder, which the column deletes.
    slots_ = std::move(slots);
    column_->setCards(std::move(children));
    // Without a new card or notice, the sizes and anchors stay as they are.
    if (!built) return;
    ++rebuilds_;
    // A row that was detached and put into a new card is hidden by the reparenting, so every row
    // is shown again.
    for (auto& [id, row] : rows_)
        row->show();
    // The layout is activated first, so the height it reports for the fixed width is current; the
    // widget takes that height.
    layout_->activate();
    resize(width(), layout_->totalHeightForWidth(width()));
    reportAnchors();
}

bool SensorsPopoverContent::eventFilter(QObject* watched, QEvent* event) {
    // The column moved or resized a card: the rows in it stand elsewhere now.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) reportFrames();
    return QWidget::eventFilter(watched, event);
}

void SensorsPopoverContent::setAnchorReporter(AnchorReporter reporter) {
    anchorReporter_ = std::move(reporter);
    // The new reporter gets the current frames at once.
    reportAnchors();
}

// A new size moves the rows, so the frames are sent again.
void SensorsPopoverContent::resizeEvent(QResizeEvent*) { reportAnchors(); }

void SensorsPopoverContent::reportAnchors() {
    if (!anchorReporter_) return;
    // Activating the layout first makes the child geometry current before the frames are read.
    layout_->activate();
    reportFrames();
}

void SensorsPopoverContent::reportFrames() {
    if (!anchorReporter_) return;
    const auto report = [&](QWidget* widget, const std::string& anchorID) {
        // A row between cards (let go by its old card, not yet in its new one) stands nowhere yet.
        if (!isAncestorOf(widget)) return;
        // Frames are reported in this widget's coordinates.
        const QPoint origin = widget->mapTo(this, QPoint(0, 0));
        anchorReporter_(anchorID,
                        Rect{static_cast<double>(origin.x()), static_cast<double>(origin.y()),
                             static_cast<double>(widget->width()), static_cast<double>(widget->height())});
    };
    // Every kept row, every registered gauge and, while visible, the curve footer's edit button
    // get a frame.
    for (const auto& [id, row] : rows_)
        report(row, row->anchorID());
    for (const auto& [id, gauge] : gauges_)
        report(gauge, SensorRowID::sidePanelAnchor(gauge->anchorKey()));
    if (fanCurveFooter_ && fanCurveFooter_->isVisible())
        report(&fanCurveFooter_->editButton(), FanCurveEditorPanel::anchorID);
}

SensorRowView* SensorsPopoverContent::row(std::string_view id) const {
    // Null when no row has this id.
    const auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : found->second;
}

HeaderGaugeView* SensorsPopoverContent::gauge(std::string_view id) const {
    // Null when no gauge has this id.
    const auto found = gauges_.find(id);
    return found == gauges_.end() ? nullptr : found->second;
}

// The card ids in the column's current order, as the column reports it.
std::vector<std::string> SensorsPopoverContent::cardIDs() const { return column_->order(); }

void SensorsPopoverContent::paintEvent(QPaintEvent*) {
    SensorsPainting::paint(*this, [&](Canvas& canvas, AppearanceVariant appearance) {
        // The whole widget is filled with the dropdown's background for the current appearance.
        canvas.setFillColor(VNColor::popoverBackground.resolve(appearance));
        canvas.fillPath(
            CanvasPath().addRect(Rect{0, 0, static_cast<double>(width()), static_cast<double>(height())}));
    });
}

// Accepted so a press on the background does not pass on to the parent.
void SensorsPopoverContent::mousePressEvent(QMouseEvent* event) { event->accept(); }

void SensorsPopoverContent::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Only a left-button release counts as a background click for the model.
    if (event->button() == Qt::LeftButton) model_.backgroundClick();
}

}  // namespace varnel
