#pragma once

#include "UI/Dropdown/FlowFigureContent.h"
#include "UI/Qt/Dropdown/ContentCard.h"

namespace varnel {

/// The summary cards of the network and disks dropdowns: a card without title holding a row aligned
/// at the top: the first figure, a flexible space, the second figure. Main thread.
class FlowSummaryCard : public ContentCard<FlowSummaryContent> {
public:
    using ContentCard<FlowSummaryContent>::ContentCard;
    /// The card's widget for `content`.
    static QWidget* build(const FlowSummaryContent& content);
};

/// Download and upload of the network model in the environment's unit.
class NetworkSummaryCard final : public FlowSummaryCard {
public:
    NetworkSummaryCard(const NetworkViewModel& model, NetworkUnit unit, QWidget* parent = nullptr);
};

/// Read and write of the disks model.
class DisksSummaryCard final : public FlowSummaryCard {
public:
    explicit DisksSummaryCard(const DisksViewModel& model, QWidget* parent = nullptr);
};

}  // namespace varnel
