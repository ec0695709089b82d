#pragma once

#include "UI/Values/MenuBarConfiguration.h"

namespace varnel {

/// What an empty stored configuration object reads as: every key at its fallback. Written out here
/// rather than taken from the reader, so that tests compare the reader against the table it follows.
inline MenuBarConfiguration configurationFallbacks() {
    return MenuBarConfiguration{
        .showsIcon = false,
        .graph = MenuBarGraph::none,
        .text = MenuBarText::none,
        .colored = false,
        .labeled = LabeledSources::both,
        .coresGrouped = false,
        .rateScale = RateScale::automatic,
        .showsStatus = false,
        .memoryValue = MemoryBarValue::pressure,
    };
}

}  // namespace varnel
