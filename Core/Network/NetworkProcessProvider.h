#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Network/NetworkProcessReader.h"
#include "Core/Network/NetworkTrafficSource.h"

namespace varnel {

/// The reader of the network module's process list: which processes moved the most bytes since
/// the previous reading, at what rates, and how much traffic could be attributed at all.
///
/// It makes its traffic source at the first baseline and keeps it until reset(). Queries are
/// spaced by minimumInterval (reads in between return the cached sample), each blocks at most
/// answerTimeout, and rates need a window of at least minimumWindow. Processes are grouped by
/// name (unnamed processes each alone) and ranked by their total rate. A late answer leaves the
/// window to the next answered query; three in a row (a source stuck under load) stop the source,
/// and the next baseline makes a fresh one, so the list comes back once the system answers again.
/// Only a source that cannot be made (the system refuses the socket dump) makes the reader
/// unavailable, until reset().
class NetworkProcessProvider final : public NetworkProcessReader {
public:
    /// Makes the traffic source; nullptr when this system offers none.
    using SourceFactory = std::function<std::unique_ptr<NetworkTrafficSource>()>;

    /// Unanswered queries in a row after which the source is made afresh.
    static constexpr int lateAnswerLimit = 3;

    /// A reader over the sources `makeSource` gives (the socket-diagnostics source on Linux);
    /// without one, or when it makes none, the reader is unavailable.
    explicit NetworkProcessProvider(SourceFactory makeSource = {});

    bool needsBaseline(const SampleContext& context) override;
    /// Makes the source when there is none, then queries it and throws the answer away: what was
    /// moved so far counts as handed out and the next window starts at the context's instant.
    void takeBaseline(const SampleContext& context) override;
    std::optional<sampling::NetworkProcessSample> sample(const SampleContext& context) override;

    std::int64_t limit() const override { return limit_; }
    void setLimit(std::int64_t limit) override { limit_ = limit; }
    Duration minimumInterval() const override { return minimumInterval_; }
    void setMinimumInterval(Duration interval) override { minimumInterval_ = interval; }
    Duration answerTimeout() const override { return answerTimeout_; }
    void setAnswerTimeout(Duration timeout) override { answerTimeout_ = timeout; }
    bool hasMonitor() const override { return monitor_ != nullptr; }
    bool isUnavailable() const override { return isUnavailable_; }
    std::optional<Date> lastWindowStart() const override { return lastWindowStart_; }
    /// Unless the source reads ahead already, asks it to read refreshLead before `pass` when that
    /// pass would query it (with refreshLead of slack on the spacing, as a pass starts a little
    /// after it is due), and then before every pass that queries: every whole number of intervals
    /// that covers minimumInterval.
    void prepareFor(ContinuousInstant pass, Duration interval) override;
    void reset() override;

    /// How long before a pass the source reads ahead of it.
    static constexpr Duration refreshLead = std::chrono::milliseconds(20);

    /// The shortest window over which rates are formed.
    Duration minimumWindow() const noexcept { return minimumWindow_; }
    void setMinimumWindow(Duration window) noexcept { minimumWindow_ = window; }
    /// Unanswered queries in a row so far.
    int lateAnswers() const noexcept { return lateAnswers_; }

private:
    /// One row while a sample is built: the processes of one name.
    struct Group {
        std::int32_t pid = 0;
        std::string_view name;  ///< the first name seen, in the traffic being grouped
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
        std::uint64_t largest = 0;  ///< the biggest received + sent of one process in the group
        std::int64_t count = 0;
    };

    std::optional<ContinuousInstant> windowStart() const noexcept;
    void becomeUnavailable();
    /// Counts a late answer; at the limit, stops the source and forgets the window and the sample.
    void countLateAnswer();
    sampling::NetworkProcessSample makeSample(const NetworkTrafficSource::TrafficByProcess& traffic,
                                              Date date, double seconds);

    std::int64_t limit_ = 8;
    Duration minimumInterval_ = std::chrono::seconds(3);
    Duration minimumWindow_ = std::chrono::seconds(1);
    Duration answerTimeout_ = std::chrono::milliseconds(100);
    SourceFactory makeSource_;

    std::unique_ptr<NetworkTrafficSource> monitor_;
    int lateAnswers_ = 0;
    std::optional<ContinuousInstant> baseline_;
    std::optional<sampling::NetworkProcessSample> cached_;
    std::optional<ContinuousInstant> lastRead_;
    std::optional<Date> lastReadDate_;
    std::optional<Date> lastWindowStart_;
    bool isUnavailable_ = false;

    // Storage kept between samples.
    std::vector<Group> groups_;
    /// The named processes of the traffic being grouped, ordered by name and then id, so the
    /// processes of one name lie side by side; each unnamed process is a group of its own.
    struct Named {
        std::string_view name;
        std::int32_t pid = 0;
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
    };
    std::vector<Named> named_;
    std::vector<std::size_t> order_;
};

}  // namespace varnel
