/*
 * Answers the three back-end calls from the key table, adding configurable faults and scripted
 * values. lookUp and read count each call per key before deciding anything, so the zero-based call
 * index that firstCalls plans and read scripts use includes failed and rejected calls. A read
 * script takes precedence over a time script, and either one replaces the table's bytes only when
 * it yields a value. resetCounters therefore also restarts firstCalls windows and read scripts.
 */
#include "Platform/Simulated/SimulatedSMCBackend.h"

#include "Platform/Simulated/SimulatedSMCEncoding.h"
#include "Sensors/Access/SMCCallStructure.h"

namespace varnel {

// Only the fault plans go; scripts, the pass and the call counters stay.
void SimulatedSMCBackend::clearFailures() {
    lookUpFailures_.clear();
    readFailures_.clear();
    indexFailures_.clear();
}

// Replaces any earlier time script for the key. scriptedValue stops at the first instant later
// than now, so it relies on the given order.
void SimulatedSMCBackend::scriptOverTime(SMCKey key,
                                         std::vector<std::pair<ContinuousInstant, double>> values) {
    timeScripts_[key] = std::move(values);
}

void SimulatedSMCBackend::scriptOverReads(SMCKey key, std::vector<double> values) {
    readScripts_[key] = std::move(values);
}

std::uint64_t SimulatedSMCBackend::lookUpCount(SMCKey key) const noexcept {
    const auto found = lookUps_.find(key);
    return found == lookUps_.end() ? 0 : found->second;
}

std::uint64_t SimulatedSMCBackend::readCount(SMCKey key) const noexcept {
    const auto found = reads_.find(key);
    return found == reads_.end() ? 0 : found->second;
}

void SimulatedSMCBackend::resetCounters() noexcept {
    lookUps_.clear();
    reads_.clear();
    keyAtIndexCalls_ = 0;
    totalCalls_ = 0;
}

// callIndex counts earlier calls for this key, so firstCalls(2) fails calls 0 and 1 and lets the
// third through. atPass ignores callIndex and compares only the pass set by setPass.
bool SimulatedSMCBackend::fails(const std::map<SMCKey, FailurePlan>& plans, SMCKey key,
                                std::uint64_t callIndex) const noexcept {
    const auto found = plans.find(key);
    if (found == plans.end()) return false;
    switch (found->second.kind) {
        case FailurePlan::Kind::always:
            return true;
        case FailurePlan::Kind::firstCalls:
            return callIndex < found->second.count;
        case FailurePlan::Kind::atPass:
            return pass_ == found->second.count;
    }
    return false;
}

// With read script {1, 2, 3}, read index 5 takes min(5, 2) = 2 and gives 3. An empty read script
// falls through to the time script. With a time script at instants t1 < t2 and now between them,
// the value is the one at t1; with now before t1 it is nullopt, and the table's bytes are read.
std::optional<double> SimulatedSMCBackend::scriptedValue(SMCKey key, std::uint64_t readIndex) const {
    if (const auto script = readScripts_.find(key); script != readScripts_.end() && !script->second.empty()) {
        const std::vector<double>& values = script->second;
        return values[std::min<std::uint64_t>(readIndex, values.size() - 1)];
    }
    if (const auto script = timeScripts_.find(key); script != timeScripts_.end()) {
        std::optional<double> value;
        for (const auto& [instant, scripted] : script->second) {
            if (instant > now_) break;
            value = scripted;
        }
        return value;
    }
    return std::nullopt;
}

SMCKeyLookup SimulatedSMCBackend::lookUp(SMCKey key) {
    ++totalCalls_;
    // The post-increment gives the first call index 0, and the call stays counted even if it fails
    // below.
    const std::uint64_t callIndex = lookUps_[key]++;
    if (fails(lookUpFailures_, key, callIndex)) return SMCKeyLookup::failed();
    const SimulatedSMCKey* entry = table_.find(key);
    if (!entry) return SMCKeyLookup::notFound();
    if (entry->result) {
        return *entry->result == SMCCallStructure::keyNotFoundResult ? SMCKeyLookup::notFound()
                                                                     : SMCKeyLookup::failed();
    }
    return SMCKeyLookup::found(entry->info);
}

std::optional<SMCBytes> SimulatedSMCBackend::read(SMCKey key, SMCKeyInfo info) {
    ++totalCalls_;
    // Counted before the size check, so even a rejected read moves the read script and the
    // firstCalls window on.
    const std::uint64_t callIndex = reads_[key]++;
    if (info.size < 1 || info.size > SMCBytes::capacity) return std::nullopt;
    if (fails(readFailures_, key, callIndex)) return std::nullopt;
    const SimulatedSMCKey* entry = table_.find(key);
    // A readResult override fails reads only; lookUp still finds the key.
    if (!entry || entry->result || entry->readResult) return std::nullopt;
    if (const std::optional<double> value = scriptedValue(key, callIndex)) {
        // A scripted value the key's type cannot hold reads as a failed read.
        return encodeSMCValue(entry->info.type, *value);
    }
    return entry->bytes;
}

std::optional<SMCKey> SimulatedSMCBackend::key(std::uint32_t index) {
    ++totalCalls_;
    // Failed and out-of-range calls are counted too.
    ++keyAtIndexCalls_;
    if (indexFailures_.contains(index)) return std::nullopt;
    const std::vector<SimulatedSMCKey>& keys = table_.keys();
    if (index >= keys.size()) return std::nullopt;
    return keys[index].key;
}

}  // namespace varnel
