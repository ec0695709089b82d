#pragma once

#include "UI/Values/ColorPair.h"

namespace varnel {

/// The default text colour of the dropdowns: the platform's primary label colour, which the design
/// tokens leave to the system (near-black on light, near-white on dark).
inline constexpr AdaptiveColor primaryText{Color::black(0.85), Color::white(0.85), Color::black(1),
                                           Color::white(1)};

}  // namespace varnel
