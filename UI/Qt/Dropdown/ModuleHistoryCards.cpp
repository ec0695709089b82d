/*
 * Builds the CPU, memory and battery history cards on one base, FedHistoryCard, driven by a Recipe
 * of four parts. The input part makes a HistoryFeedInput for a given time from the model's
 * selected range and stored series. The range part binds that selection. The legend part lists
 * names and colours, and the chart part turns a feed into a HistoryChart. read() builds the feed
 * and legend inside schedule_.track, so the model reads are followed. refresh tracks again and
 * pushes the new chart and card content.
 */
#include "UI/Qt/Dropdown/ModuleHistoryCards.h"

#include <QVBoxLayout>
#include <chrono>
#include "Foundation/TextCatalog.h"
#include "UI/Dropdown/MemoryCardsContent.h"
#include "UI/Dropdown/ModuleCardIDs.h"
#include "UI/Qt/Dropdown/HistoryCard.h"
#include "UI/Qt/HistoryChartWidget.h"
#include "UI/Values/VNColor.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/BatteryViewModel.h"
#include "UI/ViewModels/CPUViewModel.h"
#include "UI/ViewModels/MemoryViewModel.h"

namespace varnel {

namespace {

constexpr double historyChartHeight = 96;

// This is a plain named function, so it can be passed to HistoryChart as the axis label formatter.
std::string percentLabel(double value) { return VNFormat::percent(value); }

/// The module's series of `range`, or the empty history when it holds none for it.
template <typename History>
typename History::mapped_type entryOf(const History& history, HistoryRange range) {
    // A range with no entry yields a default-constructed value. For battery that is a null series,
    // which its input replaces below.
    const auto found = history.find(range);
    return found == history.end() ? typename History::mapped_type{} : found->second;
}

template <typename Model>
HistoryRangeBinding rangeOf(Model& model) {
    // Both closures hold the model by reference. The card's range getter and setter therefore act
    // on the model's one selected range, the same one the input closure reads.
    return {[&model] { return model.selectedRange(); },
            [&model](HistoryRange range) { model.setSelectedRange(range); }};
}

}  // namespace

FedHistoryCard::FedHistoryCard(Recipe recipe, QWidget* parent) : QWidget(parent), recipe_(std::move(recipe)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tracking comes first because feed_ and legend_ must be filled before the chart and card
    // below are built from them.
    schedule_.track([this] { read(); });
    chart_ = new HistoryChartWidget(recipe_.chart(feed_));
    card_ = new HistoryCard(HistoryCardContent::from(feed_, recipe_.range, legend_), chart_);
    layout->addWidget(card_);
}

// Cancelling first stops a refresh queued for a later turn from running on a card being destroyed.
FedHistoryCard::~FedHistoryCard() { schedule_.cancel(); }

void FedHistoryCard::read() {
    // The current time is passed to the input closure at each read, so every feed is built for the
    // moment it is read.
    feed_ = HistoryFeed::make(recipe_.input(std::chrono::system_clock::now()));
    legend_ = recipe_.legend();
}

void FedHistoryCard::refresh() {
    // The feed drawn is the feed followed.
    schedule_.track([this] { read(); });
    chart_->setChart(recipe_.chart(feed_));
    card_->setContent(HistoryCardContent::from(feed_, recipe_.range, legend_));
}

CPUHistoryCard::CPUHistoryCard(CPUViewModel& model, bool showsGPU, DiskHistoryViewModel* disk,
                               QWidget* parent)
    : FedHistoryCard({[&model, showsGPU, disk](Date now) {
                          // The range is read first and the stored history is looked up for it.
                          // The user and system series become layers 0 and 1, in the order of the
                          // legend below.
                          const HistoryRange range = model.selectedRange();
                          const CPUHistory history = entryOf(model.history(), range);
                          return HistoryFeedInput{range,
                                                  model.liveWindow(),
                                                  {history.user, history.system},
                                                  {"cpu.user", "cpu.system"},
                                                  disk,
                                                  "cpu",
                                                  ModuleCardIDs::cpuHistorySeries(showsGPU),
                                                  now};
                      },
                      rangeOf(model),
                      [] {
                          return Legend{{varnel::tr("User", "User"), VNColor::cpuUser},
                                        {varnel::tr("System", "System"), VNColor::cpuSystem}};
                      },
                      [](const HistoryFeed& feed) {
                          // Both layers are areas on a fixed scale from 0 to 1, with the axis
                          // labelled by percentLabel.
                          return HistoryChart({feed.layer(0, VNColor::cpuUser, HistoryLayer::Style::area),
                                               feed.layer(1, VNColor::cpuSystem, HistoryLayer::Style::area)},
                                              {}, ChartScale::fixed(0, 1), historyChartHeight, percentLabel,
                                              std::nullopt,
                                              {varnel::tr("User", "User"), varnel::tr("System", "System")},
                                              {}, {}, feed.steps);
                      }},
                     parent) {}

MemoryHistoryCard::MemoryHistoryCard(MemoryViewModel& model, DiskHistoryViewModel* disk, QWidget* parent)
    : FedHistoryCard(
          {[&model, disk](Date now) {
               const HistoryRange range = model.selectedRange();
               const MemoryHistory history = entryOf(model.history(), range);
               // Here one list of ids serves both as the series ids and as the card's series list.
               // CPU builds its series list from ModuleCardIDs::cpuHistorySeries instead.
               std::vector<std::string> ids{"memory.used", "memory.pressure"};
               return HistoryFeedInput{
                   range, model.liveWindow(), {history.used, history.pressure}, ids, disk, "memory", ids,
                   now};
           },
           rangeOf(model),
           [&model] {
               Legend legend;
               // An entry without a swatch takes the memory colour.
               for (const MetricRowContent& entry : memoryHistoryLegend(model))
                   legend.emplace_back(entry.label, entry.swatch.value_or(VNColor::memory));
               return legend;
           },
           [&model](const HistoryFeed& feed) {
               const std::vector<MetricRowContent> legend = memoryHistoryLegend(model);
               std::vector<std::string> names;
               for (const MetricRowContent& entry : legend)
                   names.push_back(entry.label);
               const AdaptiveColor pressure =
                   legend.size() > 1 && legend[1].swatch ? *legend[1].swatch : color(model.pressureLevel());
               return HistoryChart({feed.layer(0, VNColor::memory, HistoryLayer::Style::area),
                                    feed.layer(1, pressure, HistoryLayer::Style::line)},
                                   {}, ChartScale::fixed(0, 1), historyChartHeight, percentLabel,
                                   std::nullopt, std::move(names), {}, {}, feed.steps);
           }},
          parent) {}

BatteryHistoryCard::BatteryHistoryCard(BatteryViewModel& model, DiskHistoryViewModel* disk, QWidget* parent)
    : FedHistoryCard({[&model, disk](Date now) {
                          const HistoryRange range = model.selectedRange();
                          SharedSeries charge = entryOf(model.history(), range);
                          // A missing or null series is replaced with an empty one, so the feed
                          // always gets exactly one series.
                          if (!charge) charge = emptySeries();
                          std::vector<std::string> ids{"battery.charge"};
                          return HistoryFeedInput{
                              range, model.liveWindow(), {std::move(charge)}, ids, disk, "battery", ids, now};
                      },
                      rangeOf(model),
                      [] {
                          return Legend{{varnel::tr("Charge", "Charge"), VNColor::battery}};
                      },
                      [](const HistoryFeed& feed) {
                          // Charge is a single area layer on the same fixed 0 to 1 scale, labelled
                          // as a percentage.
                          return HistoryChart({feed.layer(0, VNColor::battery, HistoryLayer::Style::area)},
                                              {}, ChartScale::fixed(0, 1), historyChartHeight, percentLabel,
                                              std::nullopt, {varnel::tr("Charge", "Charge")}, {}, {},
                                              feed.steps);
                      }},
                     parent) {}

}  // namespace varnel
