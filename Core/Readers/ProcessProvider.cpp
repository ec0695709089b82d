/*
 * Samples usage per process and keeps the top processes by CPU, memory, disk and energy. Each read
 * lists processes through the source and reads each one into readings_, sorted by key. The earlier
 * counters are swapped into previous_ while the baseline takes the new ones, and rates come from
 * pairing the two sorted lists. fillList ranks the readings into result_, and makeSample copies
 * result_ into a fresh sample with cached names, so a call within minimumInterval_ repeats the
 * last result without reading.
 */
#include "Core/Readers/ProcessProvider.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Core/Readers/TextFromCString.h"

namespace varnel {

namespace {

/// The increase of a cumulative counter; a counter that went backwards gives none.
double increase(std::uint64_t now, std::uint64_t before) {
    return now >= before ? static_cast<double>(now - before) : 0.0;
}

}  // namespace

ProcessProvider::ProcessProvider(std::unique_ptr<ProcessSource> source) : source_(std::move(source)) {
    // Read once here; computeRates uses it to turn tick increases into seconds of processor time.
    secondsPerTick_ = source_->secondsPerTick();
}

bool ProcessProvider::needsBaseline(const SampleContext& context) {
    if (!baseline_) return true;
    // A baseline older than the larger of maxBaselineAge and twice minimumInterval_ is stale: with
    // a 2 s minimum interval and a 1 s maximum age, the limit is 4 s.
    return context.instant - baseline_->instant > std::max(context.maxBaselineAge, 2 * minimumInterval_);
}

void ProcessProvider::takeBaseline(const SampleContext& context) {
    readAllProcesses();
    if (!baseline_) baseline_.emplace();
    // Only the counters are kept for the baseline, not the whole reading.
    storeBaseline(baseline_->counters);
    baseline_->instant = context.instant;
}

bool ProcessProvider::isDenied(std::int32_t pid) const {
    // denied_ is kept sorted by deny, which binary_search requires.
    return std::binary_search(denied_.begin(), denied_.end(), pid);
}

void ProcessProvider::deny(std::int32_t pid) {
    const auto at = std::lower_bound(denied_.begin(), denied_.end(), pid);
    // Inserting at the lower bound keeps the list sorted and free of duplicates.
    if (at == denied_.end() || *at != pid) denied_.insert(at, pid);
}

std::int64_t ProcessProvider::readAllProcesses() {
    readings_.clear();
    // A failed listing and an empty one both leave readings_ empty and count no inaccessible
    // processes.
    if (!source_->listProcesses(pids_) || pids_.empty()) return 0;
    readings_.reserve(pids_.size());
    std::int64_t inaccessible = 0;
    for (const std::int32_t pid : pids_) {
        // Ids of zero or below are skipped without being counted.
        if (pid <= 0) continue;
        if (isDenied(pid)) {
            ++inaccessible;
            continue;
        }
        KeyedReading entry;
        switch (source_->readProcess(pid, entry.key, entry.reading)) {
            case ProcessReadResult::read:
                readings_.push_back(entry);
                break;
            case ProcessReadResult::denied:
                deny(pid);
                ++inaccessible;
                break;
            case ProcessReadResult::gone:
                // Ended since the listing: not there any more, so neither listed nor counted.
                break;
        }
    }
    const auto byKey = [](const KeyedReading& a, const KeyedReading& b) { return a.key < b.key; };
    // The sort is skipped when the source already lists in key order; computeRates,
    // forgetEndedNames and the lower_bound lookups all rely on readings_ being sorted by key.
    if (!std::is_sorted(readings_.begin(), readings_.end(), byKey))
        std::sort(readings_.begin(), readings_.end(), byKey);
    return inaccessible;
}

void ProcessProvider::storeBaseline(std::vector<KeyedCounters>& counters) const {
    counters.clear();
    counters.reserve(readings_.size());
    for (const KeyedReading& r : readings_) {
        counters.push_back({r.key,
                            {r.reading.cpuTicks, r.reading.diskRead, r.reading.diskWritten, r.reading.energy,
                             r.reading.diskKnown}});
    }
}

std::optional<sampling::ProcessSample> ProcessProvider::sample(const SampleContext& context) {
    // Within the minimum interval the last result is handed out again, rebuilt from result_
    // without reading.
    if (lastRead_ && context.instant - *lastRead_ < minimumInterval_) return makeSample();
    // A baseline younger than minimumWindow_ leaves too short a window for rates, so no sample is
    // given.
    if (baseline_ && context.instant - baseline_->instant < minimumWindow_) return std::nullopt;
    // Once deniedRetry_ has passed, the denied list is emptied so that those processes are read
    // again.
    if (deniedSince_ && context.instant - *deniedSince_ > deniedRetry_) {
        denied_.clear();
        deniedSince_.reset();
    }

    const std::int64_t inaccessible = readAllProcesses();
    // The retry period starts at the first read that leaves a denied process.
    if (!deniedSince_ && !denied_.empty()) deniedSince_ = context.instant;
    lastRead_ = context.instant;

    // The old counters move to `previous_`; the baseline takes the new ones.
    const bool hadBaseline = baseline_.has_value();
    const ContinuousInstant windowStart = hadBaseline ? baseline_->instant : context.instant;
    if (hadBaseline) {
        std::swap(previous_, baseline_->counters);
    } else {
        baseline_.emplace();
    }
    storeBaseline(baseline_->counters);
    baseline_->instant = context.instant;

    // The window is at least 1 ms so that rates never divide by zero; without a baseline the value
    // does not matter, because computeRates returns all-zero rates.
    const double elapsed = hadBaseline ? std::max(seconds(context.instant - windowStart), 0.001) : 1.0;
    computeRates(hadBaseline ? &previous_ : nullptr, elapsed);
    forgetEndedNames();

    result_.timestamp = context.date;
    // The four lists are CPU, memory, disk and energy, in the same order in which makeSample reads
    // them.
    auto& [byCPU, byMemory, byDisk, byEnergy] = result_.lists;
    fillList(
        byCPU, [this](std::size_t i) { return rates_[i].cpu; }, true);
    // The memory list keeps zero figures (dropZero false) and is ranked on the current reading
    // rather than on a rate.
    fillList(
        byMemory, [this](std::size_t i) { return readings_[i].reading.memory; }, false);
    // Unknown storage counters give rates 0, which the disk list leaves out like an idle process.
    fillList(
        byDisk, [this](std::size_t i) { return rates_[i].diskRead + rates_[i].diskWrite; }, true);
    fillList(
        byEnergy, [this](std::size_t i) { return rates_[i].power; }, true);
    result_.inaccessibleCount = inaccessible;
    return makeSample();
}

sampling::ProcessSample ProcessProvider::makeSample() {
    sampling::ProcessSample sample;
    sample.timestamp = result_.timestamp;
    sample.inaccessibleCount = result_.inaccessibleCount;
    const std::array<std::vector<sampling::ProcessUsage>*, 4> lists{&sample.topByCPU, &sample.topByMemory,
                                                                    &sample.topByDisk, &sample.topByEnergy};
    for (std::size_t l = 0; l < lists.size(); ++l) {
        const std::vector<Row>& rows = result_.lists[l];
        std::vector<sampling::ProcessUsage>& list = *lists[l];
        list.reserve(rows.size());
        for (const Row& row : rows) {
            list.push_back(sampling::ProcessUsage{.id = row.key.pid,
                                                  .name = nameOf(row.key),
                                                  .cpu = row.cpu,
                                                  .memory = row.memory,
                                                  .diskReadRate = row.diskReadRate,
                                                  .diskWriteRate = row.diskWriteRate,
                                                  .power = row.power});
        }
    }
    return sample;
}

void ProcessProvider::computeRates(const std::vector<KeyedCounters>* previous, double elapsed) {
    // Every reading starts with zero rates, so a process that has no earlier counters shows none.
    rates_.assign(readings_.size(), Rates{});
    if (previous == nullptr) return;
    // Both lists are ordered by key: one walk pairs each process with its earlier counters.
    auto before = previous->begin();
    for (std::size_t i = 0; i < readings_.size(); ++i) {
        const KeyedReading& now = readings_[i];
        while (before != previous->end() && before->key < now.key)
            ++before;
        // A process absent from the earlier counters, such as one that started since then, keeps
        // zero rates.
        if (before == previous->end() || before->key != now.key) continue;
        const Counters& old = before->counters;
        Rates& r = rates_[i];
        // Example: 50 more ticks at 0.01 s per tick over 2 s give 50 × 0.01 / 2 = 0.25 of a core.
        r.cpu = increase(now.reading.cpuTicks, old.cpuTicks) * secondsPerTick_ / elapsed;
        r.diskKnown = now.reading.diskKnown && old.diskKnown;
        if (r.diskKnown) {
            r.diskRead = increase(now.reading.diskRead, old.diskRead) / elapsed;
            r.diskWrite = increase(now.reading.diskWritten, old.diskWritten) / elapsed;
        }
        // The energy increase is divided by the elapsed time and by 1e9: 2e9 more over 2 s gives
        // 1.
        r.power = increase(now.reading.energy, old.energy) / elapsed / 1e9;
    }
}

void ProcessProvider::forgetEndedNames() {
    // Drops each cached name whose key is not among the latest readings, so names_ covers only
    // processes seen in the last read.
    std::erase_if(names_, [this](const std::pair<ProcessKey, std::string>& entry) {
        const auto at =
            std::lower_bound(readings_.begin(), readings_.end(), entry.first,
                             [](const KeyedReading& r, const ProcessKey& key) { return r.key < key; });
        return at == readings_.end() || at->key != entry.first;
    });
}

template <typename Figure>
void ProcessProvider::fillList(std::vector<Row>& rows, Figure figure, bool dropZero) {
    rows.clear();
    // A limit below 1, or no readings, leaves the list empty.
    if (limit_ < 1 || readings_.empty()) return;
    const std::size_t count = std::min(static_cast<std::size_t>(limit_), readings_.size());
    order_.resize(readings_.size());
    for (std::size_t i = 0; i < order_.size(); ++i)
        order_[i] = static_cast<std::uint32_t>(i);
    // Highest first; equal figures keep the order of the readings, as a stable sort would.
    std::partial_sort(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(count), order_.end(),
                      [&](std::uint32_t a, std::uint32_t b) {
                          const auto fa = figure(a);
                          const auto fb = figure(b);
                          // Ties break on the reading index, and since the readings are sorted by
                          // key, equal figures come out in key order.
                          return fa > fb || (fa == fb && a < b);
                      });
    std::size_t kept = count;
    if (dropZero) {
        kept = 0;
        // Zero figures rank after the positive ones, so counting the leading positives within the
        // top count drops them.
        while (kept < count && figure(order_[kept]) > 0)
            ++kept;
    }
    // Room for a full list, so that a list that grows from one read to the next does not allocate.
    rows.reserve(count);
    for (std::size_t j = 0; j < kept; ++j) {
        const std::size_t i = order_[j];
        const KeyedReading& r = readings_[i];
        rows.push_back(Row{.key = r.key,
                           .cpu = rates_[i].cpu,
                           .memory = r.reading.memory,
                           .diskReadRate = rates_[i].diskRead,
                           .diskWriteRate = rates_[i].diskWrite,
                           .power = rates_[i].power});
        // Looked up now, while the process is known to be alive, so the sample finds it kept.
        nameOf(r.key);
    }
}

const std::string& ProcessProvider::nameOf(const ProcessKey& key) {
    const auto at = std::lower_bound(names_.begin(), names_.end(), key,
                                     [](const auto& entry, const ProcessKey& k) { return entry.first < k; });
    if (at != names_.end() && at->first == key) return at->second;
    // Inserting at the lower bound keeps names_ sorted by key; a miss asks the source for the name
    // only once.
    return names_.insert(at, {key, processName(key.pid)})->second;
}

std::string ProcessProvider::processName(std::int32_t pid) {
    // The short name is copied out first: the source's next call may reuse its storage.
    std::array<char, 256> shortName{};
    std::size_t length = 0;
    if (const std::optional<std::string_view> text = source_->readShortName(pid)) {
        length = std::min(text->size(), shortName.size());
        std::memcpy(shortName.data(), text->data(), length);
    }
    // An empty or unreadable short name gives a fallback such as "pid 42".
    if (length == 0) return "pid " + std::to_string(pid);
    const std::string_view raw(shortName.data(), length);

    // A short name at or beyond the cut length may have been truncated.
    if (length >= source_->shortNameCutLength()) {
        // The short name may have been cut: the executable's file name is the whole of it when it
        // begins with the short name.
        if (const std::optional<std::string_view> path = source_->readExecutablePath(pid)) {
            // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is taken
            // as the file name.
            const std::string_view file = path->substr(path->rfind('/') + 1);
            // Example: the short name "long-service-na" matches the file
            // "long-service-name-daemon", which is returned whole.
            if (file.starts_with(raw))
                return textFromCString(std::span<const char>(file.data(), file.size()));
        }
    }
    return textFromCString(std::span<const char>(raw.data(), raw.size()));
}

}  // namespace varnel
