#pragma once

#include "UI/Dropdown/FlowFigureContent.h"
#include "UI/Qt/Dropdown/ContentCard.h"

namespace varnel {

/// The summary cards of the network and disks dropdowns: a card without title holding a row aligned
/// at the top: the first figure, a flexible space, the second figure. Main thread.
class FlowSummaryCard : public ContentCard<FlowSummaryContent> {
public:
    /// The card of what `read` gives, built anew only when a title, symbol or colour changes: new
    /// values are put into the figures shown.
    explicit FlowSummaryCard(Read read, QWidget* parent = nullptr);
    /// The card's widget for `content`.
    static QWidget* build(const FlowSummaryContent& content);
    /// Puts `next`'s values into `body`, built for `shown`; false when more than the values differ.
    static bool update(QWidget& body, const FlowSummaryContent& shown, const FlowSummaryContent& next);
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
