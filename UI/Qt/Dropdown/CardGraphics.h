#pragma once

#include <optional>
#include <string>
#include <vector>
#include "UI/Charts/CompositionBar.h"
#include "UI/Dropdown/MetricRowContent.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/Qt/Dropdown/MetricRow.h"
#include "UI/Values/BatteryState.h"
#include "UI/Values/CoreLoad.h"

namespace varnel {

class TextMeasurer;

/// The 84-point ring of a summary card: line 7, opening 80°, and in its centre a column of the ring
/// word, the figure (with its optional unit) and an optional caption. Main thread.
/// Whether an edge of a drawing `span` points long at `scale` device pixels a point, moved from
/// `before` to `after` (shares of the span), moves less than an eighth of a device pixel: a move no
/// eye sees, so the widget keeps the picture drawn and does not repaint for it.
bool unseenMove(double before, double after, double span, double scale) noexcept;

class CardRing final : public CanvasWidget {
public:
    /// Which fitted figure size the ring uses: two decimals (the load) or a percentage.
    enum class FigureKind { decimal, percent };
    struct Content {
        double value = 0;
        AdaptiveColor color{};
        std::string word;
        std::string figure;
        std::optional<std::string> unit;
        AdaptiveColor figureColor{};
        std::optional<std::string> caption;
        AdaptiveColor captionColor{};
        friend bool operator==(const Content&, const Content&) = default;
    };
    static constexpr double side = 84;
    static constexpr double lineWidth = 7;
    static constexpr double gap = 80;

    explicit CardRing(FigureKind kind, QWidget* parent = nullptr);
    void setContent(Content content);
    const Content& content() const noexcept { return content_; }
    QSize sizeHint() const override { return {static_cast<int>(side), static_cast<int>(side)}; }

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;
    const Bitmap* backdrop(Size size, double scale, AppearanceVariant appearance) const override;

private:
    FigureKind kind_;
    Content content_;
    // The track, under every value.
    KeptPicture track_;
};

/// The cores card's columns, 44 points high, centred across the width. Main thread.
class CoreColumnsView final : public CanvasWidget {
public:
    explicit CoreColumnsView(QWidget* parent = nullptr);
    void setCores(std::vector<CoreLoad> cores);
    QSize sizeHint() const override;

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;
    const Bitmap* backdrop(Size size, double scale, AppearanceVariant appearance) const override;

private:
    // Where the columns stand across `width` points.
    Rect columnsRect(double width) const;

    std::vector<CoreLoad> cores_;
    // The columns' tracks, under every load; forgotten when the columns move.
    KeptPicture tracks_;
};

/// A 10-point composition bar across the width. Main thread.
class CompositionBarView final : public CanvasWidget {
public:
    explicit CompositionBarView(QWidget* parent = nullptr);
    void setBar(CompositionBar bar);
    const CompositionBar& bar() const noexcept { return bar_; }
    QSize sizeHint() const override { return {100, 10}; }

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;

private:
    bool unseenChange(const CompositionBar& next) const;

    CompositionBar bar_;
};

/// The battery glyph in a 72 × 32 frame, symbol 18 points, outline in the primary text colour, at
/// the given opacity. Main thread.
class BatteryGlyphView final : public CanvasWidget {
public:
    explicit BatteryGlyphView(QWidget* parent = nullptr);
    void set(double level, BatteryState state, AdaptiveColor fill, double opacity);
    double opacity() const noexcept { return opacity_; }
    QSize sizeHint() const override { return {72, 32}; }

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;

private:
    double level_ = 0;
    BatteryState state_ = BatteryState::discharging;
    AdaptiveColor fill_{};
    double opacity_ = 1;
};

/// A column of metric rows, 4 points apart, that follows a list of row contents: rows are rebuilt
/// when the labels or swatches change, otherwise only their values and help texts are set.
class MetricRowsBox final : public QWidget {
public:
    explicit MetricRowsBox(QWidget* parent = nullptr);
    void setRows(const std::vector<MetricRowContent>& rows);
    const std::vector<MetricRow*>& rows() const noexcept { return rows_; }

private:
    std::vector<MetricRowContent> shown_;
    std::vector<MetricRow*> rows_;
};

}  // namespace varnel
