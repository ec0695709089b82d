/*
 * Owns the on-disk history store while recording is on. After each sampling batch and at away,
 * sleep, quit and disable, it copies the metrics store's buckets into the store and asks for a
 * write. Recording and retention are kept in the user's defaults, except in measurement runs,
 * which take them from the launch options and a per-process folder. Each write's report is turned
 * into log lines, the model's last write failure and a storage refresh on the bridge. `connect`
 * must run before the bridge, saved-span loading and `dropdownChanged` do anything. Old files are
 * expired at most once per UTC day, and also whenever retention changes.
 */
#include "App/DiskHistory/DiskHistoryController.h"

#include <unistd.h>

#include <cstring>

#include <array>
#include <charconv>
#include <filesystem>
#include <future>
#include <memory>

#include "App/DiskHistory/DiskHistoryBridge.h"
#include "App/Sampling/DemandInputs.h"
#include "Core/Samples/MetricsStore.h"
#include "Sensors/Access/SensorSeriesID.h"
#include "Sensors/SensorHistoryUnit.h"
#include "UI/Sensors/SensorsViewModel.h"
#include "UI/ViewModels/DiskHistoryViewModel.h"

namespace varnel {
namespace {

// Whether the in-memory ring of `history` for `range` is full; the live range never reads saved
// spans, so it counts as full.
template <class Value>
bool isFull(const TieredHistory<Value>& history, HistoryRange range) {
    // Full means `count` has reached `capacity`.
    switch (range) {
        case HistoryRange::hour:
            return history.hour().count() >= history.hour().capacity();
        case HistoryRange::day:
            return history.day().count() >= history.day().capacity();
        case HistoryRange::live:
            break;
    }
    return true;
}

// Whether the store's ring of the module `kind` for `range` is full; modules without a ring count
// as full.
bool isModuleRingFull(const MetricsStore& store, ModuleKind kind, HistoryRange range) {
    switch (kind) {
        case ModuleKind::cpu:
            return isFull(store.cpuHistory(), range);
        case ModuleKind::memory:
            return isFull(store.memoryHistory(), range);
        case ModuleKind::network:
            return isFull(store.networkHistory(), range);
        case ModuleKind::disks:
            return isFull(store.diskHistory(), range);
        case ModuleKind::battery:
            return isFull(store.batteryHistory(), range);
        default:
            return true;
    }
}

// Seven days only for a stored number equal to 7 (the whole number 7 or the double 7.0); text,
// other numbers and no key give thirty.
DiskHistoryRetention storedRetention(const Defaults& defaults) {
    // A stored whole number 7 or double 7.0 gives seven days. A stored 7.5, a text "7" or a
    // missing key gives thirty.
    const std::optional<DefaultsValue> value = defaults.object(DiskHistoryController::retentionDaysKey);
    if (!value) return DiskHistoryRetention::thirtyDays;
    if (const auto* whole = value->as<std::int64_t>(); whole && *whole == 7)
        return DiskHistoryRetention::sevenDays;
    if (const auto* real = value->as<double>(); real && *real == 7.0) return DiskHistoryRetention::sevenDays;
    return DiskHistoryRetention::thirtyDays;
}

DiskHistoryDirectory measurementDirectory(const LaunchOptions& options) {
    // Without an explicit folder, a folder named after the process id sits under the temporary
    // directory, for example /tmp/Varnel-history-4321, so concurrent runs never share one.
    if (options.diskHistoryDirectory) return DiskHistoryDirectory(*options.diskHistoryDirectory);
    std::error_code error;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    // Falls back to /tmp when the temporary directory cannot be found.
    if (error) temporary = "/tmp";
    return DiskHistoryDirectory(temporary / ("Varnel-history-" + std::to_string(::getpid())));
}

}  // namespace

DiskHistoryController::DiskHistoryController(const MetricsStore& store, const LaunchOptions& options,
                                             Defaults* defaults, Executor& home, Environment environment)
    : store_(store),
      home_(home),
      environment_(std::move(environment)),
      directory_(options.isMeasurement() ? measurementDirectory(options)
                                         : environment_.standardDirectory.value_or(
                                               DiskHistoryDirectory::standard(bundleIdentifier))) {
    // Measurement runs never read or write defaults. They enable recording only when the option is
    // true and always keep thirty days.
    if (options.isMeasurement()) {
        defaults_ = nullptr;
        // The option is a count of seconds as a double, for example 2.5 becomes a 2.5-second
        // interval.
        if (options.diskHistoryInterval)
            flushInterval_ = std::chrono::duration_cast<Duration>(
                std::chrono::duration<double>(*options.diskHistoryInterval));
        logsFlushes_ = true;
        isEnabled_ = options.diskHistory == true;
        retention_ = DiskHistoryRetention::thirtyDays;
    } else {
        defaults_ = defaults;
        // Without defaults, recording and retention keep their member initial values.
        if (defaults_ != nullptr) {
            isEnabled_ = defaults_->boolValue(enabledKey);
            retention_ = storedRetention(*defaults_);
        }
    }
    // A store exists only while recording is on.
    if (isEnabled_) makeStore();
}

DiskHistoryController::DiskHistoryController(const MetricsStore& store, const LaunchOptions& options,
                                             Defaults* defaults, Executor& home)
    : DiskHistoryController(store, options, defaults, home, Environment{}) {}

void DiskHistoryController::makeStore() {
    // An injected worker, when there is one, replaces the store's own.
    auto history =
        environment_.worker
            ? std::make_unique<DiskHistory>(directory_, flushInterval_, retention_, environment_.now,
                                            environment_.wallClock, environment_.calendar, home_,
                                            *environment_.worker)
            : std::make_unique<DiskHistory>(directory_, flushInterval_, retention_, environment_.now,
                                            environment_.wallClock, environment_.calendar, home_);
    // The store copies the current callbacks; the setters below forward later changes to it.
    history->sensorUnit = sensorUnit_;
    history->expectedColumns = expectedColumns_;
    // The store reports on the home executor, and only while it lives; the controller owns it.
    DiskHistory* store = history.get();
    history->onFlush = [this, store](const DiskHistory::Flush& report) { flushed(*store, report); };
    history_ = std::move(history);
}

void DiskHistoryController::flushed(const DiskHistory& store, const DiskHistory::Flush& report) {
    const Diagnostics& log = environment_.log;
    // Every flush is logged only in measurement runs.
    if (logsFlushes_) log.info(flushLine(report));
    if (report.repairedMode) log.warning(repairLine(directory_, *report.repairedMode));
    const std::optional<DiskHistoryDirectory::Failure>& error = store.lastError();
    // A failed write at quit is logged every time, even when it repeats the previous failure.
    if (error && report.reason == DiskHistory::Reason::quit) {
        // Nothing writes after the quit: what this write could not save is lost, said every time.
        lastWriteError_ = error;
        // For example, one pending bucket gives "1 quarter hour is not saved" and three give "3
        // quarter hours are not saved".
        const int unsaved = store.pendingBuckets();
        log.warning("disk history write at quit to " + directory_.url().string() +
                    " failed: " + causeName(*error) + "; " + std::to_string(unsaved) +
                    (unsaved == 1 ? " quarter hour is not saved" : " quarter hours are not saved"));
    } else if (error != lastWriteError_) {
        // One line per change of state, in every run: a failing write, a different cause, or writes
        // that work again.
        lastWriteError_ = error;
        // Going from a failure to no failure logs the "again" line.
        if (error)
            log.warning(failureLine(directory_, *error));
        else
            log.info("disk history writes to " + directory_.url().string() + " again");
    }
    if (model_ != nullptr) {
        if (error)
            model_->setLastWriteFailure(DiskHistoryViewModel::WriteFailure{
                // Only I/O failures carry an errno; every other kind reports 0.
                environment_.wallClock(),
                error->kind == DiskHistoryDirectory::Failure::Kind::io ? error->errorNumber : 0});
        else
            model_->setLastWriteFailure(std::nullopt);
    }
    // A failure or a repaired mode can change the folder's refusal, so the Performance page is
    // refreshed.
    if (bridge_ && (error || report.repairedMode)) bridge_->syncStorage();
}

std::string DiskHistoryController::causeName(const DiskHistoryDirectory::Failure& failure) {
    // A refused folder has no errno to name.
    if (failure.kind == DiskHistoryDirectory::Failure::Kind::notAFolder) return "the folder is refused";
    const int number = failure.errorNumber;
    const char* name = ::strerrorname_np(number);
    const char* description = ::strerrordesc_np(number);
    // A number that has no name becomes, for example, "errno 9999", with the description appended
    // only when one exists.
    std::string text = name != nullptr ? name : "errno " + std::to_string(number);
    if (description != nullptr) text += std::string(" (") + description + ")";
    return text;
}

std::string DiskHistoryController::failureLine(const DiskHistoryDirectory& directory,
                                               const DiskHistoryDirectory::Failure& failure) {
    std::string line = "disk history write to " + directory.url().string() + " failed: " + causeName(failure);
    // The refusal reason is appended only for a refused folder and only when the directory reports
    // one.
    if (failure.kind == DiskHistoryDirectory::Failure::Kind::notAFolder) {
        if (const auto refusal = directory.refusal())
            line += std::string(": ") + std::string(refusalName(*refusal));
    }
    return line + "; the quarter hours are kept for the next write";
}

std::string DiskHistoryController::repairLine(const DiskHistoryDirectory& directory, unsigned mode) {
    std::array<char, 8> octal{};
    // Keeps the permission and special bits, written in octal. A directory mode of 040755 masks to
    // 0755, gives "755", and reads "had mode 0755". Eight characters hold up to four digits with
    // room to spare.
    const auto written = std::to_chars(octal.data(), octal.data() + octal.size(), mode & 07777u, 8);
    return "disk history folder " + directory.url().string() + " had mode 0" +
           std::string(octal.data(), written.ptr) + "; set to 0700";
}

std::string_view DiskHistoryController::refusalName(DiskHistoryDirectory::Refusal refusal) noexcept {
    switch (refusal) {
        case DiskHistoryDirectory::Refusal::symbolicLink:
            return "it is a symbolic link";
        case DiskHistoryDirectory::Refusal::notAFolder:
            return "it is not a folder";
        case DiskHistoryDirectory::Refusal::otherOwner:
            return "it belongs to another user";
        case DiskHistoryDirectory::Refusal::notPrivate:
            return "its mode cannot be set to 0700";
        case DiskHistoryDirectory::Refusal::unreachable:
            return "it cannot be opened";
    }
    // Reached only for values outside the listed enumerators.
    return "it cannot be opened";
}

void DiskHistoryController::setEnabled(bool enabled) {
    // An unchanged value returns at once, so neither the defaults nor the store are touched.
    if (enabled == isEnabled_) return;
    isEnabled_ = enabled;
    if (defaults_ != nullptr) {
        // Turning recording off removes the key instead of storing false.
        if (enabled)
            (void)defaults_->setBool(enabledKey, true);
        else
            (void)defaults_->removeObject(enabledKey);
    }
    if (enabled) {
        // Each time recording is turned on, a new store is made.
        makeStore();
    } else if (history_) {
        // Collected first, so the buckets since the last batch are included in the final write.
        history_->collect(store_);
        history_->flush(DiskHistory::Reason::disabled);
        // The worker writes the handed-over buckets whether or not the store still exists, but
        // the write's report reaches only a living store: it is kept, idle, until the next time
        // recording is turned off, so the disabled write is logged like every other.
        retired_ = std::move(history_);
    }
}

void DiskHistoryController::setRetention(DiskHistoryRetention retention) {
    if (retention == retention_) return;
    retention_ = retention;
    if (defaults_ != nullptr) {
        // Thirty days removes the key, which `storedRetention` also reads as thirty.
        if (retention == DiskHistoryRetention::thirtyDays)
            (void)defaults_->removeObject(retentionDaysKey);
        else
            (void)defaults_->setInteger(retentionDaysKey, days(retention));
    }
    if (history_) history_->retention = retention;
    // Expired at once and marked as done today, so `expireOncePerDay` skips the rest of this UTC
    // day.
    expire();
    lastExpiryDay_ = utcDay(environment_.wallClock());
}

void DiskHistoryController::expireOncePerDay() {
    // With no defaults and recording off, nothing is ever expired.
    if (defaults_ == nullptr && !isEnabled_) return;
    const std::int64_t today = utcDay(environment_.wallClock());
    // Runs once per UTC day number, so the next expiry comes after UTC midnight.
    if (lastExpiryDay_ == today) return;
    lastExpiryDay_ = today;
    expire();
}

void DiskHistoryController::expire() {
    if (environment_.worker)
        DiskHistory::expire(directory_, retention_, environment_.wallClock(), *environment_.worker);
    else
        DiskHistory::expire(directory_, retention_, environment_.wallClock());
}

bool DiskHistoryController::waitForWrites(Duration timeout) const {
    // The worker runs its jobs in order: once this one runs, the writes before it have ended.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    readWorker().executor().post([done] { done->set_value(); });
    // Returns false on timeout; writes still queued go on running.
    return ended.wait_for(timeout) == std::future_status::ready;
}

void DiskHistoryController::setSensorUnit(std::function<HistoryUnit(std::string_view)> unit) {
    sensorUnit_ = std::move(unit);
    if (history_) history_->sensorUnit = sensorUnit_;
}

void DiskHistoryController::setExpectedColumns(
    std::function<std::vector<DiskHistoryFormat::Column>()> columns) {
    expectedColumns_ = std::move(columns);
    if (history_) history_->expectedColumns = expectedColumns_;
}

void DiskHistoryController::setSensors(const SensorsViewModel& sensors, std::function<bool()> sensorsOn) {
    sensors_ = &sensors;
    sensorsOn_ = std::move(sensorsOn);
}

// Runs in this order: checks the folder, expires old files, installs the sensor callbacks, and
// finally builds and starts the bridge, which mirrors the settings as they stand by then.
void DiskHistoryController::connect(DiskHistoryViewModel& model) {
    model_ = &model;
    // The user's own folder with a wrong mode is made private again; a folder that stays refused
    // is said once, and shown on the Performance page by the bridge.
    if (defaults_ != nullptr || isEnabled_) {
        // When a repair mode is reported, it is logged; a refusal is logged only while recording
        // is on.
        if (const std::optional<unsigned> mode = directory_.repairMode())
            environment_.log.warning(repairLine(directory_, *mode));
        else if (const auto refusal = directory_.refusal(); refusal && isEnabled_)
            environment_.log.warning("disk history folder " + directory_.url().string() + " is refused: " +
                                     std::string(refusalName(*refusal)) + "; history on disk is off");
    }
    expireOncePerDay();
    setSensorUnit(sensorHistoryUnit);
    setExpectedColumns([this] { return expectedHistoryColumns(); });
    bridge_ = DiskHistoryBridge::make(model, *this, home_);
    bridge_->start();
}

void DiskHistoryController::afterBatch(const SamplingConditions& conditions) {
    expireOncePerDay();
    // Each batch copies the new buckets, and the store decides whether the interval calls for a
    // write.
    if (history_) {
        history_->collect(store_);
        history_->flushIfDue(conditions);
    }
}

void DiskHistoryController::collectAndFlush(DiskHistory::Reason reason) {
    if (!history_) return;
    history_->collect(store_);
    history_->flush(reason);
}

void DiskHistoryController::userWentAway() { collectAndFlush(DiskHistory::Reason::away); }

void DiskHistoryController::willSleep() {
    if (!history_) return;
    collectAndFlush(DiskHistory::Reason::sleep);
    (void)waitForWrites(std::chrono::seconds(2));
}

void DiskHistoryController::willTerminate() {
    if (history_) {
        collectAndFlush(DiskHistory::Reason::quit);
        // The event loop has ended: the last write's report is taken here, so that its failure is
        // said before the program ends.
        if (waitForWrites(std::chrono::seconds(2))) history_->takeFinishedWrites();
    }
    // The bridge is stopped after the last write, whether or not recording was on.
    if (bridge_) bridge_->stop();
}

void DiskHistoryController::dropdownChanged() {
    // Charts are closed and saved spans dropped, so the newly chosen item starts from nothing.
    if (model_ != nullptr) model_->closeCharts();
    if (bridge_) bridge_->cancelSavedReads();
}

void DiskHistoryController::loadSavedSpans(const DemandInputs& inputs) {
    // Needs a connected model with recording on and a bridge.
    if (model_ == nullptr || !model_->isEnabled() || !bridge_) return;
    const std::vector<std::string> ids = savedSeriesToRead(inputs);
    if (!ids.empty()) bridge_->loadSaved(ids, std::chrono::system_clock::now());
}

std::vector<std::string> DiskHistoryController::savedSeriesToRead(const DemandInputs& inputs) const {
    std::vector<std::string> ids;
    // Without an open popover or a connected sensors model, the list is empty.
    if (!inputs.openPopover || sensors_ == nullptr) return ids;
    const auto readsSaved = [](HistoryRange range) {
        return range == HistoryRange::hour || range == HistoryRange::day;
    };
    // The open module's chart, while its range's memory does not reach back over the whole range.
    if (inputs.openPopoverRange && readsSaved(*inputs.openPopoverRange) &&
        !isModuleRingFull(store_, *inputs.openPopover, *inputs.openPopoverRange)) {
        for (std::string_view id : DiskHistoryViewModel::seriesIDs(*inputs.openPopover))
            ids.emplace_back(id);
        // The CPU chart also asks for the GPU series.
        if (*inputs.openPopover == ModuleKind::cpu) ids.emplace_back(DiskHistoryViewModel::gpuSeriesID);
    }
    // The sensors history side panel's row, under the same rule; the day files name it in lower case.
    const std::optional<std::string>& row = sensors_->historyPanelRowID();
    const HistoryRange panelRange = sensors_->historyPanelRange();
    if (row && readsSaved(panelRange)) {
        // The store keeps the row's history under its own name; the saved spans are asked for, and
        // come back, under the folded name the panel joins them by.
        const std::string key = "sensors." + *row;
        if (const std::optional<HistorySeriesID> id = HistorySeriesID::fromRawValue(key)) {
            const auto& extensions = store_.extensionHistories();
            const auto held = extensions.find(key);
            // A row whose history the store does not hold at all is also read.
            if (held == extensions.end() || !isFull(held->second, panelRange))
                ids.emplace_back(id->rawValue());
        }
    }
    return ids;
}

std::vector<DiskHistoryFormat::Column> DiskHistoryController::expectedHistoryColumns() const {
    std::vector<DiskHistoryFormat::Column> columns;
    // Empty while the sensors are off or the sensors model is not set.
    if (sensors_ == nullptr || !sensorsOn_ || !sensorsOn_()) return columns;
    const auto add = [&columns](std::string_view key) {
        if (const std::optional<HistorySeriesID> id = HistorySeriesID::sensors(key))
            columns.push_back({*id, sensorHistoryUnit(key)});
    };
    for (SensorGroup group : allSensorGroups)
        add(SensorSeriesID::temperature(group));
    // Always at least two fans: zero fans still gives fan(0) and fan(1), and three fans give
    // fan(0) to fan(2).
    const int fans = std::max(2, static_cast<int>(sensors_->fans().size()));
    for (int index = 0; index < fans; ++index)
        add(SensorSeriesID::fan(index));
    for (std::string_view key :
         {SensorSeriesID::systemPower, SensorSeriesID::adapterPower, SensorSeriesID::batteryPower,
          SensorSeriesID::cpuPower, SensorSeriesID::gpuPower, SensorSeriesID::neuralEnginePower,
          SensorSeriesID::memoryPower, SensorSeriesID::displayPower, SensorSeriesID::adapterVoltage,
          SensorSeriesID::busVoltage, SensorSeriesID::adapterCurrent, SensorSeriesID::gpuFrequency})
        add(key);
    const std::vector<SensorFrequencyRow>& clusters = sensors_->cpuFrequencies();
    if (clusters.empty()) {
        // Without known clusters, the P, M and E frequency columns are expected.
        for (std::string_view type : {"P", "M", "E"})
            add(SensorSeriesID::cpuFrequency(type));
    } else {
        for (const SensorFrequencyRow& row : clusters)
            add(SensorSeriesID::cpuFrequency(row.id));
    }
    return columns;
}

std::int64_t DiskHistoryController::utcDay(Date date) noexcept {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count();
    // Rounded down, also before 1970.
    return seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
}

std::string_view DiskHistoryController::reasonName(DiskHistory::Reason reason) noexcept {
    switch (reason) {
        case DiskHistory::Reason::interval:
            return "interval";
        case DiskHistory::Reason::away:
            return "away";
        case DiskHistory::Reason::sleep:
            return "sleep";
        case DiskHistory::Reason::quit:
            return "quit";
        case DiskHistory::Reason::disabled:
            return "disabled";
    }
    // Reached only for values outside the listed enumerators.
    return "interval";
}

std::string DiskHistoryController::flushLine(const DiskHistory::Flush& report) {
    // to_chars, not printf: the application runs in the user's locale, which may write a comma.
    const double milliseconds = std::chrono::duration<double, std::milli>(report.duration).count();
    std::array<char, 64> buffer{};
    // Fixed notation with two decimals, for example "disk history write (interval): 4096 B, 12
    // buckets, 1 file(s), 3.25 ms".
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), milliseconds,
                                       std::chars_format::fixed, 2);
    return "disk history write (" + std::string(reasonName(report.reason)) +
           "): " + std::to_string(report.bytes) + " B, " + std::to_string(report.records) + " buckets, " +
           std::to_string(report.files) + " file(s), " + std::string(buffer.data(), written.ptr) + " ms";
}

}  // namespace varnel
