#include "UI/ViewModels/WeatherBarContent.h"

#include "Foundation/TextCatalog.h"
#include "UI/ViewModels/WeatherModuleModel.h"

namespace varnel {

// The no-location picture: a weather symbol and a label that says no place is chosen. Until the
// weather pictures exist, every setting answers it.
WeatherBarContent WeatherModuleModel::barContent(const WeatherSettings& /*settings*/, Date /*now*/) const {
    return WeatherBarContent{
        {BarPart{BarPart::Symbol{"cloud.sun", BarTone::primary()}}},
        tr("Weather, no location", "Weather, no location",
           "Weather menu bar, spoken: the weather item when no place is chosen"),
    };
}

}  // namespace varnel
