/*
 * Turns the disks model's volume list into the strings, fractions and colours the volumes card
 * shows, one entry per volume in the model's order, plus a header count and an empty-state text.
 */
#include "UI/Dropdown/DisksVolumesContent.h"

#include <cmath>
#include "Foundation/TextCatalog.h"
#include "UI/Dropdown/OrderedArguments.h"
#include "UI/Values/UnicodeText.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/DisksViewModel.h"

namespace varnel {

namespace {
/// Above this used fraction a volume's bar turns to the warning colour.
constexpr double warningFraction = 0.9;
}  // namespace

DisksVolumesContent disksVolumesContent(const DisksViewModel& model) {
    DisksVolumesContent content;
    const auto& volumes = model.volumes();
    const bool hasData = model.hasData();
    // The count stays empty both before data arrives and when there are no volumes, so the header
    // never reads "0 volumes".
    if (hasData && !volumes.empty())
        content.count = trCount("%lld volumes", static_cast<std::int64_t>(volumes.size()), "%lld volume",
                                "%lld volumes", "Disks dropdown: the number of mounted volumes");
    if (volumes.empty())
        content.emptyText = hasData ? tr("No volumes", "No volumes") : tr("No data yet", "No data yet");
    content.volumes.reserve(volumes.size());
    for (const VolumeInfo& info : volumes) {
        DisksVolumesContent::Volume volume;
        volume.id = info.id;
        volume.symbol = info.isInternal ? "internaldrive" : "externaldrive";
        volume.name = info.name;
        if (info.isBoot)
            volume.badge = tr("startup", "startup", "Disks dropdown: badge of the volume that holds /");
        // A size that is not a number must not reach the bar or the percent: it counts as empty.
        const double used = info.usedFraction();
        // A NaN or infinite fraction becomes 0, so the bar, the percent text and the colour all
        // treat the volume as empty.
        volume.usedFraction = std::isfinite(used) ? used : 0;
        volume.usedText = VNFormat::text(VNFormat::figurePercent(volume.usedFraction));
        // The test is strictly above 0.9: a volume at exactly 0.9 used keeps the disks colour,
        // while 0.91 turns to warning.
        volume.barColor = volume.usedFraction > warningFraction ? VNColor::warning : VNColor::disks;
        volume.freeText = withArguments(
            tr("%@ free of %@ · %@", "%@ free of %@ · %@"),
            {VNFormat::storage(info.availableBytes), VNFormat::storage(info.totalBytes), info.fileSystem});
        volume.purgeable = info.purgeableText();
        // The help text is set only alongside a purgeable line, so the two are either both set or
        // both none.
        if (volume.purgeable)
            volume.purgeableHelp = tr("macOS frees it when space is needed. It’s already counted as free.",
                                      "macOS frees it when space is needed. It’s already counted as free.");
        content.volumes.push_back(std::move(volume));
    }
    return content;
}

}  // namespace varnel
