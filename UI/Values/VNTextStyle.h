#pragma once

#include "UI/Drawing/FontSpec.h"

namespace varnel {

/// The text styles of the settings window's forms, beside the `VNFont` tokens, all in the pinned
/// family: the sizes a grouped form uses for its rows, notes, headers and titles.
namespace VNTextStyle {

inline constexpr FontSpec body{13, FontWeight::regular, true, FontDesign::standard};
inline constexpr FontSpec callout{12, FontWeight::regular, true, FontDesign::standard};
inline constexpr FontSpec subheadline{11, FontWeight::regular, true, FontDesign::standard};
inline constexpr FontSpec footnote{10, FontWeight::regular, true, FontDesign::standard};
inline constexpr FontSpec caption{10, FontWeight::regular, true, FontDesign::standard};
inline constexpr FontSpec caption2{10, FontWeight::regular, true, FontDesign::standard};
inline constexpr FontSpec headline{13, FontWeight::semibold, true, FontDesign::standard};
inline constexpr FontSpec title2{17, FontWeight::regular, true, FontDesign::standard};

}  // namespace VNTextStyle
}  // namespace varnel
