#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "UI/Drawing/Bitmap.h"
#include "UI/Drawing/Canvas.h"
#include "UI/Drawing/CanvasFactory.h"
#include "UI/Drawing/FontSpec.h"
#include "UI/Drawing/SymbolTable.h"
#include "UI/Drawing/TextMeasurer.h"
#include "UI/MenuBar/MenuBarSnapshot.h"

namespace varnel {

/// The two switches every drawing call carries: `templateMode` draws for a template image (black ink
/// whose alpha alone carries the shading); `dark` draws for the dark appearance.
struct BarDrawFlags {
    bool templateMode = false;
    bool dark = false;
    friend constexpr bool operator==(const BarDrawFlags&, const BarDrawFlags&) = default;
};

/// The size of a picture: its width in whole points, the height 22 and the part of the width the
/// update dot takes (5 or 0).
struct BarPictureSize {
    double width = 0;
    double height = 22;
    double dotWidth = 0;
    friend constexpr bool operator==(const BarPictureSize&, const BarPictureSize&) = default;
};

/// A picture with its size in points; `image` is none when the picture is 0 pt wide.
struct BarRendering {
    std::optional<Bitmap> image;
    Size size;
};

/// A picture as a status item shows it: the bitmap (empty when none could be made), whether it is a
/// template image, and its size in points.
struct BarImage {
    Bitmap bitmap;
    bool isTemplate = false;
    Size size;
};

/// Turns menu bar snapshots into bitmaps: lays the parts out left to right 4 pt apart, draws each at
/// its place, adds the update dot. Owns the fonts of the menu bar texts, the tone colours, and two
/// caches that only grow (text widths of labels and templates; symbol images), both kept small since
/// shown values are never measured.
///
/// The measurer, symbol images and canvas factory are injected and must outlive the renderer; the
/// application builds one renderer and hands it to every user. User space is points with the origin
/// at the top left, y down, scaled by the snapshot's scale. Every part starts from the canvas's
/// default stroke state (line width 1, butt caps, miter joins), so no part's pixels depend on the
/// part before it. Main thread only; nothing here throws.
class MenuBarRenderer {
public:
    static constexpr double pictureHeight = 22;
    static constexpr double partGap = 4;
    static constexpr double updateDotWidth = 5;
    /// The gap between neighbouring columns of labelled values and of labelled bars.
    static constexpr double columnGap = 4;

    static constexpr FontSpec valueFont{12, FontWeight::medium, true, FontDesign::standard};
    static constexpr FontSpec stackedFont{9, FontWeight::semibold, true, FontDesign::standard};
    static constexpr FontSpec labelFont{8, FontWeight::bold, false, FontDesign::standard};
    static constexpr FontSpec columnLabelFont{7.5, FontWeight::semibold, false, FontDesign::standard};
    static constexpr FontSpec columnValueFont{11, FontWeight::semibold, true, FontDesign::standard};

    /// A text measured in one of the renderer's fonts.
    struct WidthKey {
        FontSpec font;
        std::string text;
        friend bool operator==(const WidthKey&, const WidthKey&) = default;
    };
    /// A symbol image: name, tone, the flags, and the scale (symbol images are raster here).
    struct SymbolKey {
        std::string name;
        BarTone tone;
        bool templateMode = false;
        bool dark = false;
        int scale = 2;
        friend bool operator==(const SymbolKey&, const SymbolKey&) = default;
    };

    MenuBarRenderer(const TextMeasurer& measurer, SymbolImages& symbols, CanvasFactory& canvases);
    MenuBarRenderer(const MenuBarRenderer&) = delete;
    MenuBarRenderer& operator=(const MenuBarRenderer&) = delete;

    /// Pictures drawn so far, by any of the picture operations.
    long renderCount() const noexcept { return renderCount_; }
    std::size_t widthCacheSize() const noexcept { return widthCache_.size(); }
    std::size_t symbolCacheSize() const noexcept { return symbolCache_.size(); }

    /// The width in points of one part; it never depends on the values the part shows.
    double partWidth(const BarPart& part);
    /// The picture size of a part list: the ceiling of the part widths plus 4 pt between parts plus
    /// 5 pt for the dot.
    BarPictureSize size(const std::vector<BarPart>& parts, bool updateDot);
    Size size(const MenuBarSnapshot& snapshot);
    /// The width of `text` in `font`, rounded up to a whole point; cached.
    double textWidth(std::string_view text, const FontSpec& font);
    /// The symbol image of `name` in the tone colour for the flags, at `scale`; cached. The empty image
    /// for an unknown name.
    const Bitmap& symbol(std::string_view name, BarTone tone, BarDrawFlags flags, int scale);
    /// The colour of a tone for the flags. Fixed tones: their opacity times `alpha`; a palette tone:
    /// its colour for the dark switch (template ignored) with opacity `alpha`.
    static Color color(BarTone tone, BarDrawFlags flags, double alpha = 1);

    /// Draws one part on `canvas` with its left edge at `x`, width `w`, quantised for `scale`.
    void drawPart(const BarPart& part, Canvas& canvas, double x, double w, int scale, BarDrawFlags flags);
    /// Draws the whole picture (parts and dot) on a canvas whose user space already is the picture's.
    void drawPicture(const MenuBarSnapshot& snapshot, Canvas& canvas, BarDrawFlags flags);

    /// The picture of a snapshot; none when it is 0 pt wide or its scale is below 1.
    std::optional<Bitmap> bitmap(const MenuBarSnapshot& snapshot, bool dark, bool templateMode);
    /// The picture in template mode exactly when the snapshot is a template, with its size in points;
    /// an empty bitmap of that size when none can be made.
    BarImage image(const MenuBarSnapshot& snapshot, bool dark);
    BarRendering render(const MenuBarSnapshot& snapshot, bool dark, bool templateMode);
    /// Draws the picture into `target`, reusing its buffer when its pixel size and scale are already
    /// the picture's (cleared first), else replacing it. False, with `target` made empty, when the
    /// picture is 0 pt wide or its scale is below 1.
    bool renderInto(const MenuBarSnapshot& snapshot, bool dark, bool templateMode, Bitmap& target);

private:
    struct WidthKeyView {
        FontSpec font;
        std::string_view text;
    };
    struct SymbolKeyView {
        std::string_view name;
        BarTone tone;
        bool templateMode;
        bool dark;
        int scale;
    };
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(const WidthKey& key) const noexcept { return (*this)(view(key)); }
        std::size_t operator()(const WidthKeyView& key) const noexcept;
        std::size_t operator()(const SymbolKey& key) const noexcept { return (*this)(view(key)); }
        std::size_t operator()(const SymbolKeyView& key) const noexcept;
    };
    struct KeyEqual {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const noexcept {
            return same(view(a), view(b));
        }
    };
    static WidthKeyView view(const WidthKey& key) noexcept { return {key.font, key.text}; }
    static WidthKeyView view(const WidthKeyView& key) noexcept { return key; }
    static SymbolKeyView view(const SymbolKey& key) noexcept {
        return {key.name, key.tone, key.templateMode, key.dark, key.scale};
    }
    static SymbolKeyView view(const SymbolKeyView& key) noexcept { return key; }
    static bool same(const WidthKeyView& a, const WidthKeyView& b) noexcept {
        return a.font == b.font && a.text == b.text;
    }
    static bool same(const SymbolKeyView& a, const SymbolKeyView& b) noexcept {
        return a.name == b.name && a.tone == b.tone && a.templateMode == b.templateMode && a.dark == b.dark &&
               a.scale == b.scale;
    }

    // One drawing step per part kind.
    void drawColumns(const BarPart::Columns& part, Canvas& canvas, double x, double w, double scale,
                     BarDrawFlags flags);
    void drawLine(const BarPart::Line& part, Canvas& canvas, double x, double w, double scale,
                  BarDrawFlags flags);
    void drawArea(const BarPart::Area& part, Canvas& canvas, double x, double w, double scale,
                  BarDrawFlags flags);
    void drawMirror(const BarPart::Mirror& part, Canvas& canvas, double x, double w, double scale,
                    BarDrawFlags flags);
    void drawCores(const std::vector<std::uint8_t>& heights, const std::vector<int>& levels,
                   const std::vector<BarTone>& tones, bool perCore, Canvas& canvas, double x, double scale,
                   BarDrawFlags flags);
    void drawRing(const BarPart::Ring& part, Canvas& canvas, double x, BarDrawFlags flags);
    void drawLevel(const BarPart::Level& part, Canvas& canvas, double x, double scale, BarDrawFlags flags);
    void drawComposition(const BarPart::Composition& part, Canvas& canvas, double x, double scale,
                         BarDrawFlags flags);
    void drawBattery(const BarPart::Battery& part, Canvas& canvas, double x, double scale,
                     BarDrawFlags flags);
    void drawStatusDot(const BarPart::StatusDot& part, Canvas& canvas, double x, BarDrawFlags flags);
    void drawSymbol(const BarPart::Symbol& part, Canvas& canvas, double x, int scale, BarDrawFlags flags);
    void drawText(const BarPart::Text& part, Canvas& canvas, double x, double w, BarDrawFlags flags);
    void drawStacked(const BarPart::Stacked& part, Canvas& canvas, double x, double w, BarDrawFlags flags);
    void drawSingle(const BarPart::Single& part, Canvas& canvas, double x, double w, BarDrawFlags flags);
    void drawLabeled(const BarPart::Labeled& part, Canvas& canvas, double x, BarDrawFlags flags);
    void drawLabeledBars(const BarPart::LabeledBars& part, Canvas& canvas, double x, double scale,
                         BarDrawFlags flags);
    void drawUpdateDot(Canvas& canvas, double width, BarDrawFlags flags);

    // Appends the runs of `values` (none: missing) at the series positions to path_; a run of one value
    // is a lone move.
    void appendRuns(const std::vector<std::optional<double>>& ys, double x, double w, int slots);
    // The scratch path, emptied; its storage is kept from picture to picture.
    CanvasPath& path() {
        path_.clear();
        return path_;
    }

    const TextMeasurer& measurer_;
    SymbolImages& symbols_;
    CanvasFactory& canvases_;
    long renderCount_ = 0;
    std::unordered_map<WidthKey, double, KeyHash, KeyEqual> widthCache_;
    std::unordered_map<SymbolKey, const Bitmap*, KeyHash, KeyEqual> symbolCache_;
    // Line heights L(font) = ceil(ascender − descender) of the five fonts, measured once.
    double valueLine_ = 0;
    double stackedLine_ = 0;
    double labelLine_ = 0;
    double columnLabelLine_ = 0;
    double columnValueLine_ = 0;
    // Scratch storage reused by every picture.
    CanvasPath path_;
    std::vector<std::optional<double>> total_;
    std::vector<std::optional<double>> next_;
    std::vector<std::optional<double>> ys_;
};

/// Whether two part lists, each with its update-dot switch, have the same shape: the same number of
/// parts, the same dot, and part by part the same case and the same width-deciding payload (symbol
/// name; level lists of cores; templates; labels). Values and tones are not compared.
bool sameBarShape(const std::vector<BarPart>& a, bool aDot, const std::vector<BarPart>& b, bool bDot);

}  // namespace varnel
