#pragma once

#include "UI/Qt/Dropdown/ModuleHistoryCards.h"
#include "UI/Values/NetworkUnit.h"

namespace varnel {

class DisksViewModel;
class NetworkViewModel;

/// "Download" over "Upload" of the network model, chart "network": the download as an area in
/// `VNColor.flowIn`, the upload mirrored below the axis in `VNColor.flowOut`, an automatic scale never
/// topped below 100,000 bytes per second, compact rate labels and full rate read-outs in `unit`.
class NetworkHistoryCard final : public FedHistoryCard {
public:
    NetworkHistoryCard(NetworkViewModel& model, NetworkUnit unit, DiskHistoryViewModel* disk,
                       QWidget* parent = nullptr);
};

/// "Read" over "Write" of the disks model, chart "disks", as the network card draws its flows, with
/// a floor of 1,000,000 bytes per second and rates in bytes.
class DisksHistoryCard final : public FedHistoryCard {
public:
    DisksHistoryCard(DisksViewModel& model, DiskHistoryViewModel* disk, QWidget* parent = nullptr);
};

}  // namespace varnel
