#pragma once

#include <optional>
#include <string>
#include <vector>
#include "UI/Dropdown/MetricRowContent.h"
#include "UI/Values/CoreLoad.h"

namespace varnel {

class CPUViewModel;

/// The cores card's content: the header summary, the cores to draw as columns and, when clusters
/// are split, one average row per performance level.
struct CPUCoresContent {
    /// "<count> <title>" per level in order, joined by " · "; empty without levels.
    std::string summary;
    std::vector<CoreLoad> cores;
    /// Per level with split clusters: the level's title, its mean use or "—", its level colour.
    std::vector<MetricRowContent> averages;

    /// The columns' frame width: 10-point columns 4 points apart, grouped by level.
    double columnsWidth() const;

    static constexpr double columnWidth = 10;
    static constexpr double columnSpacing = 4;
    static constexpr double columnsHeight = 44;

    /// None while the model has no core (the card draws nothing).
    static std::optional<CPUCoresContent> make(const CPUViewModel& model, bool splitClusters);
};

}  // namespace varnel
