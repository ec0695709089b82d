#pragma once

#include "Foundation/DefaultsValue.h"

namespace varnel {

/// The property-list values the platform libraries exchange (texts, numbers, data, arrays and
/// dictionaries with text keys) are the same kinds the user defaults hold, so the sensors' readers
/// use `DefaultsValue` for them under these names.
using PropertyValue = DefaultsValue;
using PropertyArray = DefaultsArray;
using PropertyDictionary = DefaultsDictionary;
using PropertyData = DefaultsData;

}  // namespace varnel
