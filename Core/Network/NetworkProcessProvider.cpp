/*
 * Turns per-process byte counts from a traffic source into ranked samples and paces the queries to
 * that source. takeBaseline() makes the source when needed and opens a window at the baseline
 * instant. sample() queries at most once per minimumInterval and returns the cached sample in
 * between; it divides the bytes by the window that began at the last answered read, or at the
 * baseline. Late answers are counted across calls, and the third in a row resets everything, so
 * needsBaseline() then asks for a new source. makeSample() reuses member vectors as scratch space,
 * so two samples must not be built at once.
 */
#include "Core/Network/NetworkProcessProvider.h"

#include <algorithm>
#include <utility>

namespace varnel {

NetworkProcessProvider::NetworkProcessProvider(SourceFactory makeSource)
    : makeSource_(std::move(makeSource)) {}

std::optional<ContinuousInstant> NetworkProcessProvider::windowStart() const noexcept {
    // After a baseline lastRead_ is cleared, so the window starts at the baseline until the first
    // answered read.
    return lastRead_ ? lastRead_ : baseline_;
}

bool NetworkProcessProvider::needsBaseline(const SampleContext& context) {
    if (isUnavailable_) return false;
    if (!monitor_) return true;
    const std::optional<ContinuousInstant> start = windowStart();
    if (!start) return true;
    // Example: with minimumInterval 3 s and maxBaselineAge 5 s, a window older than 6 s asks for a
    // fresh baseline.
    return context.instant - *start > std::max(2 * minimumInterval_, context.maxBaselineAge);
}

void NetworkProcessProvider::prepareFor(ContinuousInstant pass, Duration interval) {
    if (!monitor_ || isUnavailable_ || interval <= Duration::zero() || monitor_->readsAhead()) return;
    // The same tests as sample() makes, at the pass's due instant.
    if (cached_ && lastRead_ && pass + refreshLead - *lastRead_ < minimumInterval_) return;
    const std::optional<ContinuousInstant> start = windowStart();
    if (!start || pass - *start < minimumWindow_) return;
    // Passes that query: the first whose spacing from a query reaches minimumInterval.
    const auto passes =
        std::max<Duration::rep>(1, (minimumInterval_ - refreshLead + interval - Duration(1)) / interval);
    monitor_->readAhead(pass - refreshLead, interval * passes, answerTimeout_);
}

void NetworkProcessProvider::reset() {
    if (monitor_) monitor_->stop();
    monitor_.reset();
    baseline_.reset();
    cached_.reset();
    lastRead_.reset();
    lastReadDate_.reset();
    lastWindowStart_.reset();
    lateAnswers_ = 0;
    isUnavailable_ = false;
}

void NetworkProcessProvider::becomeUnavailable() {
    reset();
    // Set only after reset(), because reset() clears it.
    isUnavailable_ = true;
}

void NetworkProcessProvider::countLateAnswer() {
    // On the third late answer reset() drops the source and the cached sample, so sample() returns
    // nullopt and needsBaseline() asks for a baseline that makes a new source.
    if (++lateAnswers_ >= lateAnswerLimit) reset();
}

void NetworkProcessProvider::takeBaseline(const SampleContext& context) {
    if (!monitor_) {
        if (makeSource_) monitor_ = makeSource_();
        if (!monitor_) {
            becomeUnavailable();
            return;
        }
    }
    // The answer is thrown away; it only marks the bytes so far as handed out. Clearing lastRead_
    // makes windowStart() fall back to the new baseline.
    if (monitor_->query(answerTimeout_)) {
        lateAnswers_ = 0;
        baseline_ = context.instant;
        cached_.reset();
        lastRead_.reset();
        lastReadDate_.reset();
        return;
    }
    // Without a baseline, windowStart() uses lastRead_ if one is left; otherwise sample() returns
    // nullopt until a baseline is answered.
    baseline_.reset();
    countLateAnswer();
}

std::optional<sampling::NetworkProcessSample> NetworkProcessProvider::sample(const SampleContext& context) {
    // Within minimumInterval of the last answered read the cached sample comes back without a
    // query.
    if (cached_ && lastRead_ && context.instant - *lastRead_ < minimumInterval_) return cached_;
    if (!monitor_) return std::nullopt;
    const std::optional<ContinuousInstant> start = windowStart();
    if (!start || context.instant - *start < minimumWindow_) return std::nullopt;

    std::optional<NetworkTrafficSource::TrafficByProcess> traffic = monitor_->query(answerTimeout_);
    if (!traffic) {
        countLateAnswer();
        // A late answer leaves the window open, so the next answered query covers all the time
        // since the last read. cached_ is already empty when this answer reached the limit.
        return cached_;
    }
    lateAnswers_ = 0;
    sampling::NetworkProcessSample sample =
        makeSample(*traffic, context.date, seconds(context.instant - *start));
    // The kept copy reuses the storage of the previous one: the returned sample's own list is the
    // only allocation of a steady sample.
    if (cached_) {
        *cached_ = sample;
    } else {
        cached_ = sample;
    }
    lastRead_ = context.instant;
    // The new window's start is the previous read's date, which is absent right after a baseline.
    lastWindowStart_ = std::exchange(lastReadDate_, context.date);
    return sample;
}

sampling::NetworkProcessSample NetworkProcessProvider::makeSample(
    const NetworkTrafficSource::TrafficByProcess& traffic, Date date, double windowSeconds) {
    // The names in groups_ and named_ are views into `traffic`, so they are valid only during this
    // call. The output rows copy them.
    groups_.clear();
    named_.clear();
    std::uint64_t attributedReceived = 0;
    std::uint64_t attributedSent = 0;
    for (const auto& [pid, bytes] : traffic) {
        attributedReceived += bytes.received;
        attributedSent += bytes.sent;
        // Unnamed processes each form a group of their own that no name can meet.
        if (bytes.name.empty()) {
            groups_.push_back(Group{pid, {}, bytes.received, bytes.sent, bytes.received + bytes.sent, 1});
        } else {
            named_.push_back(Named{bytes.name, pid, bytes.received, bytes.sent});
        }
    }
    // Grouped by sorting rather than through a hash map, so a steady sample allocates nothing once
    // the kept vectors have grown.
    std::sort(named_.begin(), named_.end(), [](const Named& a, const Named& b) {
        return a.name != b.name ? a.name < b.name : a.pid < b.pid;
    });
    for (std::size_t i = 0; i < named_.size(); ++i) {
        const Named& process = named_[i];
        const std::uint64_t total = process.received + process.sent;
        // Example: (a, pid 3, 100 bytes) then (a, pid 5, 100 bytes) make one group with pid 3, 200
        // bytes and count 2, because 100 is not above the largest of 100.
        if (i == 0 || named_[i - 1].name != process.name) {
            groups_.push_back(Group{process.pid, process.name, process.received, process.sent, total, 1});
            continue;
        }
        // Within a name the ids ascend, so on equal totals the smaller id, met first, stays.
        Group& group = groups_.back();
        group.received += process.received;
        group.sent += process.sent;
        if (total > group.largest) {
            group.pid = process.pid;
            group.largest = total;
        }
        ++group.count;
    }

    // The one-millisecond floor keeps a zero window from dividing by zero.
    const double divisor = std::max(windowSeconds, 0.001);
    sampling::NetworkProcessSample sample;
    sample.timestamp = date;
    sample.attributedInRate = static_cast<double>(attributedReceived) / divisor;
    sample.attributedOutRate = static_cast<double>(attributedSent) / divisor;
    // The attributed rates are reported even when no rows are asked for.
    if (limit_ < 1 || groups_.empty()) return sample;

    // Busiest first (the rates share one divisor, so bytes order them alike); the smaller id
    // first on equal totals.
    const auto busier = [this](std::size_t a, std::size_t b) {
        const Group& left = groups_[a];
        const Group& right = groups_[b];
        const std::uint64_t leftTotal = left.received + left.sent;
        const std::uint64_t rightTotal = right.received + right.sent;
        return leftTotal != rightTotal ? leftTotal > rightTotal : left.pid < right.pid;
    };
    order_.resize(groups_.size());
    for (std::size_t i = 0; i < order_.size(); ++i)
        order_[i] = i;
    // Only the first `rows` indexes are ordered; the rest stay in no particular order.
    const std::size_t rows = std::min<std::size_t>(order_.size(), static_cast<std::uint64_t>(limit_));
    std::partial_sort(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(rows), order_.end(),
                      busier);

    sample.top.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const Group& group = groups_[order_[i]];
        sample.top.push_back(sampling::NetworkProcessUsage{
            group.pid, std::string(group.name), static_cast<double>(group.received) / divisor,
            static_cast<double>(group.sent) / divisor, group.count});
    }
    return sample;
}

}  // namespace varnel
