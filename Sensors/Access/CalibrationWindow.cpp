/*
 * Turns a window into the ratio of counter power to the mean of the power-rail readings taken
 * inside it.
 */
#include "Sensors/Access/CalibrationWindow.h"

namespace varnel {

CalibrationRatio CalibrationWindow::ratio(double minimumPower) const {
    if (seconds < minimumSeconds) return CalibrationRatio::pending();
    double sum = 0;
    std::size_t count = 0;
    for (const auto& [instant, watts] : samples) {
        // Readings outside [start, end] are skipped, counting neither toward the three needed nor
        // toward the mean.
        if (instant < start || instant > end) continue;
        sum += watts;
        ++count;
    }
    if (count < minimumReadings) return CalibrationRatio::pending();
    // 150 J over 10 s is 15 W; rail readings of 10, 12 and 14 average 12 W, giving 1.25.
    const double counterPower = joules / seconds;
    if (counterPower < minimumPower) return CalibrationRatio::invalid();
    const double railPower = sum / static_cast<double>(count);
    if (railPower <= 0) return CalibrationRatio::invalid();
    return CalibrationRatio::of(counterPower / railPower);
}

}  // namespace varnel
