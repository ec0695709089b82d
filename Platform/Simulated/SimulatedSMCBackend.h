#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Foundation/Clock.h"
#include "Platform/Simulated/SimulatedSMCKeyTable.h"
#include "Sensors/Access/SMCBackend.h"

namespace varnel {

/// A substitute SMC back end over a simulated key table, for the readers above the connection.
/// It answers as an open connection would (a key it lacks, or one whose result override is
/// 0x84, is notFound; another override is failed; a read of a size outside 1…32 is nullopt) and
/// adds faults and scripts:
/// - failures of lookUp or read of one key: always, for the first N calls, or at pass k;
/// - failures of key(i) at chosen indexes;
/// - values scripted over continuous instants (the value at the latest instant not after now)
///   or over read calls (the n-th read gets the n-th value, the last one after that), encoded
///   with the key's own type;
/// - call counters per key and in total.
/// One thread at a time.
class SimulatedSMCBackend final : public SMCBackend {
public:
    /// When a call fails.
    struct FailurePlan {
        enum class Kind : std::uint8_t { always, firstCalls, atPass };
        Kind kind = Kind::always;
        std::uint64_t count = 0;  // calls for firstCalls, the pass number for atPass

        static FailurePlan always() noexcept { return {Kind::always, 0}; }
        static FailurePlan firstCalls(std::uint64_t n) noexcept { return {Kind::firstCalls, n}; }
        static FailurePlan atPass(std::uint64_t pass) noexcept { return {Kind::atPass, pass}; }
    };

    explicit SimulatedSMCBackend(SimulatedSMCKeyTable table) : table_(std::move(table)) {}

    SimulatedSMCKeyTable& table() noexcept { return table_; }

    void failLookUp(SMCKey key, FailurePlan plan) { lookUpFailures_[key] = plan; }
    void failRead(SMCKey key, FailurePlan plan) { readFailures_[key] = plan; }
    void failKeyAtIndex(std::uint32_t index) { indexFailures_.insert(index); }
    void clearFailures();

    /// The pass the next calls belong to (0 at first); atPass plans fail in that pass only.
    void setPass(std::uint64_t pass) noexcept { pass_ = pass; }
    std::uint64_t pass() const noexcept { return pass_; }
    /// The instant instant scripts are read at.
    void setNow(ContinuousInstant now) noexcept { now_ = now; }

    /// Values of `key` over instants (in increasing order); before the first instant the table's
    /// own value is read.
    void scriptOverTime(SMCKey key, std::vector<std::pair<ContinuousInstant, double>> values);
    /// Values of `key` by read call: the n-th read (from 0) gets values[n], later ones the last.
    void scriptOverReads(SMCKey key, std::vector<double> values);

    std::uint64_t lookUpCount(SMCKey key) const noexcept;
    std::uint64_t readCount(SMCKey key) const noexcept;
    std::uint64_t keyAtIndexCount() const noexcept { return keyAtIndexCalls_; }
    /// Every call of the three operations.
    std::uint64_t totalCalls() const noexcept { return totalCalls_; }
    void resetCounters() noexcept;

    SMCKeyLookup lookUp(SMCKey key) override;
    std::optional<SMCBytes> read(SMCKey key, SMCKeyInfo info) override;
    std::optional<SMCKey> key(std::uint32_t index) override;

private:
    bool fails(const std::map<SMCKey, FailurePlan>& plans, SMCKey key,
               std::uint64_t callIndex) const noexcept;
    std::optional<double> scriptedValue(SMCKey key, std::uint64_t readIndex) const;

    SimulatedSMCKeyTable table_;
    std::map<SMCKey, FailurePlan> lookUpFailures_;
    std::map<SMCKey, FailurePlan> readFailures_;
    std::set<std::uint32_t> indexFailures_;
    std::map<SMCKey, std::vector<std::pair<ContinuousInstant, double>>> timeScripts_;
    std::map<SMCKey, std::vector<double>> readScripts_;
    std::uint64_t pass_ = 0;
    ContinuousInstant now_{};

    std::unordered_map<SMCKey, std::uint64_t> lookUps_;
    std::unordered_map<SMCKey, std::uint64_t> reads_;
    std::uint64_t keyAtIndexCalls_ = 0;
    std::uint64_t totalCalls_ = 0;
};

}  // namespace varnel
