#include "UI/Qt/Dropdown/FlowHistoryCard.h"

#include <QTimer>
#include <QVBoxLayout>
#include "Foundation/TextCatalog.h"
#include "UI/Charts/HistoryChart.h"
#include "UI/Dropdown/FlowFigureContent.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/HistoryChartWidget.h"
#include "UI/Values/VNColor.h"
#include "UI/ViewModels/DisksViewModel.h"
#include "UI/ViewModels/NetworkViewModel.h"

namespace varnel {

namespace {
constexpr double chartHeight = 96;
}

FlowHistoryCard::FlowHistoryCard(Source source, const FlowHistoryChart& chart, NetworkUnit unit,
                                 const DiskHistoryViewModel* disk, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), identity_(chart), unit_(unit), disk_(disk) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(std::nullopt);
    layout->addWidget(card);
    observation_ = Observation::rearming(
        [this] {
            layers_ = FlowHistoryLayers::make(source_.history(), source_.range(), source_.liveWindow(), disk_,
                                              identity_, std::chrono::system_clock::now());
        },
        [this] { schedule(); });
    chart_ = new HistoryChartWidget(makeChart());
    card->addContent(chart_);
}

FlowHistoryCard::~FlowHistoryCard() { observation_.cancel(); }

HistoryChart FlowHistoryCard::makeChart() const {
    const std::optional<int> slotCount =
        layers_.slotCount ? std::optional<int>(static_cast<int>(*layers_.slotCount)) : std::nullopt;
    std::vector<HistoryLayer> upper{HistoryLayer::placed(*layers_.upper, layers_.window, slotCount,
                                                         VNColor::flowIn, HistoryLayer::Style::area)};
    std::vector<HistoryLayer> mirrored{HistoryLayer::placed(*layers_.mirrored, layers_.window, slotCount,
                                                            VNColor::flowOut, HistoryLayer::Style::area)};
    const NetworkUnit unit = unit_;
    return HistoryChart(
        std::move(upper), std::move(mirrored), ChartScale::automatic(identity_.scaleFloor), chartHeight,
        [unit](double value) { return flowRateText(value, unit, true); }, std::nullopt, source_.seriesNames(),
        [unit](double value) { return flowRateText(value, unit, false); }, {}, layers_.steps);
}

void FlowHistoryCard::schedule() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (pending_) refresh();
    });
}

void FlowHistoryCard::refresh() {
    pending_ = false;
    layers_ = FlowHistoryLayers::make(source_.history(), source_.range(), source_.liveWindow(), disk_,
                                      identity_, std::chrono::system_clock::now());
    chart_->setChart(makeChart());
}

NetworkHistoryCard::NetworkHistoryCard(const NetworkViewModel& model, NetworkUnit unit,
                                       const DiskHistoryViewModel* disk, QWidget* parent)
    : FlowHistoryCard({[&model]() -> const std::map<HistoryRange, FlowHistory>& { return model.history(); },
                       [&model] { return model.selectedRange(); }, [&model] { return model.liveWindow(); },
                       [] {
                           return std::vector<std::string>{varnel::tr("Download", "Download"),
                                                           varnel::tr("Upload", "Upload")};
                       }},
                      FlowHistoryChart::network(), unit, disk, parent) {}

DisksHistoryCard::DisksHistoryCard(const DisksViewModel& model, const DiskHistoryViewModel* disk,
                                   QWidget* parent)
    : FlowHistoryCard(
          {[&model]() -> const std::map<HistoryRange, FlowHistory>& { return model.history(); },
           [&model] { return model.selectedRange(); }, [&model] { return model.liveWindow(); },
           [] {
               return std::vector<std::string>{varnel::tr("Read", "Read"), varnel::tr("Write", "Write")};
           }},
          FlowHistoryChart::disks(), NetworkUnit::bytes, disk, parent) {}

}  // namespace varnel
