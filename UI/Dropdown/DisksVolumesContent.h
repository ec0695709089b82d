#pragma once

#include <optional>
#include <string>
#include <vector>
#include "UI/Values/ColorPair.h"

namespace varnel {

class DisksViewModel;

/// What the disks dropdown's volumes card shows, worked out from the model on each evaluation. Texts
/// are localised and shown verbatim.
struct DisksVolumesContent {
    struct Volume {
        std::string id;
        std::string symbol;  ///< "internaldrive" or "externaldrive"
        std::string name;
        /// "startup" on the boot volume, else none.
        std::optional<std::string> badge;
        /// The used fraction: 1 − available ÷ total when the total is above 0, else 0.
        double usedFraction = 0;
        std::string usedText;
        AdaptiveColor barColor{};  ///< `disks`, or `warning` above 0.9 used
        std::string freeText;      ///< "<free> free of <total> · <file system>"
        /// The purgeable line with its help text, when the volume reports purgeable space.
        std::optional<std::string> purgeable;
        std::optional<std::string> purgeableHelp;
        friend bool operator==(const Volume&, const Volume&) = default;
    };

    /// The trailing count ("%lld volumes"); empty without data or volumes.
    std::string count;
    /// "No volumes" or "No data yet" while there are no volumes, else none.
    std::optional<std::string> emptyText;
    std::vector<Volume> volumes;

    friend bool operator==(const DisksVolumesContent&, const DisksVolumesContent&) = default;
};

DisksVolumesContent disksVolumesContent(const DisksViewModel& model);

}  // namespace varnel
