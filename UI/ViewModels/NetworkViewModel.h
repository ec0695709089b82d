#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>
#include "Foundation/Observed.h"
#include "UI/Values/FlowHistory.h"
#include "UI/Values/HistoryRange.h"
#include "UI/Values/NetworkInterfaceInfo.h"
#include "UI/Values/PublicAddressState.h"
#include "UI/ViewModels/NetworkProcessRows.h"
#include "UI/ViewModels/ProcessList.h"

namespace varnel {

/// What the interface shows of the network: the interfaces, the total rates, the traffic since
/// the application started, the public address, the busiest processes with the traffic they
/// account for, the chart series of each range, the live chart's span and the range the network
/// dropdown shows. Plain data: it samples, formats, persists and schedules nothing.
///
/// Writers: the application core's dashboard adapter, its public-address controller
/// (`publicAddress`) and the dropdown's range selector. Main thread only. Observed properties follow
/// the rules of CPUViewModel: equal values are stored silently, NaN always announces, optionals are
/// equal when both are none or hold equal values, lists compare element by element,
/// `publicAddress` by case and address text, and `history` announces every write. Not copyable or
/// movable.
class NetworkViewModel {
public:
    using History = std::map<HistoryRange, FlowHistory>;

    NetworkViewModel() = default;
    NetworkViewModel(const NetworkViewModel&) = delete;
    NetworkViewModel& operator=(const NetworkViewModel&) = delete;

    /// True once the first network sample has been copied in.
    bool hasData() const { return hasData_.get(); }
    bool setHasData(bool value) { return hasData_.set(value); }

    /// The interfaces with their local address, rates and primary mark, in the order of the sample.
    const std::vector<NetworkInterfaceInfo>& interfaces() const { return interfaces_.get(); }
    bool setInterfaces(const std::vector<NetworkInterfaceInfo>& value) { return interfaces_.set(value); }
    bool setInterfaces(std::vector<NetworkInterfaceInfo>&& value) {
        return interfaces_.set(std::move(value));
    }

    /// The machine's total receive and send rates, bytes per second; none without a complete total.
    std::optional<double> inRate() const { return inRate_.get(); }
    bool setInRate(std::optional<double> value) { return inRate_.set(value); }
    std::optional<double> outRate() const { return outRate_.get(); }
    bool setOutRate(std::optional<double> value) { return outRate_.set(value); }

    /// Bytes received and sent since the application started.
    double sessionIn() const { return sessionIn_.get(); }
    bool setSessionIn(double value) { return sessionIn_.set(value); }
    double sessionOut() const { return sessionOut_.get(); }
    bool setSessionOut(double value) { return sessionOut_.set(value); }

    /// The public address, or that it is being looked up, failed, or that looking up is off.
    const PublicAddressState& publicAddress() const { return publicAddress_.get(); }
    bool setPublicAddress(const PublicAddressState& value) { return publicAddress_.set(value); }
    bool setPublicAddress(PublicAddressState&& value) { return publicAddress_.set(std::move(value)); }

    /// Whether the machine has a network connection; none until known.
    std::optional<bool> isConnected() const { return isConnected_.get(); }
    bool setIsConnected(std::optional<bool> value) { return isConnected_.set(value); }

    /// The busiest processes by traffic, busiest first: `value` is the receive rate,
    /// `secondaryValue` the send rate, `groupCount` the processes a row stands for. Null while no
    /// list is held.
    const ProcessList& processes() const { return processes_.get(); }
    bool setProcesses(ProcessList value) { return processes_.set(std::move(value)); }

    /// The rates the latest per-process reading attributes to processes, all together.
    std::optional<double> attributedInRate() const { return attributedInRate_.get(); }
    bool setAttributedInRate(std::optional<double> value) { return attributedInRate_.set(value); }
    std::optional<double> attributedOutRate() const { return attributedOutRate_.get(); }
    bool setAttributedOutRate(std::optional<double> value) { return attributedOutRate_.set(value); }

    /// The machine's total rates measured over the same span as the latest per-process reading.
    std::optional<double> processesTotalInRate() const { return processesTotalInRate_.get(); }
    bool setProcessesTotalInRate(std::optional<double> value) { return processesTotalInRate_.set(value); }
    std::optional<double> processesTotalOutRate() const { return processesTotalOutRate_.get(); }
    bool setProcessesTotalOutRate(std::optional<double> value) { return processesTotalOutRate_.set(value); }

    /// False when per-process network statistics cannot be read on this machine.
    bool processesAvailable() const { return processesAvailable_.get(); }
    bool setProcessesAvailable(bool value) { return processesAvailable_.set(value); }

    /// The inbound and outbound series of each range that has data.
    const History& history() const { return history_.get(); }
    bool setHistory(const History& value) { return history_.set(value); }
    bool setHistory(History&& value) { return history_.set(std::move(value)); }
    /// Edits the map in place with `edit(History&)` and announces the change, whatever the edit
    /// did. Returns what `edit` returns.
    template <class Edit>
    decltype(auto) modifyHistory(Edit&& edit) {
        return history_.modify(std::forward<Edit>(edit));
    }

    /// The span the live chart covers, in seconds.
    double liveWindow() const { return liveWindow_.get(); }
    bool setLiveWindow(double value) { return liveWindow_.set(value); }

    /// The range the network dropdown's history card shows.
    HistoryRange selectedRange() const { return selectedRange_.get(); }
    bool setSelectedRange(HistoryRange value) { return selectedRange_.set(value); }

    /// The first interface marked primary; without a mark, the first interface; none when there
    /// are none.
    std::optional<NetworkInterfaceInfo> primary() const;
    /// The history stored under `live`; without one, two empty series (capacity 1, 2 s interval).
    FlowHistory live() const;
    /// The process rows of the dropdown:
    /// - `unavailable` while `processesAvailable` is false, whatever is held;
    /// - `notReadYet` while no list is held;
    /// - otherwise the first `limit` rows in stored order (none for a limit of 0 or below, the
    ///   whole held list, shared, for a limit at or above its count) with the other traffic of the
    ///   totals and the attributed rates (NetworkProcessRows::otherTraffic). The totals are the
    ///   per-process totals when both are present, else `inRate` and `outRate`: the pair is taken
    ///   together, never one from each.
    NetworkProcessRows processRows(std::int64_t limit) const;

private:
    Observed<bool> hasData_{false};
    Observed<std::vector<NetworkInterfaceInfo>> interfaces_;
    Observed<std::optional<double>> inRate_;
    Observed<std::optional<double>> outRate_;
    Observed<double> sessionIn_{0};
    Observed<double> sessionOut_{0};
    Observed<PublicAddressState> publicAddress_{PublicAddressState::disabled()};
    Observed<std::optional<bool>> isConnected_;
    Observed<ProcessList, SameProcessList> processes_;
    Observed<std::optional<double>> attributedInRate_;
    Observed<std::optional<double>> attributedOutRate_;
    Observed<std::optional<double>> processesTotalInRate_;
    Observed<std::optional<double>> processesTotalOutRate_;
    Observed<bool> processesAvailable_{true};
    Observed<History, NeverEqual> history_;
    Observed<double> liveWindow_{120};
    Observed<HistoryRange> selectedRange_{HistoryRange::live};
};

}  // namespace varnel
