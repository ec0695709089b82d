/*
 * Checks the arithmetic that history value types offer through HistoryValueTraits: adding,
 * dividing by a count, field-wise maximum and minimum, a zero, and a finiteness test. Plain
 * numeric records are checked generically against field lists written out here. The battery value
 * gets its own cases, because its optional power carries a count of the figures summed, which
 * dividing uses and the extremes reset.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "Core/Samples/HistoryValue.h"

namespace varnel {
namespace history_value_tests {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The numeric fields of each record value, written out here independently of the traits.
template <typename T>
struct Fields;
template <>
struct Fields<double> {
    static std::vector<double> get(double v) { return {v}; }
    static double make(const std::vector<double>& f) { return f[0]; }
};
template <>
struct Fields<sampling::CPUUsage> {
    static std::vector<double> get(const sampling::CPUUsage& v) { return {v.user, v.system}; }
    static sampling::CPUUsage make(const std::vector<double>& f) { return {f[0], f[1]}; }
};
template <>
struct Fields<sampling::MemoryHistoryValue> {
    static std::vector<double> get(const sampling::MemoryHistoryValue& v) {
        return {v.usedFraction, v.pressureFraction};
    }
    static sampling::MemoryHistoryValue make(const std::vector<double>& f) { return {f[0], f[1]}; }
};
template <>
struct Fields<sampling::GPUHistoryValue> {
    static std::vector<double> get(const sampling::GPUHistoryValue& v) {
        return {v.device, v.renderer, v.tiler};
    }
    static sampling::GPUHistoryValue make(const std::vector<double>& f) { return {f[0], f[1], f[2]}; }
};
template <>
struct Fields<sampling::TransferRates> {
    static std::vector<double> get(const sampling::TransferRates& v) {
        return {v.inBytesPerSecond, v.outBytesPerSecond};
    }
    static sampling::TransferRates make(const std::vector<double>& f) { return {f[0], f[1]}; }
};
template <>
struct Fields<sampling::DiskIORates> {
    static std::vector<double> get(const sampling::DiskIORates& v) {
        return {v.readBytesPerSecond, v.writeBytesPerSecond};
    }
    static sampling::DiskIORates make(const std::vector<double>& f) { return {f[0], f[1]}; }
};

template <typename T>
class FieldwiseHistoryValueTests : public ::testing::Test {};
using FieldwiseTypes =
    ::testing::Types<double, sampling::CPUUsage, sampling::MemoryHistoryValue, sampling::GPUHistoryValue,
                     sampling::TransferRates, sampling::DiskIORates>;
TYPED_TEST_SUITE(FieldwiseHistoryValueTests, FieldwiseTypes);

// Every field must take part in every operation on its own: operands whose fields alternate
// between the larger and the smaller catch a field left out or taken from the wrong operand.
TYPED_TEST(FieldwiseHistoryValueTests, EveryFieldTakesPartOnItsOwn) {
    using T = TypeParam;
    using Traits = HistoryValueTraits<T>;
    static_assert(HistoryValue<T>);
    const std::size_t n = Fields<T>::get(T{}).size();
    std::vector<double> a(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The larger operand alternates per field: field 0 is 1 against 20, field 1 is 20 against
        // 1.5, and field 2 is 3 against 60. So maximum must take from y, then x, then y.
        a[i] = i % 2 == 0 ? 1.0 + static_cast<double>(i) : 10.0 * static_cast<double>(i + 1);
        b[i] = i % 2 == 0 ? 20.0 * static_cast<double>(i + 1) : 0.5 + static_cast<double>(i);
    }
    const T x = Fields<T>::make(a);
    const T y = Fields<T>::make(b);
    const auto sum = Fields<T>::get(Traits::adding(x, y));
    const auto quotient = Fields<T>::get(Traits::divided(x, 4));
    const auto larger = Fields<T>::get(Traits::maximum(x, y));
    const auto smaller = Fields<T>::get(Traits::minimum(x, y));
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(sum[i], a[i] + b[i]);
        EXPECT_DOUBLE_EQ(quotient[i], a[i] / 4);
        EXPECT_DOUBLE_EQ(larger[i], std::max(a[i], b[i]));
        EXPECT_DOUBLE_EQ(smaller[i], std::min(a[i], b[i]));
    }
    // Zero must have every field at 0.0 and leave x unchanged when added to it.
    EXPECT_EQ(Fields<T>::get(Traits::zero()), std::vector<double>(n, 0.0));
    EXPECT_EQ(Traits::adding(Traits::zero(), x), x);
}

TYPED_TEST(FieldwiseHistoryValueTests, AnyNonFiniteFieldIsNotFinite) {
    using T = TypeParam;
    using Traits = HistoryValueTraits<T>;
    const std::size_t n = Fields<T>::get(T{}).size();
    // Very large negative fields still count as finite. Then each field in turn gets NaN or an
    // infinity while the rest stay 0.25, so a check that skips any one field fails.
    EXPECT_TRUE(Traits::isFinite(Fields<T>::make(std::vector<double>(n, -1e300))));
    for (std::size_t i = 0; i < n; ++i) {
        for (double bad : {nan, inf, -inf}) {
            std::vector<double> f(n, 0.25);
            f[i] = bad;
            EXPECT_FALSE(Traits::isFinite(Fields<T>::make(f))) << "field " << i << " = " << bad;
        }
    }
}

TEST(HistoryValueTests, TiesKeepTheReceiverOnlyWhereItIsStrictlySmallerOrLarger) {
    // maximum takes the other's field on ≤, minimum keeps the receiver's field on equality:
    // visible with signed zeros, which compare equal.
    using Traits = HistoryValueTraits<double>;
    // Since the fields compare equal, the sign bit shows which operand won: the first maximum's
    // -0.0 is y's field, while each minimum returns its own receiver.
    EXPECT_TRUE(std::signbit(Traits::maximum(0.0, -0.0)));
    EXPECT_FALSE(std::signbit(Traits::minimum(0.0, -0.0)));
    EXPECT_TRUE(std::signbit(Traits::minimum(-0.0, 0.0)));
}

// One battery scenario: operands a and b, plus the expected charge, optional power and
// power-sample count of the result.
struct BatteryCase {
    const char* name;
    sampling::BatteryHistoryValue a, b;
    double charge;
    std::optional<double> power;
    std::uint16_t powerSamples;
};

// Sets the power-sample count explicitly so cases can state counts such as 65535, or a power
// paired with a count of 0.
sampling::BatteryHistoryValue battery(double charge, std::optional<double> power,
                                      std::uint16_t powerSamples) {
    sampling::BatteryHistoryValue v(charge, power);
    v.powerSamples = powerSamples;
    return v;
}

void expectBattery(const sampling::BatteryHistoryValue& v, const BatteryCase& c) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(v.charge, c.charge);
    // Presence is compared first, and the values only when both are present, so a
    // present-versus-absent mismatch fails without dereferencing an empty optional.
    EXPECT_EQ(v.power.has_value(), c.power.has_value());
    if (v.power && c.power) {
        EXPECT_DOUBLE_EQ(*v.power, *c.power);
    }
    EXPECT_EQ(v.powerSamples, c.powerSamples);
}

TEST(BatteryHistoryValueArithmeticTests, AddingCountsThePowerFiguresSummed) {
    using Traits = HistoryValueTraits<sampling::BatteryHistoryValue>;
    // Charges add; powers add where present, and an absent one contributes nothing. Counts add
    // too, in 16 bits, so 65535 + 1 wraps to 0. Zero has charge 0, no power and count 0.
    const BatteryCase cases[] = {
        {"both powers", battery(0.5, 10, 1), battery(0.25, 20, 1), 0.75, 30, 2},
        {"only receiver", battery(0.5, 10, 1), battery(0.25, {}, 0), 0.75, 10, 1},
        {"only other", battery(0.5, {}, 0), battery(0.25, -4, 1), 0.75, -4, 1},
        {"neither", battery(0.5, {}, 0), battery(0.25, {}, 0), 0.75, {}, 0},
        {"sums of sums", battery(1.5, 30, 3), battery(0.5, 5, 1), 2.0, 35, 4},
        {"16-bit wrap", battery(0, 1, 65535), battery(0, 1, 1), 0, 2, 0},
    };
    for (const BatteryCase& c : cases)
        expectBattery(Traits::adding(c.a, c.b), c);
    const sampling::BatteryHistoryValue zero = Traits::zero();
    expectBattery(zero, {"zero", {}, {}, 0, {}, 0});
}

TEST(BatteryHistoryValueArithmeticTests, DividingAveragesPowerOverItsOwnSamples) {
    using Traits = HistoryValueTraits<sampling::BatteryHistoryValue>;
    struct Case {
        BatteryCase expected;
        double n;
    };
    // Charge divides by n, while power divides by its own count and the count becomes 1: 1.5 / 3 =
    // 0.5 charge and 30 / 2 = 15 power. A power with a count of 0 is dropped rather than divided.
    const Case cases[] = {
        {{"power over 2 of 3", battery(1.5, 30, 2), {}, 0.5, 15, 1}, 3},
        {{"no power", battery(1.5, {}, 0), {}, 0.5, {}, 0}, 3},
        {{"power without count", battery(1.5, 30, 0), {}, 0.5, {}, 0}, 3},
        {{"single", battery(0.8, 12.5, 1), {}, 0.8, 12.5, 1}, 1},
    };
    for (const Case& c : cases)
        expectBattery(Traits::divided(c.expected.a, c.n), c.expected);
}

TEST(BatteryHistoryValueArithmeticTests, ExtremesTakePowerFromWhicheverHasOne) {
    using Traits = HistoryValueTraits<sampling::BatteryHistoryValue>;
    // Charge takes the larger or smaller value. Power takes the larger or smaller of the powers
    // present, or the only one present. The count becomes 1 whenever a power results and 0
    // otherwise: 30 with count 5 against 20 gives 30 with count 1.
    const BatteryCase maxima[] = {
        {"both", battery(0.5, 10, 1), battery(0.7, 20, 1), 0.7, 20, 1},
        {"power larger on receiver", battery(0.9, 30, 5), battery(0.7, 20, 1), 0.9, 30, 1},
        {"only other", battery(0.5, {}, 0), battery(0.2, -3, 1), 0.5, -3, 1},
        {"neither", battery(0.5, {}, 0), battery(0.2, {}, 0), 0.5, {}, 0},
    };
    for (const BatteryCase& c : maxima)
        expectBattery(Traits::maximum(c.a, c.b), c);
    const BatteryCase minima[] = {
        {"both", battery(0.5, 10, 1), battery(0.7, 20, 1), 0.5, 10, 1},
        {"power smaller on other", battery(0.9, 30, 5), battery(0.7, 20, 1), 0.7, 20, 1},
        {"only receiver", battery(0.1, 8, 2), battery(0.2, {}, 0), 0.1, 8, 1},
        {"neither", battery(0.5, {}, 0), battery(0.2, {}, 0), 0.2, {}, 0},
    };
    for (const BatteryCase& c : minima)
        expectBattery(Traits::minimum(c.a, c.b), c);
}

// A missing power does not count against finiteness, but a non-finite charge or a non-finite
// present power does.
TEST(BatteryHistoryValueArithmeticTests, FiniteWhenChargeAndAnyPowerAre) {
    using Traits = HistoryValueTraits<sampling::BatteryHistoryValue>;
    EXPECT_TRUE(Traits::isFinite(sampling::BatteryHistoryValue(0.5, std::nullopt)));
    EXPECT_TRUE(Traits::isFinite(sampling::BatteryHistoryValue(0.5, -12.5)));
    EXPECT_FALSE(Traits::isFinite(sampling::BatteryHistoryValue(inf, std::nullopt)));
    EXPECT_FALSE(Traits::isFinite(sampling::BatteryHistoryValue(nan, 1.0)));
    EXPECT_FALSE(Traits::isFinite(sampling::BatteryHistoryValue(0.5, nan)));
    EXPECT_FALSE(Traits::isFinite(sampling::BatteryHistoryValue(0.5, -inf)));
}

}  // namespace history_value_tests
}  // namespace varnel
