#pragma once

#include <utility>
#include <vector>
#include "Foundation/Observed.h"
#include "UI/Sensors/SensorFanRow.h"
#include "UI/Sensors/SensorFrequencyRow.h"
#include "UI/Sensors/SensorOthersState.h"
#include "UI/Sensors/SensorTemperatureRow.h"

namespace varnel {

/// The sensors module's observable view model: so far the rows its dropdown lists. Main thread
/// only. Rows compare by the value they show (their own `==`), so a list that would show the same
/// is stored silently and only a list that shows something else is announced.
class SensorsViewModel {
public:
    SensorsViewModel() = default;
    SensorsViewModel(const SensorsViewModel&) = delete;
    SensorsViewModel& operator=(const SensorsViewModel&) = delete;

    /// The temperature groups.
    const std::vector<SensorTemperatureRow>& temperatures() const { return temperatures_.get(); }
    bool setTemperatures(std::vector<SensorTemperatureRow> value) {
        return temperatures_.set(std::move(value));
    }

    /// The other sensors' section: collapsed until opened.
    const SensorOthersState& others() const { return others_.get(); }
    bool setOthers(SensorOthersState value) { return others_.set(std::move(value)); }

    /// The CPU's frequency rows.
    const std::vector<SensorFrequencyRow>& cpuFrequencies() const { return cpuFrequencies_.get(); }
    bool setCPUFrequencies(std::vector<SensorFrequencyRow> value) {
        return cpuFrequencies_.set(std::move(value));
    }

    /// The fans.
    const std::vector<SensorFanRow>& fans() const { return fans_.get(); }
    bool setFans(std::vector<SensorFanRow> value) { return fans_.set(std::move(value)); }

private:
    Observed<std::vector<SensorTemperatureRow>> temperatures_;
    Observed<SensorOthersState> others_{SensorOthersState::collapsed()};
    Observed<std::vector<SensorFrequencyRow>> cpuFrequencies_;
    Observed<std::vector<SensorFanRow>> fans_;
};

}  // namespace varnel
