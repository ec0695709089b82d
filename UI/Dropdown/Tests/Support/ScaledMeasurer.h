#pragma once

// A measurer for the dropdown's rules: every code point is `perPoint` × the font's size wide, unless
// the text has a width of its own per point of size; every call is counted.

#include <map>
#include <string>
#include <vector>
#include "UI/Drawing/TextMeasurer.h"

namespace varnel::testing {

class ScaledMeasurer final : public TextMeasurer {
public:
    explicit ScaledMeasurer(double perPoint = 0.5) : perPoint_(perPoint) {}

    /// `text` measures `widthPerPoint` × size in any font.
    void set(std::string text, double widthPerPoint) { widths_[std::move(text)] = widthPerPoint; }

    double advance(std::string_view text, const FontSpec& font) const override {
        calls.push_back({std::string(text), font});
        if (auto found = widths_.find(std::string(text)); found != widths_.end())
            return found->second * font.size;
        double codePoints = 0;
        for (char c : text)
            codePoints += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        return codePoints * perPoint_ * font.size;
    }
    double ascender(const FontSpec& font) const override { return font.size * 0.8; }
    double descender(const FontSpec& font) const override { return -font.size * 0.2; }

    struct Call {
        std::string text;
        FontSpec font;
    };
    mutable std::vector<Call> calls;

private:
    double perPoint_;
    std::map<std::string, double> widths_;
};

}  // namespace varnel::testing
