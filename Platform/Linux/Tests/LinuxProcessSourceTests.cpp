/*
 * Tests the parsers of /proc's stat, statm, io and process-id names, then LinuxProcessSource
 * driven through ProcessProvider over fixture trees on disk. CapturedMachine starts each test from
 * the captured "processes" tree and rewrites stat and io files between a baseline and samples.
 * Each sample's CPU, memory and disk rows then follow from tick, page and byte differences over
 * the 2 s window. Further tests cover how many files the source keeps open, when it lists /proc
 * again, how cut names are recovered, and a missing proc folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "Core/Readers/ProcessProvider.h"
#include "Platform/Linux/LinuxProcessSource.h"
#include "Platform/Linux/ProcessFileParsers.h"
#include "Platform/Linux/Tests/Support/FixtureTree.h"

namespace varnel {
namespace linux_process_source_tests {

using namespace std::chrono_literals;
using test::FixtureTree;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each case puts a different name before the same tail. Names holding spaces, parentheses or a
// newline must still parse, so the name ends at the last ')' of the line. Missing parentheses, a
// cut-short line or a non-numeric field give nullopt.
TEST(ProcessFileParsersTests, Stat) {
    // Fields 3 to 22 after the name: utime 74 and stime 148 (fields 14, 15), starttime 4413 (22).
    const std::string tail =
        " S 1474 1475 1475 0 -1 4194560 38494 59672372 0 1071 74 148 212410 72107 20 0 1 0 4413 5472256 1040 "
        "18446744073709551615 93857395245056 0\n";
    struct Case {
        std::string text;
        std::optional<ProcessStatFields> fields;
    };
    // cpuTicks is utime plus stime, 74 + 148 = 222; startTime is field 22, 4413.
    const ProcessStatFields bash{.cpuTicks = 222, .startTime = 4413};
    const Case cases[] = {
        {"1475 (bash)" + tail, bash},
        {"7 (two words)" + tail, bash},
        {"7 (odd) (name x)" + tail, bash},
        {"7 ())" + tail, bash},
        {"7 (a\nb) c)" + tail, bash},
        {"7 ()" + tail, bash},
        // A kernel thread: no time used yet, started 20 ticks after boot; priority fields negative.
        {"10 (kworker/0:0H-events_highpri) I 2 0 0 0 -1 69238880 0 0 0 0 0 0 0 0 0 -20 1 0 20 0 0 "
         "18446744073709551615 0 0 0\n",
         ProcessStatFields{0, 20}},
        {"1475 bash" + tail, std::nullopt},
        {"1475 bash)" + tail, std::nullopt},
        {"1475 (bash) S 1474 1475 1475 0 -1 4194560 38494 59672372 0 1071 74 148 212410", std::nullopt},
        {"1475 (bash) S 1474 1475 1475 0 -1 4194560 38494 59672372 0 1071 x 148 212410 72107 20 0 1 0 4413",
         std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseProcessStat(c.text), c.fields) << c.text;
}

TEST(ProcessFileParsersTests, StatmIOAndIDs) {
    // Own pages are resident minus shared: 1117 − 784 = 333.
    EXPECT_EQ(parseStatmOwnPages("1336 1117 784 193 0 355 0\n"), 333U);
    EXPECT_EQ(parseStatmOwnPages("0 0 0 0 0 0 0\n"), 0U);
    // Shared above resident gives 0 rather than an unsigned wrap of 5 − 9.
    EXPECT_EQ(parseStatmOwnPages("10 5 9 0 0 0 0\n"), 0U) << "shared above resident";
    // Fewer than the three needed fields gives nullopt.
    EXPECT_EQ(parseStatmOwnPages("10 5\n"), std::nullopt);

    // Only read_bytes and write_bytes are taken; the other counters are skipped.
    EXPECT_EQ(parseProcessIO("rchar: 6976\nwchar: 0\nsyscr: 10\nsyscw: 0\nread_bytes: 548511744\n"
                             "write_bytes: 6503460864\ncancelled_write_bytes: 4096\n"),
              (ProcessIOBytes{548511744, 6503460864}));
    // A last line without a newline is still read.
    EXPECT_EQ(parseProcessIO("read_bytes: 1\nwrite_bytes: 2"), (ProcessIOBytes{1, 2}));
    // Without write_bytes, or with a non-numeric value, there is no result.
    EXPECT_EQ(parseProcessIO("rchar: 6976\nread_bytes: 1\n"), std::nullopt);
    EXPECT_EQ(parseProcessIO("read_bytes: x\nwrite_bytes: 2\n"), std::nullopt);
    EXPECT_EQ(parseProcessIO(""), std::nullopt);

    struct Case {
        const char* name;
        std::optional<std::int32_t> pid;
    };
    // Only a positive decimal that fits in int32 and has no leading zero is a pid: 2147483648 is
    // one past the maximum, and "0", "01" and "self" are rejected.
    const Case cases[] = {{"1", 1},
                          {"4242", 4242},
                          {"2147483647", 2147483647},
                          {"2147483648", {}},
                          {"0", {}},
                          {"01", {}},
                          {"self", {}},
                          {"12a", {}},
                          {"", {}},
                          {"99999999999999999", {}}};
    for (const Case& c : cases)
        EXPECT_EQ(parseProcessID(c.name), c.pid) << c.name;
}

// Builds a sample context `at` after a fixed start on both clocks, so contexts 2 s apart give a 2
// s window.
SampleContext context(Duration at) {
    SampleContext c;
    c.date = Date(std::chrono::seconds(1'800'000'000)) + at;
    c.instant = ContinuousInstant(100s + at);
    c.demand = Demand::detail;
    c.maxBaselineAge = 6s;
    return c;
}

std::vector<std::int32_t> ids(const std::vector<sampling::ProcessUsage>& list) {
    std::vector<std::int32_t> result;
    for (const sampling::ProcessUsage& p : list)
        result.push_back(p.id);
    return result;
}

std::vector<std::string> names(const std::vector<sampling::ProcessUsage>& list) {
    std::vector<std::string> result;
    for (const sampling::ProcessUsage& p : list)
        result.push_back(p.name);
    return result;
}

/// The captured tree: init (pid 1, io unreadable: another user's), the kernel threads kthreadd (2) and a
/// kworker (10), bash (1475), a process whose name holds parentheses and spaces (4242) and one whose name was
/// cut at 15 bytes (5000), plus a folder without files: a process that ended after the listing. 100 ticks per
/// second, 4 KiB pages.
struct CapturedMachine {
    // The captured tree described above; tests add or rewrite files in it.
    FixtureTree tree{"processes"};
    // Points at the source that `provider` owns, for reading its counters; it is valid while
    // `provider` lives.
    LinuxProcessSource* source = nullptr;
    std::unique_ptr<ProcessProvider> provider;

    // Adds pid 6000's empty folder (the process that ended after listing) and 5000's exe link,
    // whose " (deleted)" suffix is not expected in the name. Page counts become bytes at 4096 and
    // ticks become seconds at 100.
    explicit CapturedMachine(std::size_t maximumKeptFiles = 768) {
        std::filesystem::create_directories(tree.root() + "/proc/6000");
        std::filesystem::create_symlink("/opt/varnel/bin/varnel_linux_reader (deleted)",
                                        tree.root() + "/proc/5000/exe");
        auto owned = std::make_unique<LinuxProcessSource>(tree.root(), 100, 4096, maximumKeptFiles);
        source = owned.get();
        provider = std::make_unique<ProcessProvider>(std::move(owned));
    }

    /// A stat line of a process started at `start` that has used `ticks` of user time.
    void stat(std::int32_t pid, std::string_view name, std::uint64_t ticks, std::uint64_t start) const {
        // Puts `ticks` in utime (field 14) with stime 0, and `start` in field 22, so cpuTicks
        // equals `ticks`.
        tree.write("proc/" + std::to_string(pid) + "/stat",
                   std::to_string(pid) + " (" + std::string(name) + ") S 1 1 1 0 -1 4194560 0 0 0 0 " +
                       std::to_string(ticks) + " 0 0 0 20 0 1 0 " + std::to_string(start) + " 0 0\n");
    }
    // Writes only the counters parseProcessIO needs, with zero character counts before them.
    void io(std::int32_t pid, std::uint64_t read, std::uint64_t written) const {
        tree.write("proc/" + std::to_string(pid) + "/io",
                   "rchar: 0\nwchar: 0\nread_bytes: " + std::to_string(read) +
                       "\nwrite_bytes: " + std::to_string(written) + "\n");
    }
};

TEST(LinuxProcessSourceTests, CapturedMachine) {
    CapturedMachine m;
    m.provider->takeBaseline(context(0s));
    // 18 = six readable processes × three kept files; the ended 6000 has none.
    EXPECT_EQ(m.source->keptFileCount(), 18U) << "six readable processes, three files each";

    // bash goes from 222 to 272 ticks: 50 ticks at 100 per second is 0.5 s, or 0.25 of a CPU over
    // the 2 s window. init gains 100 ticks: 0.5.
    m.stat(1475, "bash", 272, 4413);    // 50 more ticks: 0.5 s
    m.stat(1, "init", 2657 + 100, 20);  // 1 s
    // bash reads 1000 more bytes in 2 s, giving a diskReadRate of 500.
    m.io(1475, 548511744 + 1000, 6503460864);
    // 4242's writes grow by 4096 in 2 s, giving a diskWriteRate of 2048.
    m.io(4242, 4096, 8192 + 4096);
    const std::optional<sampling::ProcessSample> s = m.provider->sample(context(2s));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->inaccessibleCount, 0)
        << "init's stat and statm are readable; the ended process is not counted";

    // Only processes whose ticks grew have CPU rows, highest first.
    ASSERT_THAT(ids(s->topByCPU), ElementsAre(1, 1475));
    EXPECT_DOUBLE_EQ(s->topByCPU[0].cpu, 0.5);
    EXPECT_EQ(s->topByCPU[1], (sampling::ProcessUsage{1475, "bash", 0.25, 333 * 4096, 500, 0, 0}));
    EXPECT_THAT(ids(s->topByMemory), ElementsAre(1, 5000, 4242, 1475, 2, 10));
    EXPECT_THAT(names(s->topByMemory), ElementsAre("init", "varnel_linux_reader", "odd) (name x", "bash",
                                                   "kthreadd", "kworker/0:0H-events_highpri"));
    // init's own memory is resident minus shared pages, times 4096.
    EXPECT_EQ(s->topByMemory[0].memory, (4717U - 2228U) * 4096);
    EXPECT_EQ(s->topByMemory[1].memory, 2000U * 4096);
    EXPECT_THAT(ids(s->topByDisk), ElementsAre(4242, 1475)) << "init's storage traffic is unknown, not 0";
    EXPECT_DOUBLE_EQ(s->topByDisk[0].diskWriteRate, 2048);
    EXPECT_THAT(s->topByEnergy, IsEmpty()) << "Linux keeps no energy per process";
}

/// Descriptors of this test process open on an io file under `root`.
std::size_t openIOFiles(const std::string& root) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.starts_with(root) && target.ends_with("/io")) ++count;
    }
    return count;
}

TEST(LinuxProcessSourceTests, StorageCountersAreReadOnlyWhileTheDiskListIsWanted) {
    CapturedMachine m;
    // Canonical form, so it matches the resolved targets of /proc/self/fd.
    const std::string root = std::filesystem::canonical(m.tree.root()).string();
    m.provider->setMinimumInterval(0s);
    m.provider->setReadsStorage(false);
    m.provider->takeBaseline(context(0s));
    m.stat(1475, "bash", 272, 4413);
    m.io(1475, 548511744 + 1000, 6503460864);
    std::optional<sampling::ProcessSample> s = m.provider->sample(context(2s));
    ASSERT_TRUE(s);
    EXPECT_THAT(ids(s->topByCPU), ElementsAre(1475));
    EXPECT_THAT(s->topByDisk, IsEmpty());
    EXPECT_EQ(openIOFiles(root), 0U) << "no io file is opened";

    // Wanted again: the kept processes open io; the list fills from the first window with both ends.
    m.provider->setReadsStorage(true);
    s = m.provider->sample(context(4s));
    ASSERT_TRUE(s);
    EXPECT_THAT(s->topByDisk, IsEmpty());
    // Five: the six readable processes minus init, whose io cannot be opened. The disk list stays
    // empty until a second sample gives both ends of a window.
    EXPECT_EQ(openIOFiles(root), 5U) << "all but init's, which is closed to this reader";
    m.io(1475, 548511744 + 3000, 6503460864);
    s = m.provider->sample(context(6s));
    ASSERT_TRUE(s);
    ASSERT_THAT(ids(s->topByDisk), ElementsAre(1475));
    // 2000 more bytes read over 2 s gives 1000 per second.
    EXPECT_DOUBLE_EQ(s->topByDisk[0].diskReadRate, 1000);
}

TEST(LinuxProcessSourceTests, EndedReusedAndNewProcesses) {
    CapturedMachine m;
    m.provider->setMinimumInterval(0s);
    m.provider->takeBaseline(context(0s));

    // 4242 ended; 1475 ended and a new process with less time used took its id; 7000 is new.
    m.tree.remove("proc/4242");
    // A different start time (9000, not 4413) makes 1475 a new process, so its 10 ticks are not
    // compared with the old 272.
    m.stat(1475, "zsh", 10, 9000);
    m.tree.write("proc/1475/comm", "zsh\n");
    m.stat(7000, "new", 500, 9100);
    // Own pages 80000 − 1000 = 79000, which puts 7000 first by memory.
    m.tree.write("proc/7000/statm", "90000 80000 1000 0 0 0 0\n");
    m.tree.write("proc/7000/comm", "new\n");
    m.io(7000, 1 << 20, 1 << 20);
    const std::optional<sampling::ProcessSample> s = m.provider->sample(context(2s));
    ASSERT_TRUE(s);
    // A new or reused process has no earlier reading, so neither has a CPU or disk row yet.
    EXPECT_THAT(s->topByCPU, IsEmpty());
    EXPECT_THAT(s->topByDisk, IsEmpty());
    EXPECT_THAT(ids(s->topByMemory), ElementsAre(7000, 1, 5000, 1475, 2, 10));
    EXPECT_EQ(s->topByMemory[0], (sampling::ProcessUsage{7000, "new", 0, 79000 * 4096, 0, 0, 0}));
    EXPECT_EQ(s->topByMemory[3].name, "zsh");
    EXPECT_EQ(m.source->keptFileCount(), 18U) << "4242's files were let go, 7000's kept";

    // From now on both are measured.
    m.stat(1475, "zsh", 110, 9000);
    m.stat(7000, "new", 700, 9100);
    const std::optional<sampling::ProcessSample> next = m.provider->sample(context(4s));
    ASSERT_TRUE(next);
    EXPECT_THAT(ids(next->topByCPU), ElementsAre(7000, 1475));
    EXPECT_DOUBLE_EQ(next->topByCPU[0].cpu, 1.0);
    EXPECT_DOUBLE_EQ(next->topByCPU[1].cpu, 0.5);
}

// A 15-byte comm is taken as cut. The exe file name is used when it begins with the comm; without
// a readable exe, argv[0]'s last part is used when it begins with the comm; otherwise the comm
// stays. A readable exe that does not match still blocks argv[0], and a shorter comm is whole.
TEST(LinuxProcessSourceTests, CutNamesTakeTheExecutableOrFirstArgument) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        std::string comm;
        std::optional<std::string> exe;  // link target; none: the link cannot be read
        std::string cmdline;
        std::string expected;
    };
    const Case cases[] = {
        {"executable begins with the cut name", "gnome-session-b", "/usr/libexec/gnome-session-binary",
         "gnome-session\0", "gnome-session-binary"},
        {"no executable: argv[0]", "systemd-journal", std::nullopt, "/lib/systemd/systemd-journald\0"s,
         "systemd-journald"},
        {"argv[0] without folder", "systemd-journal", std::nullopt, "systemd-journald\0-x\0"s,
         "systemd-journald"},
        {"argv[0] not beginning with it", "python-long-nam", std::nullopt, "/usr/bin/python3\0run\0"s,
         "python-long-nam"},
        {"the executable wins over argv[0]", "python-long-nam", "/usr/bin/python3.11", "python-long-name\0"s,
         "python-long-nam"},
        {"kernel thread: empty cmdline", "kworker/0:0H-events_highpri", std::nullopt, "",
         "kworker/0:0H-events_highpri"},
        {"short name is whole", "bash", std::nullopt, "bash-but-longer\0"s, "bash"},
    };
    for (const Case& c : cases) {
        FixtureTree tree;
        tree.write("proc/300/stat", "300 (" + c.comm + ") S 1 1 1 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 50 0 0\n");
        tree.write("proc/300/statm", "100 50 10 0 0 0 0\n");
        tree.write("proc/300/io", "read_bytes: 0\nwrite_bytes: 0\n");
        tree.write("proc/300/comm", c.comm + "\n");
        tree.write("proc/300/cmdline", c.cmdline);
        if (c.exe) std::filesystem::create_symlink(*c.exe, tree.root() + "/proc/300/exe");
        // No baseline is taken: the first sample must still give memory rows, which carry the
        // name.
        ProcessProvider provider(std::make_unique<LinuxProcessSource>(tree.root(), 100, 4096, 768));
        const std::optional<sampling::ProcessSample> s = provider.sample(context(0s));
        ASSERT_TRUE(s && s->topByMemory.size() == 1) << c.what;
        EXPECT_EQ(s->topByMemory[0].name, c.expected) << c.what;
    }
}

// A source keeping only 6 files (two processes' three each) reopens the rest on each read, and
// must sample exactly as the unlimited one does.
TEST(LinuxProcessSourceTests, FilesBeyondTheKeptLimitAreReadAfresh) {
    CapturedMachine kept;
    CapturedMachine limited(6);
    for (CapturedMachine* m : {&kept, &limited}) {
        m->provider->setMinimumInterval(0s);
        m->provider->takeBaseline(context(0s));
    }
    EXPECT_EQ(limited.source->keptFileCount(), 6U);
    for (int step = 1; step <= 2; ++step) {
        for (CapturedMachine* m : {&kept, &limited}) {
            // 5000 gains 100 ticks per 2 s step (0.5 CPU), and 4242 reads 4096 more bytes per
            // step.
            m->stat(5000, "varnel_linux_re", 222 + 100 * static_cast<std::uint64_t>(step), 4413);
            m->io(4242, 4096 * static_cast<std::uint64_t>(step + 1), 8192);
        }
        const std::optional<sampling::ProcessSample> a = kept.provider->sample(context(2s * step));
        const std::optional<sampling::ProcessSample> b = limited.provider->sample(context(2s * step));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(*a, *b) << step;
        EXPECT_THAT(ids(a->topByCPU), ElementsAre(5000)) << step;
        EXPECT_THAT(ids(a->topByDisk), ElementsAre(4242)) << step;
        EXPECT_EQ(limited.source->keptFileCount(), 6U);
    }
}

/// Lists and reads every process once, as the process reader does; the ids listed.
std::vector<std::int32_t> listAndRead(LinuxProcessSource& source) {
    std::vector<std::int32_t> pids;
    EXPECT_TRUE(source.listProcesses(pids));
    for (const std::int32_t pid : pids) {
        ProcessKey key;
        ProcessReading reading;
        source.readProcess(pid, key, reading);
    }
    return pids;
}

// With proc/self naming this process, the source lists the folder again only when the last id in
// loadavg's fifth field changes. Between listings it reads the ids it kept.
TEST(LinuxProcessSourceTests, ListsAgainOnlyWhenATaskWasCreated) {
    CapturedMachine m;
    // The tree's proc shows this test's own namespace, as the system's does for the program.
    std::filesystem::create_symlink(std::to_string(getpid()), m.tree.root() + "/proc/self");
    m.tree.write("proc/loadavg", "0.10 0.20 0.30 1/90 6000\n");
    // The empty 6000 folder is listed, but its failed read drops it from the next round.
    EXPECT_THAT(listAndRead(*m.source), ElementsAre(1, 2, 10, 1475, 4242, 5000, 6000));
    EXPECT_EQ(m.source->listingCount(), 1U);

    // 4242 ends (its kept stat reads empty, as the kernel's fails); no id handed out since: no
    // listing, and the ended processes (6000's files were already gone) drop out once their reads
    // fail.
    m.tree.write("proc/4242/stat", "");
    m.tree.remove("proc/4242");
    // 4242 still comes from the kept ids; it is dropped once its read fails.
    EXPECT_THAT(listAndRead(*m.source), ElementsAre(1, 2, 10, 1475, 4242, 5000));
    EXPECT_THAT(listAndRead(*m.source), ElementsAre(1, 2, 10, 1475, 5000));
    EXPECT_EQ(m.source->listingCount(), 1U);

    // A new process: the last id moved, so the folder is listed again (with 6000's empty folder).
    m.stat(7000, "new", 500, 9100);
    m.tree.write("proc/7000/statm", "90000 80000 1000 0 0 0 0\n");
    // The last id moves from 6000 to 7000, forcing a listing that finds 7000 and 6000's folder
    // again.
    m.tree.write("proc/loadavg", "0.10 0.20 0.30 1/91 7000\n");
    EXPECT_THAT(listAndRead(*m.source), ElementsAre(1, 2, 10, 1475, 5000, 6000, 7000));
    EXPECT_EQ(m.source->listingCount(), 2U);
    listAndRead(*m.source);
    EXPECT_EQ(m.source->listingCount(), 2U);
}

// When proc/self is missing or names another pid, or loadavg lacks a numeric last id, the shortcut
// is not trusted: three rounds give three listings.
TEST(LinuxProcessSourceTests, ListsEveryTimeWithoutTheLastIDOfItsOwnNamespace) {
    struct Case {
        const char* what;
        std::optional<std::string> self;  ///< the target of proc/self; none: no link
        std::optional<std::string> loadAverage;
    };
    const std::string own = std::to_string(getpid());
    const Case cases[] = {
        {"no self link", std::nullopt, "0.10 0.20 0.30 1/90 6000\n"},
        {"another namespace's proc", own + "1", "0.10 0.20 0.30 1/90 6000\n"},
        {"no loadavg", own, std::nullopt},
        {"no last id", own, "0.10 0.20 0.30 1/90\n"},
        {"a last id that is not a number", own, "0.10 0.20 0.30 1/90 6000x\n"},
    };
    for (const Case& c : cases) {
        CapturedMachine m;
        if (c.self) std::filesystem::create_symlink(*c.self, m.tree.root() + "/proc/self");
        if (c.loadAverage) m.tree.write("proc/loadavg", *c.loadAverage);
        for (int i = 0; i < 3; ++i)
            listAndRead(*m.source);
        EXPECT_EQ(m.source->listingCount(), 3U) << c.what;
    }
}

TEST(LinuxProcessSourceTests, MissingProcFolder) {
    FixtureTree empty;
    ProcessProvider provider(std::make_unique<LinuxProcessSource>(empty.root()));
    const std::optional<sampling::ProcessSample> s = provider.sample(context(0s));
    ASSERT_TRUE(s);
    // With no proc folder, a sample is still returned, with empty lists and no process counted as
    // inaccessible.
    EXPECT_EQ(*s, (sampling::ProcessSample{context(0s).date, {}, {}, {}, {}, 0}));
}

}  // namespace linux_process_source_tests
}  // namespace varnel
