#pragma once

#include "UI/Dropdown/FlowFigureContent.h"
#include "UI/Qt/Dropdown/ContentCard.h"

namespace varnel {

/// The summary cards of the network and disks dropdowns: a card without title holding a row aligned
/// at the top: the first figure, a flexible space, the second figure. Main thread.
class FlowSummaryCard : public ContentCard<FlowSummaryContent> {
public:
    FlowSummaryCard(Read read, QWidget* parent)
        : ContentCard<FlowSummaryContent>(std::move(read), &FlowSummaryCard::build,
                                          &FlowSummaryCard::updateValues, parent) {}
    /// The card's widget for `content`.
    static QWidget* build(const FlowSummaryContent& content);
    /// Shows `content` in `card` (made by `build`) when only figures' values changed: each pass
    /// changes the rates, and only their texts repaint.
    static bool updateValues(QWidget* card, const FlowSummaryContent& shown,
                             const FlowSummaryContent& content);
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
