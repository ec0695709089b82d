#pragma once

#include <optional>
#include <vector>

#include "UI/Qt/DropdownContent.h"
#include "UI/Values/ModuleKind.h"

class QLabel;

namespace varnel {

/// The dropdown content shown until the module cards exist: the module's title, the switcher's
/// modules when there is one, and one anchored row ("<module>.details") that a side panel can
/// follow. Its fitting height is that of its layout, at most `maxHeight`.
class PopoverPlaceholderContent final : public DropdownContent {
public:
    PopoverPlaceholderContent(ModuleKind kind, double maxHeight,
                              const std::optional<std::vector<ModuleKind>>& switcher, bool showsSwitcherRow);
    /// The id of the anchored row.
    static std::string detailsAnchor(ModuleKind kind);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    ModuleKind kind_;
    QLabel* details_;
};

}  // namespace varnel
