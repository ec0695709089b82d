#pragma once

#include <cstdint>
#include <optional>

#include "Fans/FanCurve.h"

namespace varnel {

/// What the user chose for one fan: hold a speed (rpm), follow a preset's temperature curve, or
/// leave the fan to the system. Equal by case and payload.
class FanChoice {
public:
    enum class Kind : std::uint8_t { fixed, curve, automatic };

    static FanChoice fixed(double rpm) { return FanChoice(Kind::fixed, rpm, FanCurvePreset::custom); }
    static FanChoice curve(FanCurvePreset preset) { return FanChoice(Kind::curve, 0, preset); }
    static FanChoice automatic() { return FanChoice(Kind::automatic, 0, FanCurvePreset::custom); }

    Kind kind() const noexcept { return kind_; }
    /// The speed of `fixed`; nullopt for the other cases.
    std::optional<double> rpm() const noexcept {
        if (kind_ != Kind::fixed) return std::nullopt;
        return rpm_;
    }
    /// The preset of `curve`; nullopt for the other cases.
    std::optional<FanCurvePreset> preset() const noexcept {
        if (kind_ != Kind::curve) return std::nullopt;
        return preset_;
    }
    /// `fixed` or `curve`, whatever the GPU trigger.
    bool isManual() const noexcept { return kind_ != Kind::automatic; }

    friend bool operator==(const FanChoice& a, const FanChoice& b) noexcept {
        if (a.kind_ != b.kind_) return false;
        if (a.kind_ == Kind::fixed) return a.rpm_ == b.rpm_;
        if (a.kind_ == Kind::curve) return a.preset_ == b.preset_;
        return true;
    }

private:
    FanChoice(Kind kind, double rpm, FanCurvePreset preset) : kind_(kind), rpm_(rpm), preset_(preset) {}

    Kind kind_;
    double rpm_;
    FanCurvePreset preset_;
};

}  // namespace varnel
