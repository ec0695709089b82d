/*
 * Runs the ring of timed samples. Appends write at head_ and advance it modulo capacity. count_
 * stops at capacity while totalAppended_ keeps counting. Reads map logical indices to slots
 * through slot(). Group boundaries follow totalAppended_, not ring positions, so a group keeps the
 * same samples as the ring wraps.
 */
#include "UI/Values/SampleHistory.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include "UI/Values/ReferenceDates.h"

namespace varnel {

namespace {

constexpr Duration defaultStep = std::chrono::seconds(2);

// NaN never equals itself, so two gaps match only through the isnan test.
bool sameStored(double a, double b) noexcept { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

SampleHistory::SampleHistory(std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)),
      storage_(capacity_, std::nan("")),
      times_(capacity_, distantPast) {
    assert(capacity >= 1 && "a history needs at least one slot");  // builds without assertions use 1
}

SampleHistory::SampleHistory(std::size_t capacity, std::span<const double> values, Duration interval,
                             Date end)
    : SampleHistory(capacity) {
    const auto n = static_cast<std::int64_t>(values.size());
    for (std::int64_t j = 0; j < n; ++j) {
        // Sample j lands (n − 1 − j) intervals before end. For example, three values at 2 s with
        // end E give E − 4 s, E − 2 s and E.
        append(values[static_cast<std::size_t>(j)], end - (n - 1 - j) * interval);
    }
}

void SampleHistory::append(double value, std::optional<Date> time, std::optional<double> maximum) {
    Date at;
    if (time) {
        at = *time;
    } else if (count_ == 0) {
        at = std::chrono::system_clock::now();
    } else {
        const Date newest = this->time(count_ - 1);
        // Repeats the last spacing: samples at 10 s and 12 s put the next one at 14 s.
        const Duration step = count_ >= 2 ? newest - this->time(count_ - 2) : defaultStep;
        at = newest + step;
    }
    // Copying storage_ gives every earlier slot its own value as its peak, gaps included.
    if (maximum && peaks_.empty()) peaks_ = storage_;
    storage_[head_] = value;
    // Once peaks exist, a sample appended without a maximum uses its value.
    if (!peaks_.empty()) peaks_[head_] = maximum.value_or(value);
    times_[head_] = at;
    head_ = (head_ + 1) % capacity_;
    count_ = std::min(capacity_, count_ + 1);
    ++totalAppended_;
}

void SampleHistory::appendGap(Date time) { append(std::nan(""), time); }

std::optional<double> SampleHistory::last() const noexcept {
    if (count_ == 0) return std::nullopt;
    // The slot just before head_, wrapping: head_ 0 with capacity 5 reads slot 4.
    return storage_[(head_ + capacity_ - 1) % capacity_];
}

std::optional<double> SampleHistory::maximum(std::size_t i) const {
    const std::size_t s = slot(i);
    return present(peaks_.empty() ? storage_[s] : peaks_[s]);
}

void SampleHistory::completedGroups(std::size_t size, std::size_t limit, GroupReduction reduce,
                                    std::vector<double>& groups) const {
    if (size < 2) {
        completedGroupsOf(*this, size, limit, reduce, groups);
        return;
    }
    groups.clear();
    // Samples appended since the last multiple of size form the open group. With size 4 and 10
    // appended, the newest 2 are left out.
    const std::size_t open = static_cast<std::size_t>(totalAppended_ % size);
    // The open group needs more samples than are held, so groups stays empty.
    if (open > count_) return;
    std::size_t end = count_ - open;  // logical index one past the newest completed sample
    // Walks back one group at a time until limit groups exist or fewer than size samples remain.
    while (groups.size() < limit && end >= size) {
        double sum = 0;
        double peak = -std::numeric_limits<double>::infinity();
        std::size_t present = 0;
        std::size_t s = slot(end - size);
        for (std::size_t k = 0; k < size; ++k) {
            const double v = storage_[s];
            if (++s == capacity_) s = 0;
            if (std::isnan(v)) continue;
            sum += v;
            peak = v > peak ? v : peak;
            ++present;
        }
        double column = std::numeric_limits<double>::quiet_NaN();
        // A group holding only gaps stays NaN; otherwise it takes the mean of its present values
        // or the largest one.
        if (present > 0) column = reduce == GroupReduction::mean ? sum / static_cast<double>(present) : peak;
        groups.push_back(column);
        end -= size;
    }
    // Built newest first, then reversed so the oldest group comes first.
    std::reverse(groups.begin(), groups.end());
}

bool operator==(const SampleHistory& a, const SampleHistory& b) noexcept {
    if (a.capacity_ != b.capacity_ || a.count_ != b.count_ || a.totalAppended_ != b.totalAppended_ ||
        a.peaks_.empty() != b.peaks_.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < a.count_; ++i) {
        const std::size_t sa = a.slot(i);
        const std::size_t sb = b.slot(i);
        if (!sameStored(a.storage_[sa], b.storage_[sb]) || a.times_[sa] != b.times_[sb]) return false;
        if (a.maximum(i) != b.maximum(i)) return false;
    }
    return true;
}

SharedSeries emptySeries() {
    // Made on the first call; every caller shares this instance.
    static const SharedSeries empty =
        std::make_shared<const SampleHistory>(1, std::span<const double>{}, defaultStep, referenceDate);
    return empty;
}

}  // namespace varnel
