#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <optional>

#include "Core/Samples/BatterySample.h"
#include "Core/Samples/CPUSample.h"
#include "Core/Samples/DisksSample.h"
#include "Core/Samples/GPUSample.h"
#include "Core/Samples/MemorySample.h"
#include "Core/Samples/NetworkSample.h"

namespace varnel {

/// The span arithmetic of a value that a TieredHistory aggregates. Specialise it for a new value
/// type; every specialisation provides, as static functions:
///   zero()              the neutral value of adding
///   adding(a, b)        a + b
///   divided(a, n)       a ÷ n (n is a sample count)
///   maximum(a, b)       fieldwise larger: b's field when a's field ≤ b's, else a's
///   minimum(a, b)       fieldwise smaller: b's field when b's field < a's, else a's
///   isFinite(a)         every present field is neither infinite nor NaN
template <typename T>
struct HistoryValueTraits;

/// A value type with equality and HistoryValueTraits.
template <typename T>
concept HistoryValue = std::equality_comparable<T> && requires(const T& a, const T& b, double n) {
    { HistoryValueTraits<T>::zero() } -> std::same_as<T>;
    { HistoryValueTraits<T>::adding(a, b) } -> std::same_as<T>;
    { HistoryValueTraits<T>::divided(a, n) } -> std::same_as<T>;
    { HistoryValueTraits<T>::maximum(a, b) } -> std::same_as<T>;
    { HistoryValueTraits<T>::minimum(a, b) } -> std::same_as<T>;
    { HistoryValueTraits<T>::isFinite(a) } -> std::same_as<bool>;
};

namespace history_detail {

// The larger and smaller of two numbers with the tie and NaN rules of every history value.
constexpr double larger(double receiver, double other) noexcept {
    return receiver <= other ? other : receiver;
}
constexpr double smaller(double receiver, double other) noexcept {
    return other < receiver ? other : receiver;
}

// Traits for a record whose fields all take part the same way; Fields lists pointers to members.
template <typename T, auto... Fields>
struct FieldwiseTraits {
    static T zero() noexcept { return T{}; }
    static T adding(const T& a, const T& b) noexcept {
        T result = a;
        ((result.*Fields += b.*Fields), ...);
        return result;
    }
    static T divided(const T& a, double n) noexcept {
        T result = a;
        ((result.*Fields /= n), ...);
        return result;
    }
    static T maximum(const T& a, const T& b) noexcept {
        T result = a;
        ((result.*Fields = larger(a.*Fields, b.*Fields)), ...);
        return result;
    }
    static T minimum(const T& a, const T& b) noexcept {
        T result = a;
        ((result.*Fields = smaller(a.*Fields, b.*Fields)), ...);
        return result;
    }
    static bool isFinite(const T& a) noexcept { return (std::isfinite(a.*Fields) && ...); }
};

}  // namespace history_detail

template <>
struct HistoryValueTraits<double> {
    static double zero() noexcept { return 0; }
    static double adding(double a, double b) noexcept { return a + b; }
    static double divided(double a, double n) noexcept { return a / n; }
    static double maximum(double a, double b) noexcept { return history_detail::larger(a, b); }
    static double minimum(double a, double b) noexcept { return history_detail::smaller(a, b); }
    static bool isFinite(double a) noexcept { return std::isfinite(a); }
};

template <>
struct HistoryValueTraits<sampling::CPUUsage>
    : history_detail::FieldwiseTraits<sampling::CPUUsage, &sampling::CPUUsage::user,
                                      &sampling::CPUUsage::system> {};

template <>
struct HistoryValueTraits<sampling::MemoryHistoryValue>
    : history_detail::FieldwiseTraits<sampling::MemoryHistoryValue,
                                      &sampling::MemoryHistoryValue::usedFraction,
                                      &sampling::MemoryHistoryValue::pressureFraction> {};

template <>
struct HistoryValueTraits<sampling::GPUHistoryValue>
    : history_detail::FieldwiseTraits<sampling::GPUHistoryValue, &sampling::GPUHistoryValue::device,
                                      &sampling::GPUHistoryValue::renderer,
                                      &sampling::GPUHistoryValue::tiler> {};

template <>
struct HistoryValueTraits<sampling::TransferRates>
    : history_detail::FieldwiseTraits<sampling::TransferRates, &sampling::TransferRates::inBytesPerSecond,
                                      &sampling::TransferRates::outBytesPerSecond> {};

template <>
struct HistoryValueTraits<sampling::DiskIORates>
    : history_detail::FieldwiseTraits<sampling::DiskIORates, &sampling::DiskIORates::readBytesPerSecond,
                                      &sampling::DiskIORates::writeBytesPerSecond> {};

/// Battery arithmetic: the charge like a number; the power summed over the values that have one,
/// with powerSamples counting them, so a span's mean power is over the samples that had a power
/// figure while its mean charge is over all samples.
template <>
struct HistoryValueTraits<sampling::BatteryHistoryValue> {
    static sampling::BatteryHistoryValue zero() noexcept { return sampling::BatteryHistoryValue{}; }

    static sampling::BatteryHistoryValue adding(const sampling::BatteryHistoryValue& a,
                                                const sampling::BatteryHistoryValue& b) noexcept {
        sampling::BatteryHistoryValue result;
        result.charge = a.charge + b.charge;
        if (a.power && b.power) {
            result.power = *a.power + *b.power;
        } else {
            result.power = a.power ? a.power : b.power;
        }
        // Wraps in 16 bits; a slot never holds anywhere near 65,535 samples.
        result.powerSamples = static_cast<std::uint16_t>(a.powerSamples + b.powerSamples);
        return result;
    }

    static sampling::BatteryHistoryValue divided(const sampling::BatteryHistoryValue& a, double n) noexcept {
        sampling::BatteryHistoryValue result;
        result.charge = a.charge / n;
        if (a.power && a.powerSamples >= 1) {
            result.power = *a.power / static_cast<double>(a.powerSamples);
            result.powerSamples = 1;
        }
        return result;
    }

    static sampling::BatteryHistoryValue maximum(const sampling::BatteryHistoryValue& a,
                                                 const sampling::BatteryHistoryValue& b) noexcept {
        return pick<history_detail::larger>(a, b);
    }
    static sampling::BatteryHistoryValue minimum(const sampling::BatteryHistoryValue& a,
                                                 const sampling::BatteryHistoryValue& b) noexcept {
        return pick<history_detail::smaller>(a, b);
    }

    static bool isFinite(const sampling::BatteryHistoryValue& a) noexcept {
        return std::isfinite(a.charge) && (!a.power || std::isfinite(*a.power));
    }

private:
    template <double (*choose)(double, double) noexcept>
    static sampling::BatteryHistoryValue pick(const sampling::BatteryHistoryValue& a,
                                              const sampling::BatteryHistoryValue& b) noexcept {
        sampling::BatteryHistoryValue result;
        result.charge = choose(a.charge, b.charge);
        if (a.power && b.power) {
            result.power = choose(*a.power, *b.power);
        } else {
            result.power = a.power ? a.power : b.power;
        }
        result.powerSamples = result.power ? 1 : 0;
        return result;
    }
};

}  // namespace varnel
