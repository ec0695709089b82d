#pragma once

#include "UI/Drawing/TextMeasurer.h"

namespace varnel::testing {

/// Every byte 6 points wide, lines 12 points tall: texts measure predictably.
class SixPointMeasurer final : public TextMeasurer {
public:
    double advance(std::string_view text, const FontSpec&) const override {
        return 6.0 * static_cast<double>(text.size());
    }
    double ascender(const FontSpec&) const override { return 9; }
    double descender(const FontSpec&) const override { return -3; }
};

}  // namespace varnel::testing
