#pragma once

#include "UI/Dropdown/DisksVolumesContent.h"
#include "UI/Qt/Dropdown/ContentCard.h"

namespace varnel {

/// The disks dropdown's "Volumes" card with the volume count (`DisksCount`) as its trailing text: "No
/// volumes" or "No data yet" while there are none, else per volume a header (drive symbol, name,
/// "startup" badge on the boot volume, used percent), a 6-point level bar (warning colour above 90 %
/// used), the free-space line and, when reported, the purgeable line with its help. Main thread.
class DisksVolumesCard final : public ContentCard<DisksVolumesContent> {
public:
    explicit DisksVolumesCard(const DisksViewModel& model, QWidget* parent = nullptr);
    static QWidget* build(const DisksVolumesContent& content);
    /// Shows `next` in `card` (made by `build` for `shown`) when the same volumes are listed with the
    /// same rows: the used and free figures of a volume being written change every pass.
    static bool updateFigures(QWidget& card, const DisksVolumesContent& shown,
                              const DisksVolumesContent& next);
};

}  // namespace varnel
