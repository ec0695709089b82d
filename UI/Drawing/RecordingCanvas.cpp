/*
 * RecordingCanvas implements every Canvas call by appending one CanvasCall to calls_ rather than
 * drawing anything. Each record keeps the call's numeric arguments in `numbers`, any typed
 * arguments (path, colour, font, cap and so on) in their own fields, and a one-line text form
 * built from number() and describe(). All records go through add(); path operations go through
 * addPathCall(), and fillPathWithGradient rewrites the record it has just appended. Records are
 * appended in call order and are never merged or dropped, so log() returns the calls exactly as
 * made until clearLog() empties them.
 */
#include "UI/Drawing/RecordingCanvas.h"

#include <charconv>
#include <type_traits>

namespace varnel {

namespace {

// Joins the numbers with single spaces and adds no space at either end, so {0, 0, 0, 0.85} gives
// "0 0 0 0.85" and an empty list gives "".
std::string joinNumbers(std::initializer_list<double> values) {
    std::string out;
    for (double value : values) {
        if (!out.empty()) out += ' ';
        out += RecordingCanvas::number(value);
    }
    return out;
}

// Each name() overload returns "?" for a value outside its enumerators, such as one cast from an
// integer, so a description can always be built.
std::string_view name(LineCap cap) {
    switch (cap) {
        case LineCap::butt:
            return "butt";
        case LineCap::round:
            return "round";
        case LineCap::square:
            return "square";
    }
    return "?";
}

std::string_view name(LineJoin join) {
    switch (join) {
        case LineJoin::miter:
            return "miter";
        case LineJoin::round:
            return "round";
        case LineJoin::bevel:
            return "bevel";
    }
    return "?";
}

std::string_view name(BlendMode mode) {
    switch (mode) {
        case BlendMode::normal:
            return "normal";
        case BlendMode::clear:
            return "clear";
        case BlendMode::destinationOut:
            return "destinationOut";
    }
    return "?";
}

std::string_view name(TextAlignment alignment) {
    switch (alignment) {
        case TextAlignment::left:
            return "left";
        case TextAlignment::center:
            return "center";
        case TextAlignment::right:
            return "right";
    }
    return "?";
}

std::string_view name(FontWeight weight) {
    switch (weight) {
        case FontWeight::regular:
            return "regular";
        case FontWeight::medium:
            return "medium";
        case FontWeight::semibold:
            return "semibold";
        case FontWeight::bold:
            return "bold";
    }
    return "?";
}

// Writes the size, then the weight, then the optional flags. A 12-point bold font with tabular
// digits and the standard design gives "font 12 bold tabular"; the standard design adds nothing,
// and a false tabularDigits drops " tabular".
std::string describeFont(const FontSpec& font) {
    std::string out = "font " + RecordingCanvas::number(font.size) + " " + std::string(name(font.weight));
    if (font.tabularDigits) out += " tabular";
    if (font.design == FontDesign::rounded) out += " rounded";
    return out;
}

// Writes the components in the order red, green, blue, alpha, which is also the order the colour
// setters use in `numbers`.
std::string describeColor(Color color) {
    return joinNumbers({color.red, color.green, color.blue, color.alpha});
}

}  // namespace

// std::to_chars with no format or precision writes the shortest text that reads back as the same
// double, so 12.0 gives "12" and 6.75 gives "6.75". The end of the written text is result.ptr.
std::string RecordingCanvas::number(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// An empty path gives "". Each element is written as a verb followed by its numbers, and elements
// are separated by "; ".
std::string RecordingCanvas::describe(const CanvasPath& path) {
    std::string out;
    for (const auto& element : path.elements()) {
        if (!out.empty()) out += "; ";
        std::visit(
            [&out](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, CanvasPath::MoveTo>) {
                    out += "move " + joinNumbers({e.point.x, e.point.y});
                } else if constexpr (std::is_same_v<E, CanvasPath::LineTo>) {
                    out += "line " + joinNumbers({e.point.x, e.point.y});
                } else if constexpr (std::is_same_v<E, CanvasPath::Arc>) {
                    out += "arc " +
                           joinNumbers({e.center.x, e.center.y, e.radius, e.startAngle, e.endAngle}) +
                           (e.direction == ArcDirection::clockwise ? " cw" : " ccw");
                } else if constexpr (std::is_same_v<E, CanvasPath::RoundedRect>) {
                    // A rounded rectangle whose radii are both zero is logged as "rect" with four
                    // numbers. If either radius is non-zero it is logged as "roundedRect" with six
                    // numbers, the two radii last.
                    if (e.radiusX == 0 && e.radiusY == 0) {
                        out += "rect " + joinNumbers({e.rect.x, e.rect.y, e.rect.width, e.rect.height});
                    } else {
                        out += "roundedRect " + joinNumbers({e.rect.x, e.rect.y, e.rect.width, e.rect.height,
                                                             e.radiusX, e.radiusY});
                    }
                } else if constexpr (std::is_same_v<E, CanvasPath::Ellipse>) {
                    out += "ellipse " + joinNumbers({e.rect.x, e.rect.y, e.rect.width, e.rect.height});
                } else {
                    // Every variant alternative not matched above is written as "close".
                    out += "close";
                }
            },
            element);
    }
    return out;
}

// Copies the descriptions in record order; reserving first means the vector grows only once.
std::vector<std::string> RecordingCanvas::log() const {
    std::vector<std::string> lines;
    lines.reserve(calls_.size());
    for (const auto& call : calls_)
        lines.push_back(call.description);
    return lines;
}

// Returns the new record so that callers can fill in its typed fields. The reference is good only
// until the next append, because emplace_back may move the vector's storage.
CanvasCall& RecordingCanvas::add(CanvasCall::Kind kind, std::vector<double> numbers,
                                 std::string description) {
    CanvasCall& call = calls_.emplace_back();
    call.kind = kind;
    call.numbers = std::move(numbers);
    call.description = std::move(description);
    return call;
}

void RecordingCanvas::addPathCall(CanvasCall::Kind kind, std::string_view verb, const CanvasPath& path) {
    CanvasCall& call = add(kind, {}, std::string(verb) + " " + describe(path));
    call.path = path;
}

// save and restore carry no numbers. The recorder does not track their nesting; it only logs them
// in order.
void RecordingCanvas::save() { add(CanvasCall::Kind::save, {}, "save"); }
void RecordingCanvas::restore() { add(CanvasCall::Kind::restore, {}, "restore"); }

void RecordingCanvas::translate(double dx, double dy) {
    add(CanvasCall::Kind::translate, {dx, dy}, "translate " + joinNumbers({dx, dy}));
}

void RecordingCanvas::scale(double sx, double sy) {
    add(CanvasCall::Kind::scale, {sx, sy}, "scale " + joinNumbers({sx, sy}));
}

void RecordingCanvas::rotate(double radians) {
    add(CanvasCall::Kind::rotate, {radians}, "rotate " + number(radians));
}

// Logs the four components in `numbers` and in the description, and also keeps the whole colour in
// the record's `color` field.
void RecordingCanvas::setFillColor(Color color) {
    add(CanvasCall::Kind::setFillColor, {color.red, color.green, color.blue, color.alpha},
        "fillColor " + describeColor(color))
        .color = color;
}

void RecordingCanvas::setStrokeColor(Color color) {
    add(CanvasCall::Kind::setStrokeColor, {color.red, color.green, color.blue, color.alpha},
        "strokeColor " + describeColor(color))
        .color = color;
}

void RecordingCanvas::setLineWidth(double width) {
    add(CanvasCall::Kind::setLineWidth, {width}, "lineWidth " + number(width));
}

// The cap, join and blend setters carry no numbers. Each keeps its enum in a field and writes its
// name in the description.
void RecordingCanvas::setLineCap(LineCap cap) {
    add(CanvasCall::Kind::setLineCap, {}, "lineCap " + std::string(name(cap))).cap = cap;
}

void RecordingCanvas::setLineJoin(LineJoin join) {
    add(CanvasCall::Kind::setLineJoin, {}, "lineJoin " + std::string(name(join))).join = join;
}

void RecordingCanvas::setBlendMode(BlendMode mode) {
    add(CanvasCall::Kind::setBlendMode, {}, "blend " + std::string(name(mode))).blend = mode;
}

void RecordingCanvas::setMiterLimit(double limit) {
    add(CanvasCall::Kind::setMiterLimit, {limit}, "miterLimit " + number(limit));
}

// Both the phase and the lengths go into `numbers` and the description, phase first. A pattern {2,
// 3} with phase 1 gives numbers {1, 2, 3} and "lineDash 1 2 3"; an empty pattern gives just the
// phase.
void RecordingCanvas::setLineDash(std::vector<double> pattern, double phase) {
    std::string description = "lineDash " + number(phase);
    std::vector<double> numbers{phase};
    for (double length : pattern) {
        description += " " + number(length);
        numbers.push_back(length);
    }
    add(CanvasCall::Kind::setLineDash, std::move(numbers), std::move(description));
}

void RecordingCanvas::fillPathWithGradient(const CanvasPath& path, Point start, Color startColor, Point end,
                                           Color endColor) {
    // addPathCall first stores the path and a provisional "gradient <path>" description. This
    // method then reaches the new record through calls_.back() and replaces its numbers and
    // description.
    addPathCall(CanvasCall::Kind::fillPathWithGradient, "gradient", path);
    CanvasCall& call = calls_.back();
    call.numbers = {start.x,        start.y,          end.x,           end.y,
                    startColor.red, startColor.green, startColor.blue, startColor.alpha,
                    endColor.red,   endColor.green,   endColor.blue,   endColor.alpha};
    std::string from;
    // Joins the twelve numbers with single spaces, the same way joinNumbers does, so they sit
    // between the verb and the path.
    for (std::size_t i = 0; i < call.numbers.size(); ++i)
        from += (i ? " " : "") + number(call.numbers[i]);
    call.description = "gradient " + from + " " + describe(path);
    // Only the start colour goes into `color`; the end colour is recorded only in numbers[8..11].
    call.color = startColor;
}

void RecordingCanvas::fillPath(const CanvasPath& path) {
    addPathCall(CanvasCall::Kind::fillPath, "fill", path);
}

void RecordingCanvas::strokePath(const CanvasPath& path) {
    addPathCall(CanvasCall::Kind::strokePath, "stroke", path);
}

void RecordingCanvas::fillAndStrokePath(const CanvasPath& path) {
    addPathCall(CanvasCall::Kind::fillAndStrokePath, "fillAndStroke", path);
}

void RecordingCanvas::clip(const CanvasPath& path) { addPathCall(CanvasCall::Kind::clip, "clip", path); }

// The text is placed between the quotes as given. The description then lists the box, the
// alignment name, the font and the colour, for instance `text "Hi" box 0 0 40 12 center font 12
// regular tabular color 0 0 0 1`.
void RecordingCanvas::drawText(std::string_view text, Rect box, const FontSpec& font, Color color,
                               TextAlignment alignment) {
    CanvasCall& call = add(
        CanvasCall::Kind::drawTextInBox, {box.x, box.y, box.width, box.height},
        "text \"" + std::string(text) + "\" box " + joinNumbers({box.x, box.y, box.width, box.height}) + " " +
            std::string(name(alignment)) + " " + describeFont(font) + " color " + describeColor(color));
    call.text = text;
    call.font = font;
    call.color = color;
    call.alignment = alignment;
}

// The point form has no alignment; its `numbers` hold only the top-left x and y.
void RecordingCanvas::drawText(std::string_view text, Point topLeft, const FontSpec& font, Color color) {
    CanvasCall& call = add(CanvasCall::Kind::drawTextAtPoint, {topLeft.x, topLeft.y},
                           "text \"" + std::string(text) + "\" at " + joinNumbers({topLeft.x, topLeft.y}) +
                               " " + describeFont(font) + " color " + describeColor(color));
    call.text = text;
    call.font = font;
    call.color = color;
}

// The description holds the bitmap's pixel width and height, written with std::to_string, then "@"
// and the scale written with number(), then the destination rect. The pixel size is also kept as a
// Size of doubles, and the scale in imageScale.
void RecordingCanvas::drawImage(const Bitmap& image, Rect rect) {
    CanvasCall& call =
        add(CanvasCall::Kind::drawImage, {rect.x, rect.y, rect.width, rect.height},
            "image " + std::to_string(image.width()) + "x" + std::to_string(image.height()) + "@" +
                number(image.scale()) + " rect " + joinNumbers({rect.x, rect.y, rect.width, rect.height}));
    call.imagePixels = {static_cast<double>(image.width()), static_cast<double>(image.height())};
    call.imageScale = image.scale();
}

// Layer begins and ends are logged as they come, with no numbers, like save and restore.
void RecordingCanvas::beginTransparencyLayer() {
    add(CanvasCall::Kind::beginTransparencyLayer, {}, "beginLayer");
}
void RecordingCanvas::endTransparencyLayer() { add(CanvasCall::Kind::endTransparencyLayer, {}, "endLayer"); }

}  // namespace varnel
