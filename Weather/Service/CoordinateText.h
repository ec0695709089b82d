#pragma once

#include <string>

namespace varnel {

/// A coordinate as request addresses carry it: rounded to `decimals` places, halves away from
/// zero, written with a decimal point whatever the process locale, trailing zeros and a trailing
/// point dropped, and never "-0". 40.41680 at 4 decimals is "40.4168", 3.0 is "3", -0.00001 is "0".
/// `decimals` is taken from 0 to 15; a value that is not finite gives "0".
std::string coordinateText(double value, int decimals);

}  // namespace varnel
