#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Foundation/Clock.h"
#include "Sensors/Access/CalibrationState.h"
#include "Sensors/Access/FailureCounter.h"
#include "Sensors/Access/FanPosition.h"
#include "Sensors/Access/FanReading.h"
#include "Sensors/Access/HIDState.h"
#include "Sensors/Access/OtherTemperatures.h"
#include "Sensors/Access/SMCBackend.h"
#include "Sensors/Access/SMCPassContext.h"
#include "Sensors/Access/SensorCatalog.h"
#include "Sensors/Access/SensorGroup.h"
#include "Sensors/Access/SensorSource.h"
#include "Sensors/Access/SensorsBackends.h"
#include "Sensors/Access/SensorsDemand.h"
#include "Sensors/Access/SensorsSample.h"
#include "Sensors/Access/SourceStatus.h"
#include "Sensors/Access/TemperatureGroupDefinition.h"
#include "Sensors/Access/TemperatureGroupReading.h"

namespace varnel {

/// The provider's SMC state between passes: the connection and its failures, the key caches, and
/// what the temperature, fan and unidentified-sensor reads keep. Sampling thread only.
struct SMCState {
    /// The open connection; empty while closed.
    std::shared_ptr<SMCBackend> backend;
    /// The pass instant of the last failed open.
    std::optional<ContinuousInstant> openFailed;
    /// Consecutive failed opens and failing passes.
    FailureCounter failures;
    /// The pass instant of the last failure counted, so two reads of one pass count once.
    std::optional<ContinuousInstant> failureCountedAt;
    /// Every key info the SMC has given.
    std::unordered_map<SMCKey, SMCKeyInfo> keyInfo;
    /// Keys the SMC answered `notFound` for (until a wake).
    std::set<SMCKey> missingKeys;
    /// The last reading of each group that gave one, in catalogue order.
    std::vector<TemperatureGroupReading> temperatures;
    /// When each group was last read (whether it gave a reading or not). A group is read again once
    /// 1.9 s old, whichever read of a pass asks for it, so the visible and the unseen read of one
    /// pass share their readings.
    std::map<SensorGroup, ContinuousInstant> temperaturesRead;
    /// Number of fans, 0…8.
    std::optional<int> fanCount;
    /// Validated (minimum, maximum) speed limits, one entry per fan; present exactly with `fanCount`.
    std::optional<std::vector<std::optional<std::pair<double, double>>>> fanLimits;
    /// Number of SMC keys for the enumeration, 1…20000.
    std::optional<std::uint32_t> keyCount;
    std::uint32_t nextKeyIndex = 0;
    std::vector<SMCKey> foundKeys;
    /// The unidentified temperature keys, sorted, once the enumeration is complete.
    std::optional<std::vector<SMCKey>> otherKeys;
    std::vector<OtherTemperature> others;
    std::optional<ContinuousInstant> othersRead;
    /// The cached power-rail reading of the CPU estimate, watts, and when it was read.
    std::optional<double> cpuFallback;
    std::optional<ContinuousInstant> cpuFallbackRead;

    /// Makes sure a connection is open. nullopt: open, reading may go on. Otherwise the status to
    /// report without reading: the given-up status once five attempts failed in a row (nothing is
    /// tried then); and after a failed open, the factory's reason from the first (one attempt per
    /// pass instant; five in a row give up).
    std::optional<SourceStatus> ensureOpen(ContinuousInstant now, const SensorsBackends::SMCFactory& factory);

    /// The readings of the demanded `groups`, in the order of `definitions` (the catalogue's). A group
    /// with a usable key (its info accepted as a temperature) gets a reading of its plausible values,
    /// even of none. A group without one is read from the HID sensors of its fallback names, when
    /// `hidAllowed` and `hid` is not among `disabledSources`: the HID source is made through
    /// `hidFactory` (with every fallback name of the catalogue) when `hid` has none, at most once per
    /// pass instant and never after five failures in a row; `hid.status` records the outcome.
    std::vector<TemperatureGroupReading> readTemperatures(
        const std::set<SensorGroup>& groups, const std::vector<TemperatureGroupDefinition>& definitions,
        SMCPassContext& context, bool hidAllowed, HIDState& hid,
        const SensorsBackends::HIDFactory& hidFactory, const std::set<SensorSource>& disabledSources,
        ContinuousInstant now) const;

    /// At most this many fans; a larger count is no fans.
    static constexpr int maximumFans = 8;

    /// One reading per fan. The fan count ("FNum") and the validated limits are read once until a
    /// wake: a count above 8 is no fans, a notFound count is remembered as none, and limits read
    /// while an SMC call failed are used by no fan and read again next pass. With `fullDetail` the
    /// target speed and the mode (the first readable mode key; 0 automatic, 1 manual) are read too.
    /// Positions apply only when `positions` has one entry per fan.
    std::vector<FanReading> readFans(SMCPassContext& context, bool fullDetail,
                                     const std::optional<std::vector<FanPosition>>& positions);

    /// Key indexes the enumeration examines per pass.
    static constexpr std::uint32_t keysPerPass = 400;
    /// How long read unidentified sensors are reused.
    static constexpr Duration othersReuse = std::chrono::milliseconds(4900);

    /// The temperature sensors no definition claims. Walks the SMC's key list 400 indexes a pass
    /// (searching, with the fraction examined) until it is complete, keeping the keys that begin
    /// with "T", are not claimed and are temperatures; then reads them, at most every 4.9 s, and
    /// lists those with a plausible value. An unreadable or implausible "#KEY" gives an empty list
    /// and is asked again next pass.
    OtherTemperatures readOthers(const std::vector<TemperatureGroupDefinition>& definitions,
                                 SMCPassContext& context, ContinuousInstant now);

    /// How long a group's temperature reading is reused.
    static constexpr Duration temperatureReuse = std::chrono::milliseconds(1900);

    /// The full SMC pass at `now` for `demand`, filling `sample`: open (a status from it ends the
    /// pass, `sample` untouched), the demanded temperature groups (stale ones read again, with the
    /// HID fallback), fans, the power, voltage and current figures in range, the power-rail CPU
    /// estimate (when asked for without CPU performance; the model's learned factor, 0.75 without a
    /// model), the unidentified sensors, then `finishPass`, whose status is the result.
    SourceStatus runPass(SensorsSample& sample, const SensorCatalog& catalog, ContinuousInstant now,
                         const SensorsDemand& demand, const std::optional<HardwareDescription>& hardware,
                         HIDState& hid, const SensorsBackends& backends, CalibrationState& calibration);

    /// A pass context over the open connection and the state's caches.
    SMCPassContext beginPass() const;

    /// Writes the context's caches back and judges the pass at `now`: a pass with a successful read
    /// resets the failures; one with attempts and no success is a failing pass, counted once per
    /// pass instant; the fifth in a row drops the connection and gives `repeatedFailures`.
    SourceStatus finishPass(SMCPassContext&& context, ContinuousInstant now);
};

}  // namespace varnel
