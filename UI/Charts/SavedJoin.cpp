/*
 * Presents saved points followed by a shared live series as one chart series. Each accessor sends
 * an index below the saved count to the saved points and shifts any other index down by that count
 * into the live series.
 */
#include "UI/Charts/SavedJoin.h"

#include <cassert>
#include <utility>

namespace varnel {

SavedJoin::SavedJoin(std::vector<Point> saved, std::vector<IndexRange> blocks, SharedSeries memory)
    : saved_(std::move(saved)), blocks_(std::move(blocks)), memory_(std::move(memory)) {
    // Every accessor dereferences memory_, so it must be set.
    assert(memory_);
}

std::size_t SavedJoin::count() const noexcept { return saved_.size() + memory_->count(); }

Date SavedJoin::time(std::size_t i) const {
    assert(i < count());
    // For example, with 3 saved points, index 4 reads memory index 1.
    return i < saved_.size() ? saved_[i].time : memory_->time(i - saved_.size());
}

std::optional<double> SavedJoin::value(std::size_t i) const {
    assert(i < count());
    return i < saved_.size() ? saved_[i].value : memory_->value(i - saved_.size());
}

std::optional<double> SavedJoin::maximum(std::size_t i) const {
    assert(i < count());
    return i < saved_.size() ? saved_[i].maximum : memory_->maximum(i - saved_.size());
}

std::optional<double> SavedJoin::minimum(std::size_t i) const {
    assert(i < count());
    return i < saved_.size() ? saved_[i].minimum : memory_->minimum(i - saved_.size());
}

// Adds the saved points to the live series' own appended count.
std::uint64_t SavedJoin::totalAppended() const noexcept { return memory_->totalAppended() + saved_.size(); }

}  // namespace varnel
