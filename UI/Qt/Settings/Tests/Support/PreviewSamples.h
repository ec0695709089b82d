#pragma once

// A dashboard model holding the figures of a running machine, for the settings window's pictures.

namespace varnel {
class DashboardModel;
}

namespace varnel::samples {

/// Fills `model` with steady figures of a laptop: CPU use with two core types and 8 cores and a
/// minute of live history, memory, network and disk rates with their live histories, a root and a
/// data volume, and a battery at 76 % discharging.
void fillRunningMachine(DashboardModel& model);

}  // namespace varnel::samples
