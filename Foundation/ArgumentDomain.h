#pragma once

#include <span>

#include "Foundation/DefaultsValue.h"

namespace varnel {

/// The argument domain of the user defaults: the `-name value` pairs of a launch.
///
/// `arguments` are the process's arguments, the program's path first (it is skipped). An argument
/// that begins with "-" and has more after it names an option (the name without the "-"), and the
/// argument after it, whatever it is, is its value, so `-samplingInterval -5` gives "-5". Every
/// value is text: nothing is read as a number or a list. Arguments that name no option and a last
/// option without a value are skipped. When an option is given twice, the first value counts.
DefaultsDictionary argumentDomain(std::span<const char* const> arguments);

}  // namespace varnel
