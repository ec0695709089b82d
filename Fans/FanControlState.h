#pragma once

#include <cstdint>

namespace varnel {

/// Why a fan was put back to automatic, or why its choice does not stand.
enum class FanControlIssue : std::uint8_t {
    thermalProtection,
    busy,
    rejected,
    notResponding,
    lowBattery,
    notAtConsole,
    restoredElsewhere,
};

/// The state of fan control as a whole. Equal by case and payload.
class FanControlState {
public:
    enum class Kind : std::uint8_t {
        unavailable,          ///< switched on, but it cannot work in this run (`unavailable()`)
        notOffered,           ///< this machine is not one fan control is offered on
        off,                  ///< offered, switched off
        requiresDeveloperID,  ///< the application is not signed so that the helper can be installed
        requiresApproval,     ///< the helper waits for an approval, or was refused it (`approval()`)
        ready,                ///< on and usable; no fan mode sent since the last reset
        active,               ///< a fan mode was sent to the helper and not yet undone
    };
    enum class Unavailable : std::uint8_t { failed, hardwareMismatch };
    /// Where the helper's approval stands: asked for and not yet answered, or refused.
    enum class Approval : std::uint8_t { waiting, denied };
    /// Why fan control is not offered: fans it was not tested with, or no fan at all.
    enum class NotOffered : std::uint8_t { notTestedOnThisMac, noFans };

    static FanControlState unavailable(Unavailable reason) {
        return FanControlState(Kind::unavailable, reason);
    }
    static FanControlState notOffered(NotOffered reason = NotOffered::notTestedOnThisMac) {
        FanControlState state(Kind::notOffered);
        state.notOffered_ = reason;
        return state;
    }
    static FanControlState off() { return FanControlState(Kind::off); }
    static FanControlState requiresDeveloperID() { return FanControlState(Kind::requiresDeveloperID); }
    static FanControlState requiresApproval(Approval approval = Approval::waiting) {
        FanControlState state(Kind::requiresApproval);
        state.approval_ = approval;
        return state;
    }
    static FanControlState ready() { return FanControlState(Kind::ready); }
    static FanControlState active() { return FanControlState(Kind::active); }

    Kind kind() const noexcept { return kind_; }
    /// The reason of `unavailable`; `failed` for every other case.
    Unavailable unavailableReason() const noexcept { return reason_; }
    /// The reason of `notOffered`; `notTestedOnThisMac` for every other case.
    NotOffered notOfferedReason() const noexcept { return notOffered_; }
    /// Where the approval of `requiresApproval` stands; `waiting` for every other case.
    Approval approval() const noexcept { return approval_; }

    /// False for `notOffered`, `off` and `requiresDeveloperID`, true otherwise.
    bool isOn() const noexcept {
        return kind_ != Kind::notOffered && kind_ != Kind::off && kind_ != Kind::requiresDeveloperID;
    }
    /// True for `ready` and `active` only.
    bool acceptsChoices() const noexcept { return kind_ == Kind::ready || kind_ == Kind::active; }

    friend bool operator==(const FanControlState& a, const FanControlState& b) noexcept {
        return a.kind_ == b.kind_ && (a.kind_ != Kind::unavailable || a.reason_ == b.reason_) &&
               (a.kind_ != Kind::notOffered || a.notOffered_ == b.notOffered_) &&
               (a.kind_ != Kind::requiresApproval || a.approval_ == b.approval_);
    }

private:
    explicit FanControlState(Kind kind, Unavailable reason = Unavailable::failed)
        : kind_(kind), reason_(reason) {}

    Kind kind_;
    Unavailable reason_;
    NotOffered notOffered_ = NotOffered::notTestedOnThisMac;
    Approval approval_ = Approval::waiting;
};

}  // namespace varnel
