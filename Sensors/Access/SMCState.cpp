/*
 * Keeps the SMC source's state between sampling passes and runs each pass. runPass calls
 * ensureOpen, and only with an open connection does it build one pass context with beginPass and
 * pass it through the temperature, fan, power and unidentified-sensor reads. It ends with
 * finishPass, which writes the context's key caches back and turns its attempt and success counts
 * into the status. The fan count and limits, the key enumeration and the per-group read times stay
 * in the state, so later passes skip work already done.
 */
#include "Sensors/Access/SMCState.h"

#include <algorithm>
#include <string>

#include "Sensors/Access/PhysicalRange.h"
#include "Sensors/Access/SMCConnection.h"
#include "Sensors/Access/SensorCatalog.h"

namespace varnel {

std::optional<SourceStatus> SMCState::ensureOpen(ContinuousInstant now,
                                                 const SensorsBackends::SMCFactory& factory) {
    // Checked first: once the counter has given up, the factory is never called from here.
    if (failures.isGivenUp()) return failures.givenUpStatus();
    if (backend) return std::nullopt;
    // The factory's refusal says what this system has (no hwmon at all, a driver answering
    // nonsense): reported from the first one, so that a view opened meanwhile shows it at once;
    // the attempts go on until given up, and an open that succeeds ends the report.
    if (openFailed == now) return SourceStatus::unavailable(failures.lastReason);
    auto opened = factory ? factory() : std::unexpected(UnavailableReason::missing);
    if (opened && *opened) {
        backend = std::move(*opened);
        return std::nullopt;
    }
    openFailed = now;
    failureCountedAt = now;
    // A factory that answers with an empty pointer instead of an error counts as missing; a
    // refusal keeps its own reason.
    failures.fail(opened ? UnavailableReason::missing : opened.error());
    return SourceStatus::unavailable(failures.lastReason);
}

std::vector<TemperatureGroupReading> SMCState::readTemperatures(
    const std::set<SensorGroup>& groups, const std::vector<TemperatureGroupDefinition>& definitions,
    SMCPassContext& context, bool hidAllowed, HIDState& hid, const SensorsBackends::HIDFactory& hidFactory,
    const std::set<SensorSource>& disabledSources, ContinuousInstant now) const {
    // (position in the catalogue, reading), so SMC and HID readings interleave in catalogue order.
    std::vector<std::pair<std::size_t, TemperatureGroupReading>> readings;
    // Positions of demanded groups with no usable SMC key but with HID fallback names; only these
    // are sent to HID.
    std::vector<std::size_t> fallback;
    for (std::size_t position = 0; position < definitions.size(); ++position) {
        const TemperatureGroupDefinition& definition = definitions[position];
        if (!groups.contains(definition.group)) continue;
        // A group is usable as soon as one key's info is accepted, even if every read then fails:
        // it gets a reading of no values and never goes to HID. Example: keys A (notFound) and B
        // (accepted, value rejected by PhysicalRange::celsius) give a reading with an empty value
        // list.
        bool usable = false;
        std::vector<double> values;
        for (const SMCKey key : definition.keys) {
            const std::optional<SMCKeyInfo> info = context.keyInfo(key);
            // A found info is cached in the context, so the read below finds it again without a
            // second SMC call.
            if (!info || !accepts(SMCValueKind::temperature, *info)) continue;
            usable = true;
            if (const auto value = PhysicalRange::celsius(context.read(key, SMCValueKind::temperature)))
                values.push_back(*value);
        }
        if (usable)
            readings.emplace_back(position, TemperatureGroupReading::fromValues(definition.group, values));
        else if (!definition.hidFallbackNames.empty())
            fallback.push_back(position);
    }

    if (hidAllowed && !fallback.empty() && !disabledSources.contains(SensorSource::hid)) {
        HIDProductNames wanted;
        for (const std::size_t position : fallback)
            wanted.insert(definitions[position].hidFallbackNames.begin(),
                          definitions[position].hidFallbackNames.end());
        bool ask = true;
        if (hid.source) {
            hid.status = hid.failures.isGivenUp() ? hid.failures.givenUpStatus() : SourceStatus::available();
        } else if (hid.failures.isGivenUp()) {
            hid.status = hid.failures.givenUpStatus();
            ask = false;
        } else if (hid.failedAt == now) {
            // The second read of a pass instant neither tries again nor counts again.
            hid.status = SourceStatus::available();
            ask = false;
        } else {
            // The source is built with every fallback name in the catalogue, not only the wanted
            // ones, so a later pass needing other groups can reuse it.
            HIDProductNames all;
            for (const TemperatureGroupDefinition& definition : definitions)
                all.insert(definition.hidFallbackNames.begin(), definition.hidFallbackNames.end());
            auto made = hidFactory ? hidFactory(all) : std::unexpected(UnavailableReason::missing);
            if (made && *made) {
                hid.source = std::move(*made);
                hid.failures.reset();
                hid.failedAt.reset();
                hid.status = SourceStatus::available();
            } else {
                hid.failedAt = now;
                hid.failures.fail(made ? UnavailableReason::missing : made.error());
                // Until the counter gives up, a failed build still reports available; the fallback
                // groups just get no reading this pass.
                hid.status =
                    hid.failures.isGivenUp() ? hid.failures.givenUpStatus() : SourceStatus::available();
                ask = false;
            }
        }
        if (ask) {
            const HIDTemperatures answer = hid.source->readTemperatures(wanted);
            for (const std::size_t position : fallback) {
                std::vector<double> values;
                // Values from all of the group's answered names are joined; a group with no name
                // in the answer gets no reading at all.
                bool answered = false;
                for (const std::string& name : definitions[position].hidFallbackNames) {
                    const auto entry = answer.find(name);
                    if (entry == answer.end()) continue;
                    answered = true;
                    values.insert(values.end(), entry->second.begin(), entry->second.end());
                }
                if (!answered) continue;
                readings.emplace_back(
                    position, TemperatureGroupReading::fromValues(definitions[position].group, values));
            }
        }
    }

    // SMC readings were appended in catalogue order and HID ones after them. Example: SMC groups
    // at 0 and 2 and a HID group at 1 arrive as 0, 2, 1 and leave as 0, 1, 2.
    std::stable_sort(readings.begin(), readings.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TemperatureGroupReading> result;
    result.reserve(readings.size());
    for (auto& entry : readings)
        result.push_back(entry.second);
    return result;
}

namespace {

// "F" + fan number in decimal + `suffix`, when that forms a key (fans 0…99 with two-letter suffixes).
std::optional<SMCKey> fanKey(int fan, std::string_view suffix) {
    // Example: fan 3 with suffix "Ac" gives "F3Ac"; text that is not four printable bytes gives
    // nullopt.
    std::string text = std::to_string(fan);
    text.insert(0, 1, 'F');
    text += suffix;
    return SMCKey::fromText(text);
}

std::optional<double> readFanKey(SMCPassContext& context, int fan, std::string_view suffix,
                                 SMCValueKind kind) {
    const std::optional<SMCKey> key = fanKey(fan, suffix);
    // A key that cannot be formed reads as none, with no SMC call and no count.
    return key ? context.read(*key, kind) : std::nullopt;
}

}  // namespace

std::vector<FanReading> SMCState::readFans(SMCPassContext& context, bool fullDetail,
                                           const std::optional<std::vector<FanPosition>>& positions) {
    // A failed read without a notFound answer leaves fanCount unset, so the count is asked again
    // next pass; notFound is cached as zero fans.
    if (!fanCount) {
        const std::optional<double> count = context.read(SensorCatalog::fanCountKey, SMCValueKind::integer);
        if (!count) {
            if (context.missingKeys.contains(SensorCatalog::fanCountKey)) fanCount = 0;
            return {};
        }
        // A count outside 0…maximumFans is cached as zero fans; example: 12 gives 0, 3 gives 3.
        fanCount = *count >= 0 && *count <= maximumFans ? static_cast<int>(*count) : 0;
    }
    if (*fanCount < 1) return {};

    std::optional<std::vector<std::optional<std::pair<double, double>>>> limits = fanLimits;
    if (!limits) {
        // Failures so far. Example: 5 attempts and 4 successes give 1; two fans' Mn and Mx add 4
        // attempts, and the limits are cached only if all 4 succeed (9 − 8 = 1). A limit key whose
        // info is missing or rejected adds no attempt, so its empty limit is cached anyway.
        const int failedBefore = context.attempts - context.successes;
        limits.emplace();
        for (int fan = 0; fan < *fanCount; ++fan)
            limits->push_back(
                PhysicalRange::fanLimits(readFanKey(context, fan, "Mn", SMCValueKind::fanSpeed),
                                         readFanKey(context, fan, "Mx", SMCValueKind::fanSpeed)));
        if (context.attempts - context.successes == failedBefore)
            fanLimits = limits;
        else
            limits.reset();
    }

    const bool placed = positions && positions->size() == static_cast<std::size_t>(*fanCount);
    std::vector<FanReading> fans;
    fans.reserve(static_cast<std::size_t>(*fanCount));
    for (int fan = 0; fan < *fanCount; ++fan) {
        const auto index = static_cast<std::size_t>(fan);
        const std::optional<std::pair<double, double>> limit = limits ? (*limits)[index] : std::nullopt;
        const std::optional<double> maximum = limit ? std::optional(limit->second) : std::nullopt;
        FanReading reading;
        reading.index = fan;
        reading.rpm = PhysicalRange::rpm(readFanKey(context, fan, "Ac", SMCValueKind::fanSpeed), maximum);
        if (placed) reading.position = (*positions)[index];
        if (limit) {
            reading.minimumRPM = limit->first;
            reading.maximumRPM = limit->second;
        }
        if (fullDetail) {
            reading.targetRPM =
                PhysicalRange::rpm(readFanKey(context, fan, "Tg", SMCValueKind::fanSpeed), maximum);
            // The first mode key that reads ends the loop; a value other than 0 or 1 still ends
            // it, leaving the mode unset.
            for (const SMCKey key : SensorCatalog::fanModeKeys(fan)) {
                const std::optional<double> mode = context.read(key, SMCValueKind::integer);
                if (!mode) continue;
                if (*mode == 0) reading.mode = FanMode::automatic;
                if (*mode == 1) reading.mode = FanMode::manual;
                break;
            }
        }
        fans.push_back(reading);
    }
    return fans;
}

OtherTemperatures SMCState::readOthers(const std::vector<TemperatureGroupDefinition>& definitions,
                                       SMCPassContext& context, ContinuousInstant now) {
    if (!otherKeys) {
        if (!keyCount) {
            const std::optional<double> count = context.read(smcKey("#KEY"), SMCValueKind::integer);
            if (!count || *count < 1 || *count > SMCConnection::maximumKeyCount)
                return OtherTemperatures::found({});
            keyCount = static_cast<std::uint32_t>(*count);
        }
        const std::uint32_t start = nextKeyIndex;
        const std::uint32_t end = std::min(start + keysPerPass, *keyCount);
        for (std::uint32_t index = start; index < end; ++index) {
            const std::optional<SMCKey> key = context.backend->key(index);
            // The top byte is the first character, so only keys starting with "T" are kept; an
            // index the backend cannot name is skipped.
            if (!key || (key->code >> 24) != 'T') continue;
            const bool claimed = std::any_of(
                definitions.begin(), definitions.end(),
                [&](const auto& definition) { return definition.isMember && definition.isMember(*key); });
            if (claimed) continue;
            const std::optional<SMCKeyInfo> info = context.keyInfo(*key);
            if (info && accepts(SMCValueKind::temperature, *info)) foundKeys.push_back(*key);
        }
        nextKeyIndex = end;
        // Example with 1000 keys: passes examine 0–400 and 400–800 and report 0.4 and 0.8; the
        // third examines 800–1000, and since 800 + 400 is not below 1000, the enumeration ends in
        // that pass.
        if (start + keysPerPass < *keyCount)
            return OtherTemperatures::searching(static_cast<double>(end) / static_cast<double>(*keyCount));
        // foundKeys is emptied and otherKeys set, so no later pass enumerates again; sorting by
        // code gives ASCII order.
        std::vector<SMCKey> sorted = std::move(foundKeys);
        foundKeys.clear();
        std::sort(sorted.begin(), sorted.end());
        otherKeys = std::move(sorted);
    }
    // Example: after a read at 0 s, a call at 3 s returns the kept list and one at 5 s reads
    // again.
    if (!othersRead || now - *othersRead >= othersReuse) {
        std::vector<OtherTemperature> read;
        for (const SMCKey key : *otherKeys)
            if (const auto value = PhysicalRange::celsius(context.read(key, SMCValueKind::temperature)))
                read.push_back({key.description(), *value, context.backend->hardwareName(key)});
        others = std::move(read);
        othersRead = now;
    }
    return OtherTemperatures::found(others);
}

SourceStatus SMCState::runPass(SensorsSample& sample, const SensorCatalog& catalog, ContinuousInstant now,
                               const SensorsDemand& demand,
                               const std::optional<HardwareDescription>& hardware, HIDState& hid,
                               const SensorsBackends& backends, CalibrationState& calibration) {
    if (const std::optional<SourceStatus> status = ensureOpen(now, backends.smc)) {
        // Without a controller to search, the search is over: there is no sensor to find.
        if (demand.others) sample.others = OtherTemperatures::found({});
        return *status;
    }
    SMCPassContext context = beginPass();

    if (!demand.groups.empty()) {
        std::set<SensorGroup> stale;
        for (const SensorGroup group : demand.groups) {
            const auto read = temperaturesRead.find(group);
            // Example: a group read at 10.0 s is reused at 11.5 s and read again at 11.9 s.
            if (read == temperaturesRead.end() || now - read->second >= temperatureReuse) stale.insert(group);
        }
        if (!stale.empty()) {
            std::vector<TemperatureGroupReading> fresh = readTemperatures(
                stale, catalog.groups, context, true, hid, backends.hid, demand.disabledSources, now);
            // A stale group that now gives no reading loses its old one instead of keeping it.
            std::erase_if(temperatures, [&](const auto& reading) { return stale.contains(reading.group); });
            temperatures.insert(temperatures.end(), fresh.begin(), fresh.end());
            // Catalogue index by linear search; a group absent from the catalogue gets the end
            // index and sorts last.
            const auto position = [&](SensorGroup group) {
                const auto found =
                    std::find_if(catalog.groups.begin(), catalog.groups.end(),
                                 [&](const auto& definition) { return definition.group == group; });
                return found - catalog.groups.begin();
            };
            std::stable_sort(temperatures.begin(), temperatures.end(), [&](const auto& a, const auto& b) {
                return position(a.group) < position(b.group);
            });
            for (const SensorGroup group : stale)
                temperaturesRead[group] = now;
        }
        // The state may hold readings of groups demanded earlier; the sample gets only those
        // demanded now.
        sample.temperatures.clear();
        for (const TemperatureGroupReading& reading : temperatures)
            if (demand.groups.contains(reading.group)) sample.temperatures.push_back(reading);
    }

    if (demand.fans != SensorsDemand::FanDetail::none)
        sample.fans = readFans(context, demand.fans == SensorsDemand::FanDetail::full, catalog.fanPositions);

    using Reading = SensorsDemand::PowerReading;
    const struct {
        Reading reading;
        SMCKey key;
        ClosedRange range;
        std::optional<double> PowerReadings::*field;
    } powerKeys[] = {
        {Reading::system, SensorCatalog::systemPowerKey, PhysicalRange::power, &PowerReadings::system},
        {Reading::adapter, SensorCatalog::adapterPowerKey, PhysicalRange::power, &PowerReadings::adapter},
        {Reading::adapterVoltage, SensorCatalog::adapterVoltageKey, PhysicalRange::voltage,
         &PowerReadings::adapterVoltage},
        {Reading::adapterCurrent, SensorCatalog::adapterCurrentKey, PhysicalRange::current,
         &PowerReadings::adapterCurrent},
        {Reading::battery, SensorCatalog::batteryPowerKey, PhysicalRange::batteryPower,
         &PowerReadings::battery},
        {Reading::display, SensorCatalog::displayPowerKey, PhysicalRange::power, &PowerReadings::display},
        {Reading::busVoltage, SensorCatalog::busVoltageKey, PhysicalRange::voltage,
         &PowerReadings::busVoltage},
    };
    // Each demanded figure is kept only inside its range and is otherwise none; fields not
    // demanded stay as the sample had them.
    for (const auto& entry : powerKeys)
        if (demand.power.contains(entry.reading))
            sample.power.*entry.field =
                PhysicalRange::checked(context.read(entry.key, SMCValueKind::float_), entry.range);

    // Example: a rail of 12 W and a factor of 0.75 give 9 W, marked as estimated.
    if (demand.cpuPowerEstimate && demand.cpuPerformance == SensorsDemand::CPUPerformance::none) {
        const std::optional<double> rail = PhysicalRange::checked(
            context.read(SensorCatalog::powerRailKey, SMCValueKind::float_), PhysicalRange::power);
        if (rail) {
            double factor = PSVRCalibration::defaultFactor;
            if (hardware && hardware->modelIdentifier)
                factor =
                    calibration.calibration(*hardware->modelIdentifier, backends.calibration.load).factor();
            sample.power.cpu = factor * *rail;
            sample.power.estimated.insert(EnergyReading::cpu);
        }
    }

    if (demand.others) sample.others = readOthers(catalog.groups, context, now);
    return finishPass(std::move(context), now);
}

// The caches are copied and the backend pointer shared, so the state's caches change only in
// finishPass.
SMCPassContext SMCState::beginPass() const { return SMCPassContext{backend, keyInfo, missingKeys, 0, 0}; }

SourceStatus SMCState::finishPass(SMCPassContext&& context, ContinuousInstant now) {
    keyInfo = std::move(context.keyInfoCache);
    missingKeys = std::move(context.missingKeys);
    // A pass that tried nothing leaves the counter as it is. Example: 3 attempts and 1 success
    // reset it; 3 attempts and none are a failing pass.
    if (context.attempts == 0 || context.successes > 0) {
        if (context.successes > 0) failures.reset();
        return SourceStatus::available();
    }
    // A second read of the same pass instant (the unseen read for background history) does not
    // count its failure again.
    if (failureCountedAt != now) {
        failureCountedAt = now;
        failures.fail();
    }
    if (!failures.isGivenUp()) return SourceStatus::available();
    // With the backend gone and the counter given up, ensureOpen returns the given-up status on
    // later passes without trying to open.
    backend.reset();
    return failures.givenUpStatus();
}

}  // namespace varnel
