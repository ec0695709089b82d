#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

namespace varnel {

/// What the consumers of one module need at the moment: a set of options over one 16-bit raw
/// value. Bits 9 to 15 have no name; a raw value that carries them keeps them, and they take
/// part in equality and every set operation like the named bits.
class Demand {
public:
    using RawValue = std::uint16_t;

    constexpr Demand() noexcept = default;
    constexpr explicit Demand(RawValue rawValue) noexcept : raw_(rawValue) {}
    /// The union of the given options.
    constexpr Demand(std::initializer_list<Demand> options) noexcept {
        for (Demand option : options)
            raw_ |= option.raw_;
    }

    static const Demand menuBar;     ///< 0x1: shown in the menu bar
    static const Demand detail;      ///< 0x2: the dropdown is open; detailed figures at the detail interval
    static const Demand gpuUsage;    ///< 0x4: GPU use alone (fan control); kept while the user is away
    static const Demand perCore;     ///< 0x8: per-core and per-level CPU figures
    static const Demand processes;   ///< 0x10: top-process lists, read only together with detail
    static const Demand gpu;         ///< 0x20: a full GPU sample, on the cpu module's demand
    static const Demand diskSpace;   ///< 0x40: the space figures of the volumes
    static const Demand background;  ///< 0x80: reading for the history only, at the background interval
    static const Demand live;        ///< 0x100: the live cadence, the plan's fastest interval
    static const Demand visible;     ///< menuBar and detail (0x3)

    constexpr RawValue rawValue() const noexcept { return raw_; }
    constexpr bool isEmpty() const noexcept { return raw_ == 0; }

    /// True exactly when background is set and neither menuBar nor detail is; the other bits do
    /// not matter.
    constexpr bool isBackgroundOnly() const noexcept { return (raw_ & 0x83U) == 0x80U; }

    /// True when every bit of `other` is present.
    constexpr bool contains(Demand other) const noexcept { return (raw_ & other.raw_) == other.raw_; }
    constexpr bool isSubsetOf(Demand other) const noexcept { return other.contains(*this); }
    constexpr bool isSupersetOf(Demand other) const noexcept { return contains(other); }
    constexpr bool isDisjointWith(Demand other) const noexcept { return (raw_ & other.raw_) == 0; }

    constexpr Demand unionWith(Demand other) const noexcept { return Demand(RawValue(raw_ | other.raw_)); }
    constexpr Demand intersection(Demand other) const noexcept { return Demand(RawValue(raw_ & other.raw_)); }
    constexpr Demand symmetricDifference(Demand other) const noexcept {
        return Demand(RawValue(raw_ ^ other.raw_));
    }
    constexpr Demand subtracting(Demand other) const noexcept { return Demand(RawValue(raw_ & ~other.raw_)); }

    /// Inserts `other`; returns whether it brought a bit that was missing, with `other` itself.
    constexpr std::pair<bool, Demand> insert(Demand other) noexcept {
        const bool inserted = !contains(other);
        raw_ |= other.raw_;
        return {inserted, other};
    }
    /// Removes `other`'s bits; returns the bits that were removed, or nullopt when none was present.
    constexpr std::optional<Demand> remove(Demand other) noexcept {
        const Demand removed = intersection(other);
        raw_ &= RawValue(~other.raw_);
        if (removed.isEmpty()) return std::nullopt;
        return removed;
    }
    /// Inserts `other`; returns the bits it already shared, or nullopt when it shared none.
    constexpr std::optional<Demand> update(Demand other) noexcept {
        const Demand shared = intersection(other);
        raw_ |= other.raw_;
        if (shared.isEmpty()) return std::nullopt;
        return shared;
    }

    constexpr Demand operator|(Demand other) const noexcept { return unionWith(other); }
    constexpr Demand operator&(Demand other) const noexcept { return intersection(other); }
    constexpr Demand operator^(Demand other) const noexcept { return symmetricDifference(other); }
    constexpr Demand& operator|=(Demand other) noexcept { return *this = unionWith(other); }
    constexpr Demand& operator&=(Demand other) noexcept { return *this = intersection(other); }

    friend constexpr bool operator==(Demand, Demand) noexcept = default;

private:
    RawValue raw_ = 0;
};

inline constexpr Demand Demand::menuBar(RawValue{0x1});
inline constexpr Demand Demand::detail(RawValue{0x2});
inline constexpr Demand Demand::gpuUsage(RawValue{0x4});
inline constexpr Demand Demand::perCore(RawValue{0x8});
inline constexpr Demand Demand::processes(RawValue{0x10});
inline constexpr Demand Demand::gpu(RawValue{0x20});
inline constexpr Demand Demand::diskSpace(RawValue{0x40});
inline constexpr Demand Demand::background(RawValue{0x80});
inline constexpr Demand Demand::live(RawValue{0x100});
inline constexpr Demand Demand::visible(RawValue{0x3});

}  // namespace varnel

template <>
struct std::hash<varnel::Demand> {
    std::size_t operator()(varnel::Demand demand) const noexcept { return demand.rawValue(); }
};
