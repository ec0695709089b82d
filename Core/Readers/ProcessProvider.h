#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Readers/ProcessReader.h"
#include "Core/Readers/ProcessSource.h"
#include "Core/Samples/ProcessSample.h"
#include "Core/Sampling/SampleContext.h"
#include "Foundation/Clock.h"

namespace varnel {

/// The reader of the top-process lists: the processes that use the most CPU, memory, disk
/// throughput and energy. Each complete read lists every process, reads its cumulative counters
/// and compares them with those of the previous read or baseline, process by process (a process
/// is its id and start time), to get rates.
///
/// A complete read is reused for `minimumInterval`. Processes whose counters may not be read are
/// remembered by id and not asked again until the set of them is emptied, `deniedRetry` after it
/// first became non-empty. Names are looked up only for the processes that end up in a list and
/// are kept while the process lives.
class ProcessProvider final : public ProcessReader {
public:
    using Reading = ProcessReading;

    /// What a baseline keeps of a reading (memory is not kept).
    struct Counters {
        std::uint64_t cpuTicks = 0;
        std::uint64_t diskRead = 0;
        std::uint64_t diskWritten = 0;
        std::uint64_t energy = 0;
        bool diskKnown = true;
    };

    static constexpr std::int64_t defaultLimit = 8;
    static constexpr Duration defaultMinimumInterval = std::chrono::seconds(3);
    static constexpr Duration defaultDeniedRetry = std::chrono::seconds(60);
    static constexpr Duration defaultMinimumWindow = std::chrono::seconds(1);

    explicit ProcessProvider(std::unique_ptr<ProcessSource> source);

    std::int64_t limit() const override { return limit_; }
    void setLimit(std::int64_t limit) override { limit_ = limit; }
    Duration minimumInterval() const override { return minimumInterval_; }
    void setMinimumInterval(Duration interval) override { minimumInterval_ = interval; }
    void setReadsStorage(bool reads) override { source_->setReadsStorage(reads); }

    /// True when there is no baseline or it is too old for the context: older than the larger of
    /// the context's maxBaselineAge and twice `minimumInterval`. (With a long minimum interval, the
    /// bare age limit would make every expiry of the reused result list the processes twice and
    /// delay the list by one pass.)
    bool needsBaseline(const SampleContext& context) override;

    /// Lists every process and keeps its counters, stamped with the context's instant.
    void takeBaseline(const SampleContext& context) override;

    /// The lists over the window since the previous complete read or baseline:
    /// - the previous result while it is younger than `minimumInterval`;
    /// - nullopt while the baseline is younger than `minimumWindow`;
    /// - otherwise a complete read. A process without counters from the start of the window (new,
    ///   or its id reused) has rates 0. Each list holds at most `limit` rows, highest first, equal
    ///   figures in the order of (id, start); the CPU, disk and energy lists leave out rows whose
    ///   figure is 0. A process whose storage counters are unknown at either end of the window
    ///   (another user's) is in the CPU and memory lists but never in the disk list. A listing that
    ///   fails gives four empty lists.
    std::optional<sampling::ProcessSample> sample(const SampleContext& context) override;

private:
    struct KeyedReading {
        ProcessKey key;
        Reading reading;
    };
    struct KeyedCounters {
        ProcessKey key;
        Counters counters;
    };
    /// The rates of one reading over the window, in the order of `readings_`.
    struct Rates {
        double cpu = 0;
        double diskRead = 0;
        double diskWrite = 0;
        double power = 0;
        bool diskKnown = false;  ///< both ends of the window had storage counters
    };
    /// One row of a list as the last complete read left it; its name is in `names_`.
    struct Row {
        ProcessKey key;
        double cpu = 0;
        std::uint64_t memory = 0;
        double diskReadRate = 0;
        double diskWriteRate = 0;
        double power = 0;
    };
    /// The lists of the last complete read, kept without names so that keeping them again at each
    /// read reuses their storage; a sample is made from them for every caller.
    struct Result {
        Date timestamp{};
        std::array<std::vector<Row>, 4> lists;  ///< by CPU, memory, disk and energy
        std::int64_t inaccessibleCount = 0;
    };

    /// Lists and reads every process into `readings_`, ordered by key; the number of processes
    /// whose counters could not be read.
    std::int64_t readAllProcesses();
    void storeBaseline(std::vector<KeyedCounters>& counters) const;
    bool isDenied(std::int32_t pid) const;
    void deny(std::int32_t pid);
    void computeRates(const std::vector<KeyedCounters>* previous, double elapsed);
    void forgetEndedNames();
    template <typename Figure>
    void fillList(std::vector<Row>& rows, Figure figure, bool dropZero);
    /// The sample of `result_`, with the names of its processes.
    sampling::ProcessSample makeSample();
    const std::string& nameOf(const ProcessKey& key);
    std::string processName(std::int32_t pid);

    std::unique_ptr<ProcessSource> source_;
    std::int64_t limit_ = defaultLimit;
    Duration minimumInterval_ = defaultMinimumInterval;
    /// The result of the last complete read, made at `lastRead_`.
    Result result_;
    std::optional<ContinuousInstant> lastRead_;
    /// Ids whose counters could not be read, ascending.
    std::vector<std::int32_t> denied_;
    std::optional<ContinuousInstant> deniedSince_;
    Duration deniedRetry_ = defaultDeniedRetry;
    /// Counters ordered by key.
    std::optional<Baseline<std::vector<KeyedCounters>>> baseline_;
    /// Display names of listed processes still alive at the last complete read, ordered by key.
    std::vector<std::pair<ProcessKey, std::string>> names_;
    std::vector<std::int32_t> pids_;
    Duration minimumWindow_ = defaultMinimumWindow;
    double secondsPerTick_ = 0;

    // Buffers reused by every read.
    std::vector<KeyedReading> readings_;
    std::vector<KeyedCounters> previous_;
    std::vector<Rates> rates_;
    std::vector<std::uint32_t> order_;
};

}  // namespace varnel
