/*
 * Derives a volume's used share and purgeable-space label from its stored byte counts.
 */
#include "UI/Values/VolumeInfo.h"

#include "Foundation/TextCatalog.h"
#include "UI/Values/UnicodeText.h"
#include "UI/Values/VNFormat.h"

namespace varnel {

double VolumeInfo::usedFraction() const noexcept {
    // With total 100, available 40 and no usedBytes, used is 60 and whole is 100, giving 0.6.
    const double used = usedBytes ? *usedBytes : totalBytes - availableBytes;
    const double whole = used + availableBytes;
    // The negated comparisons also catch NaN, returning 0.
    if (!(totalBytes > 0) || !(whole > 0)) return 0;
    return used / whole;
}

std::optional<std::string> VolumeInfo::purgeableText() const {
    if (!purgeableBytes || *purgeableBytes == 0) return std::nullopt;
    const std::string size = VNFormat::text(VNFormat::figureStorage(static_cast<double>(*purgeableBytes)));
    return substituted(tr("Purgeable by macOS: %@", "Purgeable by macOS: %@"), "%@", size);
}

}  // namespace varnel
