#include "UI/Dropdown/CPUCoresContent.h"

#include <algorithm>
#include <limits>
#include "UI/Charts/CoreColumns.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/CPUViewModel.h"

namespace varnel {

namespace {

// A processor without performance levels has one level without a name: it reads as its core
// count ("8 cores"), not as "Level 0".
bool isPlainCount(const CPUViewModel& model, const CoreLevel& level) {
    return model.levels().size() == 1 && (!level.systemName || level.systemName->empty());
}

}  // namespace

double CPUCoresContent::columnsWidth() const { return CoreColumns::width(cores, columnWidth, columnSpacing); }

std::optional<CPUCoresContent> CPUCoresContent::make(const CPUViewModel& model, bool splitClusters) {
    if (model.cores().empty()) return std::nullopt;
    CPUCoresContent content;
    content.cores = model.cores();
    for (const auto& level : model.levels()) {
        if (!content.summary.empty()) content.summary += " \u00B7 ";
        const auto count = static_cast<std::int64_t>(model.cores(level.id).size());
        content.summary += isPlainCount(model, level) ? CoreLevel::countTitle(count)
                                                      : std::to_string(count) + " " + level.title();
    }
    if (splitClusters) {
        for (const auto& level : model.levels()) {
            const auto average = model.average(level.id);
            // Level ids beyond int's range would not fit the palette lookup; they are past slate anyway.
            const auto paletteLevel = static_cast<int>(std::clamp<std::int64_t>(
                level.id, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
            content.averages.push_back(
                {isPlainCount(model, level)
                     ? CoreLevel::countTitle(static_cast<std::int64_t>(model.cores(level.id).size()))
                     : level.title(),
                 average ? VNFormat::text(VNFormat::figurePercent(*average)) : std::string(VNFormat::missing),
                 VNColor::coreLevel(paletteLevel)});
        }
    }
    return content;
}

}  // namespace varnel
