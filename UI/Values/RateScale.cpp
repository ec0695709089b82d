#include "UI/Values/RateScale.h"

#include "Foundation/TextCatalog.h"

namespace varnel {

std::string title(RateScale scale, NetworkUnit unit) {
    const bool bits = unit == NetworkUnit::bits;
    switch (scale) {
        case RateScale::automatic:
            return tr("scale.automatic", "Automatic");
        // Unit names are the same in every language.
        case RateScale::kilo:
            return bits ? "kbit/s" : "KB/s";
        case RateScale::mega:
            return bits ? "Mbit/s" : "MB/s";
    }
    return {};  // not a case of the enumeration
}

}  // namespace varnel
