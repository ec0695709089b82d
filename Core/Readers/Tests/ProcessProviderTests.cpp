/*
 * Drives ProcessProvider through a fake ProcessSource whose state the test owns. Each test sets
 * process counters, takes a baseline, samples at chosen offsets, and checks the top lists and how
 * often the source was asked. Rates are counter differences over the window since the baseline or
 * the last complete read. A complete read is skipped, and its result reused, while less than the
 * minimum interval has passed. A process is identified by pid plus start value, denied processes
 * are remembered for a minute, and a cut short name is lengthened from the executable path.
 */
#include "Core/Readers/ProcessProvider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace varnel {
namespace process_provider_tests {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// A process as the fake source shows it.
struct FakeProcess {
    // readProcess reports the key {pid, start}, so giving an existing pid a new start makes the
    // provider treat it as a different, new process.
    std::uint64_t start = 1;
    ProcessReading reading;
    // For denied or gone, readProcess leaves key and reading as the caller passed them, so only
    // the result code reaches the provider.
    ProcessReadResult result = ProcessReadResult::read;
    std::optional<std::string> shortName;
    std::optional<std::string> executable;
};

// Serves processes from a State the test keeps editing between calls, and tallies each listing and
// each per-pid read so tests can prove that a read did or did not happen.
class FakeProcessSource final : public ProcessSource {
public:
    struct State {
        std::map<std::int32_t, FakeProcess> processes;
        bool listFails = false;
        // A short name exactly this long is taken as possibly cut; the Names test uses
        // 31-character names for that case.
        std::size_t cutLength = 31;
        int listings = 0;
        std::map<std::int32_t, int> reads;
        std::map<std::int32_t, int> nameReads;
        std::map<std::int32_t, int> pathReads;
    };

    explicit FakeProcessSource(State* state) : state_(state) {}

    bool listProcesses(std::vector<std::int32_t>& pids) override {
        ++state_->listings;
        // pids is cleared before the failure check, so a failed listing hands back an empty list.
        // Otherwise pids arrive in ascending order, the map's order.
        pids.clear();
        if (state_->listFails) return false;
        for (const auto& [pid, process] : state_->processes)
            pids.push_back(pid);
        return true;
    }
    ProcessReadResult readProcess(std::int32_t pid, ProcessKey& key, ProcessReading& reading) override {
        ++state_->reads[pid];
        // std::map::at throws for a pid the test erased, so the provider may read only pids from
        // the latest listing.
        const FakeProcess& p = state_->processes.at(pid);
        if (p.result == ProcessReadResult::read) {
            key = {pid, p.start};
            reading = p.reading;
        }
        return p.result;
    }
    // At 0.01 s per tick, 100 ticks are one second of processor time; every CPU expectation below
    // uses this scale.
    double secondsPerTick() override { return 0.01; }
    // The returned view points into the stored string, so it stays valid only while that map entry
    // is neither erased nor reassigned.
    std::optional<std::string_view> readShortName(std::int32_t pid) override {
        ++state_->nameReads[pid];
        return state_->processes.at(pid).shortName;
    }
    std::size_t shortNameCutLength() override { return state_->cutLength; }
    std::optional<std::string_view> readExecutablePath(std::int32_t pid) override {
        ++state_->pathReads[pid];
        return state_->processes.at(pid).executable;
    }

private:
    // Not owned: the Reader that created this source owns the state.
    State* state_;
};

/// A context `at` after an arbitrary origin, with the process-list demand of the pass.
SampleContext context(Duration at, Duration maxBaselineAge = 6s) {
    SampleContext c;
    // Date and instant both move by at, so the time between two contexts is the difference of
    // their at values.
    c.date = Date(std::chrono::seconds(1'800'000'000)) + at;
    c.instant = ContinuousInstant(100s + at);
    c.demand = Demand::detail;
    c.maxBaselineAge = maxBaselineAge;
    return c;
}

FakeProcess process(std::string name, std::uint64_t cpuTicks, std::uint64_t memory = 1000,
                    std::uint64_t read = 0, std::uint64_t written = 0) {
    FakeProcess p;
    p.reading = {
        .cpuTicks = cpuTicks, .memory = memory, .diskRead = read, .diskWritten = written, .energy = 0};
    p.shortName = std::move(name);
    return p;
}

std::vector<std::int32_t> ids(const std::vector<sampling::ProcessUsage>& list) {
    std::vector<std::int32_t> result;
    for (const sampling::ProcessUsage& p : list)
        result.push_back(p.id);
    return result;
}

struct Reader {
    FakeProcessSource::State state;
    // Declared after state, so the provider and its source are destroyed before the state they
    // point at.
    ProcessProvider provider{std::make_unique<FakeProcessSource>(&state)};

    FakeProcess& operator[](std::int32_t pid) { return state.processes[pid]; }
};

TEST(ProcessProviderTests, WindowReuseAndCPUShares) {
    Reader r;
    r[10] = process("half", 100);
    r[11] = process("three", 100);
    r.provider.takeBaseline(context(0s));
    EXPECT_FALSE(r.provider.needsBaseline(context(0s)));

    r[10].reading.cpuTicks += 75;  // 0.75 s of CPU
    r[11].reading.cpuTicks += 450;
    // The sample at 0.9 s returns nothing and lists nothing, so listings stays at the baseline's
    // 1.
    EXPECT_EQ(r.provider.sample(context(900ms)), std::nullopt) << "a window under 1 s gives no rates";
    EXPECT_EQ(r.state.listings, 1) << "and lists nothing";

    const std::optional<sampling::ProcessSample> s = r.provider.sample(context(1500ms));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->timestamp, context(1500ms).date);
    ASSERT_THAT(ids(s->topByCPU), ElementsAre(11, 10));
    // 450 ticks are 4.5 s; over 1.5 s that is 3.0 cores. Pid 10's 75 ticks give 0.5.
    EXPECT_DOUBLE_EQ(s->topByCPU[0].cpu, 3.0) << "4.5 s of CPU in 1.5 s";
    EXPECT_DOUBLE_EQ(s->topByCPU[1].cpu, 0.5);
    EXPECT_EQ(s->topByCPU[0].name, "three");

    // Within the minimum interval the result is reused unchanged, and nothing is read.
    r[10].reading.cpuTicks += 1000;
    // The read at 3.5 s is 2 s after the last one, within the default minimum interval. The
    // earlier sample comes back although pid 10 changed, and listings stays 2.
    EXPECT_EQ(r.provider.sample(context(3500ms)), s);
    EXPECT_EQ(r.state.listings, 2);

    // After it: 0.5 s in 2 s since the last complete read.
    r[10].reading.cpuTicks -= 950;
    r.provider.setMinimumInterval(2s);
    // With a 2 s minimum, a gap of exactly 2 s allows a complete read. Pid 10 went from 175 ticks
    // to 225 (+1000 −950), and pid 11 did not move, so it has no CPU row.
    const std::optional<sampling::ProcessSample> later = r.provider.sample(context(3500ms));
    ASSERT_TRUE(later);
    ASSERT_THAT(ids(later->topByCPU), ElementsAre(10));
    EXPECT_DOUBLE_EQ(later->topByCPU[0].cpu, 0.25);
}

TEST(ProcessProviderTests, ReusedResultOutlivesABaselineAndAnEndedProcess) {
    Reader r;
    r[10] = process("editor", 100, 5000);
    r[11] = process("compiler-with-a-long-name", 100, 9000);
    r.provider.setMinimumInterval(5s);
    r.provider.takeBaseline(context(0s));
    r[10].reading.cpuTicks += 50;
    r[11].reading.cpuTicks += 200;
    const std::optional<sampling::ProcessSample> s = r.provider.sample(context(2s));
    ASSERT_TRUE(s);
    ASSERT_THAT(ids(s->topByCPU), ElementsAre(11, 10));

    // A baseline taken in between reads other counters; the process that ended has no name to read.
    r.state.processes.erase(11);
    r[12] = process("newcomer", 0, 99999);
    r.provider.takeBaseline(context(3s));
    // 4 s and 6 s are under 5 s after the read at 2 s, so s comes back unchanged, still holding
    // the row of the erased pid 11.
    EXPECT_EQ(r.provider.sample(context(4s)), s);
    EXPECT_EQ(r.provider.sample(context(6s)), s);
    // A baseline reads counters but no names. Pid 11 was named once by the sample at 2 s, and pid
    // 12 was never named.
    EXPECT_EQ(r.state.nameReads[11], 1);
    EXPECT_EQ(r.state.nameReads[12], 0);

    // The next complete read drops the ended process and its row, and names the newcomer.
    const std::optional<sampling::ProcessSample> later = r.provider.sample(context(8s));
    ASSERT_TRUE(later);
    EXPECT_THAT(ids(later->topByCPU), IsEmpty());
    ASSERT_THAT(ids(later->topByMemory), ElementsAre(12, 10));
    EXPECT_EQ(later->topByMemory[0].name, "newcomer");
    EXPECT_EQ(later->topByMemory[1].name, "editor");
}

TEST(ProcessProviderTests, FirstReadWithoutBaselineHasRatesZero) {
    Reader r;
    r[5] = process("a", 100, 300, 10, 10);
    // Without a baseline a sample still comes back: memory is reported, but rates are zero, so the
    // CPU and disk lists stay empty.
    const std::optional<sampling::ProcessSample> s = r.provider.sample(context(0s));
    ASSERT_TRUE(s);
    EXPECT_THAT(s->topByCPU, IsEmpty());
    EXPECT_THAT(s->topByDisk, IsEmpty());
    ASSERT_THAT(ids(s->topByMemory), ElementsAre(5));
    EXPECT_EQ(s->topByMemory[0], (sampling::ProcessUsage{5, "a", 0, 300, 0, 0, 0}));
}

TEST(ProcessProviderTests, NewProcessesAndReusedIdsStartAtZero) {
    Reader r;
    r[20] = process("old", 1000, 100, 1000, 1000);
    r[21] = process("steady", 0, 50);
    r.provider.takeBaseline(context(0s));

    // Pid 20 ended and a new process took over its id: its counters are lower than the old
    // one's, which must not be read as a difference; pid 22 is new.
    r[20] = process("new", 10, 100);
    // Same pid, new start: the key differs, so the new 10 ticks are never compared with the old
    // 1000.
    r[20].start = 2;
    r[22] = process("fresh", 500, 5000, 700, 0);
    const std::optional<sampling::ProcessSample> s = r.provider.sample(context(2s));
    ASSERT_TRUE(s);
    EXPECT_THAT(s->topByCPU, IsEmpty());
    EXPECT_THAT(s->topByDisk, IsEmpty());
    ASSERT_THAT(ids(s->topByMemory), ElementsAre(22, 20, 21));
    EXPECT_EQ(s->topByMemory[0], (sampling::ProcessUsage{22, "fresh", 0, 5000, 0, 0, 0}));
    EXPECT_EQ(s->topByMemory[1].name, "new");

    // The reused id's name belongs to its new process: another new process on it is named afresh.
    r[20].start = 3;
    r[20].shortName = "newer";
    // A zero minimum interval makes the 4 s sample a complete read instead of reusing the 2 s
    // result.
    r.provider.setMinimumInterval(0s);
    const std::optional<sampling::ProcessSample> next = r.provider.sample(context(4s));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->topByMemory[1].name, "newer");
    // Names of processes still alive are not looked up again.
    EXPECT_EQ(r.state.nameReads[21], 1);
    // Pid 20 was named once for each new start (2 and 3). Pid 21 kept its key, and with it the
    // name from its first read.
    EXPECT_EQ(r.state.nameReads[20], 2);
}

TEST(ProcessProviderTests, ListsLengthsOrderAndTies) {
    Reader r;
    // Ten processes: memory 100 to 1000; three with disk traffic; cpu ties between 3 and 7.
    for (std::int32_t pid = 1; pid <= 10; ++pid)
        r[pid] = process("p" + std::to_string(pid), 0, static_cast<std::uint64_t>(pid) * 100);
    // Tied values list the lower pid first: 9 before 10 here, and 3 before 7 for CPU.
    r[9].reading.memory = 1000;  // ties pid 10
    r[7].reading.cpuTicks = 100;
    r[3].reading.cpuTicks = 100;
    r[5].reading.cpuTicks = 300;
    r[2].reading.diskRead = 100;
    r[4].reading.diskWritten = 300;
    r[6].reading.diskRead = 100;
    r[6].reading.diskWritten = 100;

    struct Case {
        std::int64_t limit;
        std::vector<std::int32_t> cpu, memory, disk;
    };
    const Case cases[] = {
        {8, {5, 3, 7}, {9, 10, 8, 7, 6, 5, 4, 3}, {4, 6, 2}},
        {2, {5, 3}, {9, 10}, {4, 6}},
        {0, {}, {}, {}},
        {-3, {}, {}, {}},
    };
    for (const Case& c : cases) {
        Reader copy;
        // The baseline sees all counters at zero, then the real counters return, so each
        // difference over the 2 s window is the full counter.
        copy.state.processes = r.state.processes;
        for (auto& [pid, p] : copy.state.processes) {
            p.reading.cpuTicks = 0;
            p.reading.diskRead = p.reading.diskWritten = 0;
        }
        copy.provider.takeBaseline(context(0s));
        copy.state.processes = r.state.processes;
        // The limit cuts each list: at 8 the smallest memories, pids 1 and 2, fall off; zero or a
        // negative limit leaves every list empty.
        copy.provider.setLimit(c.limit);
        const std::optional<sampling::ProcessSample> s = copy.provider.sample(context(2s));
        ASSERT_TRUE(s) << c.limit;
        EXPECT_EQ(ids(s->topByCPU), c.cpu) << c.limit;
        EXPECT_EQ(ids(s->topByMemory), c.memory) << c.limit;
        EXPECT_EQ(ids(s->topByDisk), c.disk) << c.limit;
        EXPECT_THAT(s->topByEnergy, IsEmpty());
    }
}

TEST(ProcessProviderTests, RatesOverTheWindowAndCountersGoingBack) {
    Reader r;
    r[1] = process("disk", 0, 10, 1000, 2000);
    r[2] = process("back", 500, 10, 5000, 5000);
    r[1].reading.energy = 1'000'000'000;
    r.provider.takeBaseline(context(0s));
    r[1].reading.diskRead += 4000;
    r[1].reading.diskWritten += 1000;
    r[1].reading.energy += 6'000'000'000;  // 6 J in 2 s
    // The whole reading is replaced with counters below the baseline's, which gives pid 2 neither
    // a CPU row nor a disk row.
    r[2].reading = {.cpuTicks = 100, .memory = 10, .diskRead = 10, .diskWritten = 10, .energy = 0};
    const std::optional<sampling::ProcessSample> s = r.provider.sample(context(2s));
    ASSERT_TRUE(s);
    EXPECT_THAT(s->topByCPU, IsEmpty()) << "counters that went back are no use";
    ASSERT_THAT(ids(s->topByDisk), ElementsAre(1));
    // (+4000 read, +1000 written) over 2 s gives 2000 and 500 per second. The 6 J gives 3 W.
    EXPECT_DOUBLE_EQ(s->topByDisk[0].diskReadRate, 2000);
    EXPECT_DOUBLE_EQ(s->topByDisk[0].diskWriteRate, 500);
    ASSERT_THAT(ids(s->topByEnergy), ElementsAre(1));
    EXPECT_DOUBLE_EQ(s->topByEnergy[0].power, 3.0);
}

TEST(ProcessProviderTests, DeniedProcessesAreAskedAgainAfterAMinute) {
    Reader r;
    r[1] = process("mine", 0);
    r[2] = process("root's", 0);
    r[2].result = ProcessReadResult::denied;
    r[3] = process("ended", 0);
    r[3].result = ProcessReadResult::gone;
    // A zero minimum interval makes every sample below a complete read, so only the denied-pid
    // rule decides whether pid 2 is read.
    r.provider.setMinimumInterval(0s);

    const auto inaccessibleAt = [&](Duration at) {
        const std::optional<sampling::ProcessSample> s = r.provider.sample(context(at));
        EXPECT_TRUE(s) << at.count();
        return s ? s->inaccessibleCount : -1;
    };
    EXPECT_EQ(inaccessibleAt(0s), 1) << "an ended process is not counted";
    EXPECT_EQ(r.state.reads[2], 1);
    // Pid 2 is skipped but still counted as inaccessible, while the gone pid 3 is read anew each
    // time.
    EXPECT_EQ(inaccessibleAt(30s), 1);
    EXPECT_EQ(r.state.reads[2], 1) << "not asked within a minute";
    EXPECT_EQ(r.state.reads[3], 2) << "an ended process is not remembered";
    EXPECT_EQ(inaccessibleAt(60s), 1);
    EXPECT_EQ(r.state.reads[2], 1) << "exactly 60 s is not after 60 s";
    r[2].result = ProcessReadResult::read;
    EXPECT_EQ(inaccessibleAt(61s), 0);
    EXPECT_EQ(r.state.reads[2], 2);

    // A baseline may add to the set; the minute then starts at the next complete read.
    r[2].result = ProcessReadResult::denied;
    // The baseline reads pid 2 again and finds it denied.
    r.provider.takeBaseline(context(62s));
    EXPECT_EQ(r.state.reads[2], 3);
    EXPECT_EQ(inaccessibleAt(100s), 1);
    // Counting from the read at 100 s, 160 s is exactly a minute and still skipped; 161 s reads
    // pid 2 for the fourth time.
    EXPECT_EQ(inaccessibleAt(160s), 1);
    EXPECT_EQ(r.state.reads[2], 3);
    EXPECT_EQ(inaccessibleAt(161s), 1);
    EXPECT_EQ(r.state.reads[2], 4);
}

TEST(ProcessProviderTests, UnknownStorageCountersKeepAProcessOutOfTheDiskListOnly) {
    Reader r;
    r[1] = process("root's", 0);
    r[1].reading.diskKnown = false;
    r[2] = process("known later", 0);
    r[2].reading.diskKnown = false;
    r[3] = process("mine", 0);
    r.provider.setMinimumInterval(0s);
    r.provider.takeBaseline(context(0s));

    r[1].reading.cpuTicks += 200;      // a whole core over 2 s
    r[1].reading.diskRead += 1 << 20;  // what an unknown counter holds means nothing
    // Replacing the whole reading puts diskKnown back to its default member value. From this read
    // on, pid 2's counters are known, though not at the 0 s baseline.
    r[2].reading = {.cpuTicks = 0, .memory = 1000, .diskRead = 4096, .diskWritten = 0, .energy = 0};
    r[3].reading.diskWritten += 8192;
    const std::optional<sampling::ProcessSample> s = r.provider.sample(context(2s));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->inaccessibleCount, 0);
    ASSERT_THAT(ids(s->topByCPU), ElementsAre(1));
    EXPECT_DOUBLE_EQ(s->topByCPU[0].cpu, 1.0);
    // All three hold 1000 bytes, so the memory list falls back to pid order.
    EXPECT_THAT(ids(s->topByMemory), ElementsAre(1, 2, 3));
    EXPECT_THAT(ids(s->topByDisk), ElementsAre(3))
        << "counters unknown at either end of the window give no row";

    r[2].reading.diskRead += 4096;
    const std::optional<sampling::ProcessSample> next = r.provider.sample(context(4s));
    ASSERT_TRUE(next);
    ASSERT_THAT(ids(next->topByDisk), ElementsAre(2)) << "known at both ends now";
    // Pid 2's read counter went from 4096 to 8192 over 2 s, which is 2048 per second.
    EXPECT_DOUBLE_EQ(next->topByDisk[0].diskReadRate, 2048);
}

TEST(ProcessProviderTests, FailedListingGivesEmptyLists) {
    Reader r;
    r[1] = process("a", 0);
    r.provider.takeBaseline(context(0s));
    // A failing listing still yields a sample, with empty lists and no inaccessible processes.
    r.state.listFails = true;
    const std::optional<sampling::ProcessSample> s = r.provider.sample(context(2s));
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, (sampling::ProcessSample{context(2s).date, {}, {}, {}, {}, 0}));
    // The baseline is now empty: the process is new to the next read.
    r.state.listFails = false;
    // After the empty baseline, pid 1 has no earlier reading, so its 100 ticks give no CPU row.
    r[1].reading.cpuTicks = 100;
    r.provider.setMinimumInterval(0s);
    const std::optional<sampling::ProcessSample> next = r.provider.sample(context(4s));
    ASSERT_TRUE(next);
    EXPECT_THAT(next->topByCPU, IsEmpty());
}

TEST(ProcessProviderTests, Names) {
    // 31 characters equals the fake cut length, so this name counts as possibly cut and the
    // executable path is read for it.
    const std::string name31(31, 'n');
    struct Case {
        const char* what;
        std::optional<std::string> shortName;
        std::optional<std::string> executable;
        std::string expected;
        int pathReads;
    };
    // A cut name is replaced by the path's last part when that part begins with it. An empty or
    // unreadable name becomes "pid" and the id, without a path read.
    const Case cases[] = {
        {"short name", "bash", "/usr/bin/bash-but-longer", "bash", 0},
        {"cut name, executable begins with it", name31, "/opt/x/" + name31 + "-helper", name31 + "-helper",
         1},
        {"cut name, executable does not begin with it", name31, "/usr/bin/python3", name31, 1},
        {"cut name, no executable", name31, std::nullopt, name31, 1},
        {"cut name, executable without folder", name31, name31 + "x", name31 + "x", 1},
        {"unreadable", std::nullopt, "/usr/bin/x", "pid 123", 0},
        {"empty", "", "/usr/bin/x", "pid 123", 0},
        {"ill-formed text", "a\xff", std::nullopt, "a\xEF\xBF\xBD", 0},
    };
    for (const Case& c : cases) {
        Reader r;
        r[123] = process("", 0, 10);
        r[123].shortName = c.shortName;
        r[123].executable = c.executable;
        const std::optional<sampling::ProcessSample> s = r.provider.sample(context(0s));
        ASSERT_TRUE(s && s->topByMemory.size() == 1) << c.what;
        EXPECT_EQ(s->topByMemory[0].name, c.expected) << c.what;
        EXPECT_EQ(r.state.pathReads[123], c.pathReads) << c.what;
    }
}

TEST(ProcessProviderTests, NeedsBaseline) {
    Reader r;
    r[1] = process("a", 0);
    EXPECT_TRUE(r.provider.needsBaseline(context(0s)));
    r.provider.takeBaseline(context(0s));
    // A baseline exactly as old as maxBaselineAge is still usable; one millisecond more is not.
    EXPECT_FALSE(r.provider.needsBaseline(context(6s, 6s))) << "exactly the age limit is usable";
    EXPECT_TRUE(r.provider.needsBaseline(context(6001ms, 6s)));

    // A constrained plan: results reused for 10 s, baselines up to 7.5 s old. The baseline of
    // the last complete read still serves the read after the reuse ends.
    r.provider.setMinimumInterval(10s);
    // With a 10 s minimum interval, no new baseline is needed at 12.5 s although the 0 s one is
    // older than 7.5 s. At 20.001 s one is needed.
    EXPECT_FALSE(r.provider.needsBaseline(context(12500ms, 7500ms)));
    EXPECT_TRUE(r.provider.needsBaseline(context(20001ms, 7500ms)));
}

}  // namespace process_provider_tests
}  // namespace varnel
