#include "Platform/Linux/Desktop/SystemProbes.h"

#include <coroutine>
#include <memory>

#include "Platform/Linux/LinuxNetworkPathMonitor.h"
#include "Platform/Linux/LinuxPowerSources.h"
#include "Platform/Linux/NetlinkSocket.h"
#include "Platform/Linux/NetworkManagerCost.h"
#include "Updates/OnceFlag.h"
#include "Updates/UpdateSchedule.h"

namespace varnel {

namespace system_probes_detail {

using ProbeNetworkCost = UpdateProbes::NetworkCost;

// Whether the routing table of this thread's network namespace has a usable default route.
bool hasDefaultRoute() {
    std::optional<NetlinkSocket> requests = NetlinkSocket::requesting();
    return requests && LinuxNetworkPathMonitor::readPath(*requests).identity.has_value();
}

ProbeNetworkCost costOf(const std::optional<NetworkManagerConnection>& connection) {
    if (!connection) return hasDefaultRoute() ? ProbeNetworkCost::normal : ProbeNetworkCost::unavailable;
    if (!connection->isUsable()) return ProbeNetworkCost::unavailable;
    return connection->isMetered() ? ProbeNetworkCost::costly : ProbeNetworkCost::normal;
}

// The answer of one probe: the first of the manager's answer and the time-out claims it and
// resumes the waiting task on its executor.
struct PathAnswer {
    OnceFlag flag;
    ProbeNetworkCost cost = ProbeNetworkCost::unavailable;
    std::coroutine_handle<> waiter;
    Executor* executor = nullptr;

    void resolve(ProbeNetworkCost answer) {
        if (!flag.claim()) return;
        cost = answer;
        executor->post(detail::resumption(waiter));  // may resume at once: touch nothing after
    }
};

// Suspends the task while its own query and time-out run on the query's queue; when the task
// resumes, ends both (the queue's thread is idle by then: it never waits on the bus).
class PathProbe {
public:
    explicit PathProbe(const SystemProbes::Sources& sources) : sources_(sources) {}

    bool await_ready() const noexcept { return false; }

    template <typename Promise>
    void await_suspend(std::coroutine_handle<Promise> handle) {
        answer_.waiter = handle;
        answer_.executor = detail::taskPromise(handle).executor;
        PathAnswer* answer = &answer_;
        query_ = std::make_unique<NetworkManagerConnectionQuery>(
            std::string(SystemProbes::pathThreadName), sources_.busAddress,
            [answer](std::optional<NetworkManagerConnection> connection) {
                answer->resolve(costOf(connection));
            });
        SerialQueue& queue = query_->queue();
        timer_ =
            queue.scheduleAt(queue.now() + sources_.answerTimeout, Duration(0), [answer](bool cancelled) {
                if (!cancelled) answer->resolve(ProbeNetworkCost::unavailable);
            });
    }

    ProbeNetworkCost await_resume() {
        query_->queue().cancelTimer(timer_);
        query_.reset();
        return answer_.cost;
    }

private:
    const SystemProbes::Sources& sources_;
    PathAnswer answer_;
    std::unique_ptr<NetworkManagerConnectionQuery> query_;
    TimerID timer_ = 0;
};

}  // namespace system_probes_detail

Task<UpdateProbes::NetworkCost> SystemProbes::networkCost() {
    co_return co_await system_probes_detail::PathProbe(sources_);
}

bool SystemProbes::batteryAllowsCheck() {
    const PowerSourcesSnapshot sources = readPowerSources(sources_.root);
    return BatteryRule::allowsCheck(sources.isOnExternalPower, sources.chargeFraction);
}

}  // namespace varnel
