#include "App/DiskHistory/DiskHistoryController.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <filesystem>
#include <future>
#include <memory>

#include "App/Diagnostics.h"

namespace varnel {
namespace {

// Seven days only for a stored number equal to 7 (the whole number 7 or the double 7.0); text,
// other numbers and no key give thirty.
DiskHistoryRetention storedRetention(const Defaults& defaults) {
    const std::optional<DefaultsValue> value = defaults.object(DiskHistoryController::retentionDaysKey);
    if (!value) return DiskHistoryRetention::thirtyDays;
    if (const auto* whole = value->as<std::int64_t>(); whole && *whole == 7)
        return DiskHistoryRetention::sevenDays;
    if (const auto* real = value->as<double>(); real && *real == 7.0) return DiskHistoryRetention::sevenDays;
    return DiskHistoryRetention::thirtyDays;
}

DiskHistoryDirectory measurementDirectory(const LaunchOptions& options) {
    if (options.diskHistoryDirectory) return DiskHistoryDirectory(*options.diskHistoryDirectory);
    std::error_code error;
    std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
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
    if (!environment_.log) environment_.log = [](std::string_view line) { writeDiagnostic(line); };
    if (options.isMeasurement()) {
        defaults_ = nullptr;
        if (options.diskHistoryInterval)
            flushInterval_ = std::chrono::duration_cast<Duration>(
                std::chrono::duration<double>(*options.diskHistoryInterval));
        logsFlushes_ = true;
        isEnabled_ = options.diskHistory == true;
        retention_ = DiskHistoryRetention::thirtyDays;
    } else {
        defaults_ = defaults;
        if (defaults_ != nullptr) {
            isEnabled_ = defaults_->boolValue(enabledKey);
            retention_ = storedRetention(*defaults_);
        }
    }
    if (isEnabled_) makeStore();
}

DiskHistoryController::DiskHistoryController(const MetricsStore& store, const LaunchOptions& options,
                                             Defaults* defaults, Executor& home)
    : DiskHistoryController(store, options, defaults, home, Environment{}) {}

void DiskHistoryController::makeStore() {
    auto history =
        environment_.worker
            ? std::make_unique<DiskHistory>(directory_, flushInterval_, retention_, environment_.now,
                                            environment_.wallClock, environment_.calendar, home_,
                                            *environment_.worker)
            : std::make_unique<DiskHistory>(directory_, flushInterval_, retention_, environment_.now,
                                            environment_.wallClock, environment_.calendar, home_);
    history->sensorUnit = sensorUnit_;
    history->expectedColumns = expectedColumns_;
    if (logsFlushes_)
        history->onFlush = [log = environment_.log](const DiskHistory::Flush& report) {
            log(flushLine(report));
        };
    history_ = std::move(history);
}

void DiskHistoryController::setEnabled(bool enabled) {
    if (enabled == isEnabled_) return;
    isEnabled_ = enabled;
    if (defaults_ != nullptr) {
        if (enabled)
            defaults_->setBool(enabledKey, true);
        else
            defaults_->removeObject(enabledKey);
    }
    if (enabled) {
        makeStore();
    } else if (history_) {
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
        if (retention == DiskHistoryRetention::thirtyDays)
            defaults_->removeObject(retentionDaysKey);
        else
            defaults_->setInteger(retentionDaysKey, days(retention));
    }
    if (history_) history_->retention = retention;
    expire();
    lastExpiryDay_ = utcDay(environment_.wallClock());
}

void DiskHistoryController::expireOncePerDay() {
    if (defaults_ == nullptr && !isEnabled_) return;
    const std::int64_t today = utcDay(environment_.wallClock());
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
    return "interval";
}

std::string DiskHistoryController::flushLine(const DiskHistory::Flush& report) {
    // to_chars, not printf: the application runs in the user's locale, which may write a comma.
    const double milliseconds = std::chrono::duration<double, std::milli>(report.duration).count();
    std::array<char, 64> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), milliseconds,
                                       std::chars_format::fixed, 2);
    return "disk history write (" + std::string(reasonName(report.reason)) +
           "): " + std::to_string(report.bytes) + " B, " + std::to_string(report.records) + " buckets, " +
           std::to_string(report.files) + " file(s), " + std::string(buffer.data(), written.ptr) + " ms";
}

}  // namespace varnel
