#pragma once

#include "UI/Drawing/FontSpec.h"

namespace varnel {

/// The font tokens of the interface, all in the pinned family. "Rounded" tokens keep their design wish;
/// the pinned family draws them in its standard design.
namespace VNFont {

inline constexpr FontSpec barValue{12, FontWeight::medium, true, FontDesign::standard};
inline constexpr FontSpec barStacked{9, FontWeight::semibold, true, FontDesign::standard};
inline constexpr FontSpec barStackedLabel{8, FontWeight::bold, false, FontDesign::standard};
inline constexpr FontSpec hero{32, FontWeight::semibold, true, FontDesign::rounded};
inline constexpr FontSpec heroUnit{16, FontWeight::medium, false, FontDesign::rounded};
inline constexpr FontSpec title{14, FontWeight::semibold, false, FontDesign::standard};
inline constexpr FontSpec section{12, FontWeight::semibold, false, FontDesign::standard};
inline constexpr FontSpec label{13, FontWeight::regular, false, FontDesign::standard};
inline constexpr FontSpec value{13, FontWeight::medium, true, FontDesign::standard};
inline constexpr FontSpec gaugeValue{14, FontWeight::semibold, true, FontDesign::rounded};
inline constexpr FontSpec detail{12, FontWeight::regular, true, FontDesign::standard};
inline constexpr FontSpec caption{11, FontWeight::medium, true, FontDesign::standard};
inline constexpr FontSpec ringName{13, FontWeight::semibold, false, FontDesign::standard};
inline constexpr FontSpec ringWord{11, FontWeight::semibold, false, FontDesign::standard};

}  // namespace VNFont
}  // namespace varnel
