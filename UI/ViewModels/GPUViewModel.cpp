/*
 * Looks up the GPU model's live chart series and supplies the shared rule and texts for places
 * where GPU figures can't be shown.
 */
#include "UI/ViewModels/GPUViewModel.h"

#include "Foundation/TextCatalog.h"
#include "UI/Values/SampleHistory.h"

namespace varnel {

// A live entry holding a null pointer counts as missing, so callers get `emptySeries()` in both
// cases.
SharedSeries GPUViewModel::live() const {
    const History& stored = history();
    const auto entry = stored.find(HistoryRange::live);
    return entry != stored.end() && entry->second != nullptr ? entry->second : emptySeries();
}

// A null model offers the GPU. Otherwise the GPU is offered unless `hasNoDevice` is true, and that
// is false before the first sample because `hasNoDevice` requires `hasData`.
bool offersGPU(const GPUViewModel* gpu) { return gpu == nullptr || !gpu->hasNoDevice(); }

std::string gpuUnavailableText() {
    return tr("GPU frequency and power can\u2019t be shown: the system reports no graphics processor.",
              "GPU frequency and power can\u2019t be shown: the system reports no graphics processor.",
              "Where GPU frequency and power would be offered");
}

// `power` is read only together with `temperature`, so (false, false) also falls through to the
// frequency-and-power line.
std::string gpuUnavailableText(bool temperature, bool power) {
    constexpr std::string_view comment = "Where a GPU figure kept from before can't be read";
    if (temperature && power)
        return tr("GPU temperature and power can\u2019t be shown: the system reports no graphics processor.",
                  "GPU temperature and power can\u2019t be shown: the system reports no graphics processor.",
                  comment);
    if (temperature)
        return tr("GPU temperature can\u2019t be shown: the system reports no graphics processor.",
                  "GPU temperature can\u2019t be shown: the system reports no graphics processor.", comment);
    return gpuUnavailableText();
}

std::string gpuUsageUnavailableText() {
    return tr("GPU usage can\u2019t be shown: the system reports no graphics processor.",
              "GPU usage can\u2019t be shown: the system reports no graphics processor.",
              "Where the CPU & GPU item keeps the GPU's usage and none can be read");
}

}  // namespace varnel
