// The processes card, the process list and its icons laid out offscreen: placeholders and header,
// rows kept by pid, names, the card's two states, the icon caches behind the rows, real icons from a
// fixture data folder, and a golden picture of a two-column list.
//
// The golden pictures (Fixtures/cards) are rewritten for review with
//   cd build/dev/UI && VARNEL_UPDATE_GOLDENS=1 ./varnel_ui_qt_dropdown_tests --gtest_filter='*Golden*'
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include "Platform/Linux/Desktop/LinuxAppIconSource.h"
#include "UI/Dropdown/FigureColumns.h"
#include "UI/Qt/Dropdown/AppIcon.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/FigureColumnsHeader.h"
#include "UI/Qt/Dropdown/ProcessListView.h"
#include "UI/Qt/Dropdown/ProcessName.h"
#include "UI/Qt/Dropdown/ProcessesCard.h"
#include "UI/Qt/Dropdown/Tests/Support/WidgetPictures.h"
#include "UI/Qt/Tests/Support/GoldenPictures.h"

namespace varnel {
namespace process_list_tests {

namespace fs = std::filesystem;
using testing::frameIn;
using testing::layOut;

// The card width inside the dropdown; cards keep 12 points of padding on each side, so their inner
// width is 292.
constexpr int cardWidth = 316;

// Defaults: no secondary value, a group of one process and no desktop entry id.
ProcessUsage process(std::int32_t pid, std::string name, double value, double secondary = 0,
                     std::int64_t group = 1, std::optional<std::string> bundle = std::nullopt) {
    ProcessUsage usage;
    usage.pid = pid;
    usage.name = std::move(name);
    usage.value = value;
    usage.secondaryValue = secondary;
    usage.groupCount = group;
    usage.desktopFileID = std::move(bundle);
    return usage;
}

// Truncates toward zero, so 48e6 gives "48 MB/s" and 2.5e6 gives "2 MB/s".
std::string megabytes(double bytes) { return std::to_string(static_cast<int>(bytes / 1e6)) + " MB/s"; }

ProcessListFigures readWrite() {
    // Two figure columns; a row without a secondary value shows 0 MB/s in the second one.
    return ProcessListFigures::two(FigureColumns::readWrite(), [](const ProcessUsage& row) {
        return std::pair{megabytes(row.value), megabytes(row.secondaryValue.value_or(0))};
    });
}

// An icon source that answers nothing and counts its questions.
struct CountingSource final : AppIconSource {
    // Counts each question and answers nothing, so the tests also see whether failed lookups are
    // asked again.
    std::map<std::int32_t, int> pids;
    std::map<std::string, int> bundles;
    std::optional<fs::path> processIcon(std::int32_t pid) override {
        ++pids[pid];
        return std::nullopt;
    }
    std::optional<fs::path> desktopFileIcon(std::string_view id) override {
        ++bundles[std::string(id)];
        return std::nullopt;
    }
};

// Installs a counting source for one test and puts the session's source back afterwards.
class ProcessListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A new counter for each test, so the counts start empty.
        source_ = std::make_shared<CountingSource>();
        AppIcon::setSource(source_);
    }
    void TearDown() override {
        // Sets a source built from the session's own data folders for the tests that follow.
        AppIcon::setSource(std::make_shared<LinuxAppIconSource>(LinuxAppIconSource::sessionFolders()));
    }
    std::shared_ptr<CountingSource> source_;
};

TEST_F(ProcessListTest, PlaceholdersAndHeaderFollowTheReading) {
    // A null process list stands for no reading yet: there is no header and no rows, only a
    // placeholder.
    ProcessListView none(nullptr, 5, readWrite());
    layOut(none, 292);
    EXPECT_EQ(none.header(), nullptr);
    EXPECT_TRUE(none.rows().empty());
    ASSERT_NE(none.placeholder(), nullptr);
    EXPECT_EQ(none.placeholder()->text(), "No data yet");
    // Until the first reading the list keeps the room of its rows: a dropdown drawn before it does
    // not grow when they come.
    for (const int limit : {1, 5}) {
        ProcessListView waiting(nullptr, limit, readWrite());
        ProcessListView read(makeProcessList({process(1, "a", 1), process(2, "b", 1), process(3, "c", 1),
                                              process(4, "d", 1), process(5, "e", 1)}),
                             limit, readWrite());
        ProcessListView waitingOneColumn(nullptr, limit, [](const ProcessUsage&) { return "1 %"; });
        ProcessListView readOneColumn(
            makeProcessList({process(1, "a", 1), process(2, "b", 1), process(3, "c", 1), process(4, "d", 1),
                             process(5, "e", 1)}),
            limit, [](const ProcessUsage&) { return "1 %"; });
        // For limits 1 and 5, the list waiting for its first reading must be exactly as tall as
        // one showing five rows.
        EXPECT_EQ(waiting.sizeHint().height(), read.sizeHint().height()) << limit;
        EXPECT_EQ(waitingOneColumn.sizeHint().height(), readOneColumn.sizeHint().height()) << limit;
    }

    // A reading with no processes changes the placeholder text but still shows no header.
    none.setProcesses(makeProcessList({}));
    EXPECT_EQ(none.header(), nullptr);
    ASSERT_NE(none.placeholder(), nullptr);
    EXPECT_EQ(none.placeholder()->text(), "No notable activity");

    // Limit 0 with processes: no rows and no placeholder, but a two-column list keeps its header.
    ProcessListView zero(makeProcessList({process(1, "a", 1)}), 0, readWrite());
    // Limit 0 shows no rows but keeps the two-column header and shows no placeholder.
    EXPECT_NE(zero.header(), nullptr);
    EXPECT_TRUE(zero.rows().empty());
    EXPECT_EQ(zero.placeholder(), nullptr);
    ProcessListView oneColumn(makeProcessList({process(1, "a", 1)}), 0,
                              [](const ProcessUsage&) { return "1 %"; });
    // A single-column list has no header at all.
    EXPECT_EQ(oneColumn.header(), nullptr);
}

TEST_F(ProcessListTest, RowsAreKeptByPidInTheOrderGiven) {
    ProcessListView list(
        makeProcessList({process(10, "a", 3), process(20, "b", 2), process(30, "c", 1)}), 2,
        [](const ProcessUsage& row) { return std::to_string(static_cast<int>(row.value)) + " %"; });
    ASSERT_EQ(list.rows().size(), 2u);
    // Row widgets are kept so the test can check they are reused after the next reading.
    QWidget* first = list.rowOf(10);
    QWidget* second = list.rowOf(20);
    // With a limit of 2, pid 30 gets no row and is therefore never asked for an icon.
    EXPECT_EQ(list.rowOf(30), nullptr);  // beyond the limit

    list.setProcesses(makeProcessList({process(20, "b", 5), process(10, "a", 4), process(40, "d", 1)}));
    // The same widgets are reordered to the new order; pid 40 is still outside the limit of 2.
    EXPECT_EQ(list.rows(), (std::vector<QWidget*>{second, first}));
    list.setLimit(3);
    layOut(list, 292);
    EXPECT_LT(frameIn(*list.rowOf(20), list).top(), frameIn(*list.rowOf(10), list).top());
    // QRect's bottom is inclusive, hence the −1: the rows are 4 points apart.
    EXPECT_EQ(frameIn(*list.rowOf(10), list).top() - frameIn(*list.rowOf(20), list).bottom() - 1, 4);

    // A pid the reading lists twice shows once.
    list.setProcesses(makeProcessList({process(20, "b", 5), process(20, "b", 4)}));
    EXPECT_EQ(list.rows(), std::vector<QWidget*>{second});
    // Each pid was asked for its icon once, however often its row was updated.
    EXPECT_EQ(source_->pids, (std::map<std::int32_t, int>{{10, 1}, {20, 1}, {40, 1}}));
}

TEST_F(ProcessListTest, NamesShowSpacesForControlsAndAGroupCount) {
    // The tab and the newline become spaces; a group count of 2 shows "(2)" with a spoken name of
    // its own.
    ProcessName name(process(1, "Web\tContent\nHelper", 0, 0, 2));
    EXPECT_EQ(name.name()->text(), "Web Content Helper");
    EXPECT_FALSE(name.count()->isHidden());
    EXPECT_EQ(name.count()->text(), "(2)");
    EXPECT_EQ(name.count()->accessibleName(), "2 processes");
    name.setProcess(process(1, "Web", 0, 0, 1));
    // A group of one process hides the count.
    EXPECT_TRUE(name.count()->isHidden());

    // Too narrow, the name loses its middle and the count keeps its size.
    name.setProcess(process(1, "com.example.VeryLongHelperProcessName", 0, 0, 12));
    // At 120 points the name is elided in the middle with an ellipsis, keeping its first and last
    // four characters, while the count keeps its natural width.
    layOut(name, 120);
    EXPECT_EQ(name.count()->width(), name.count()->sizeHint().width());
    const std::string shown = name.name()->shownText();
    EXPECT_EQ(shown.substr(0, 4), "com.");
    EXPECT_NE(shown.find("\u2026"), std::string::npos);
    EXPECT_EQ(shown.substr(shown.size() - 4), "Name");
}

TEST_F(ProcessListTest, IconCachesAskOncePerOpeningFailuresIncluded) {
    // Three passes of new icons: the caches are shared across instances and across the pid and
    // entry lookups, so each question reaches the source once even though every answer is empty.
    for (int redraw = 0; redraw < 3; ++redraw) {
        AppIcon withPid(7, "org.example.App");
        AppIcon bundleOnly(std::nullopt, "org.example.App");
        AppIcon nothing;
        EXPECT_FALSE(withPid.image());
        EXPECT_FALSE(nothing.image());
    }
    EXPECT_EQ(source_->pids, (std::map<std::int32_t, int>{{7, 1}}));
    EXPECT_EQ(source_->bundles, (std::map<std::string, int>{{"org.example.App", 1}}));
    // Releasing the caches makes the next icon ask the source again, which brings both counts to
    // 2.
    releasePopoverCaches();
    AppIcon again(7, "org.example.App");
    EXPECT_EQ(source_->pids[7], 2);
    EXPECT_EQ(source_->bundles["org.example.App"], 2);
}

TEST_F(ProcessListTest, ProcessesCardShowsTheListOrTheButtonAndTheNoteAsAsked) {
    for (const bool notesWhenShown : {false, true}) {
        SCOPED_TRACE(notesWhenShown);
        bool shown = false;
        int built = 0;
        // The binding is a getter and a setter over the test's flag; the list builder is called
        // once when the card is made, even while the list is hidden.
        ProcessesCard card(LabelText::key("Processes"), LabelText::key("Sorted by CPU use"), notesWhenShown,
                           {[&] { return shown; }, [&](bool value) { shown = value; }}, [&] {
                               ++built;
                               return new ProcessListView(nullptr, 5, readWrite());
                           });
        EXPECT_EQ(built, 1);
        EXPECT_EQ(card.card()->titleText()->text(), "Processes");
        EXPECT_TRUE(card.hideButton()->isHidden());
        EXPECT_TRUE(card.list()->isHidden());
        EXPECT_FALSE(card.showButton()->isHidden());
        EXPECT_FALSE(card.note()->isHidden());
        EXPECT_EQ(card.noteText(), "Sorted by CPU use");
        layOut(card, cardWidth);
        // The show button spans the card's inner width, 316 − 24 = 292.
        EXPECT_EQ(card.showButton()->width(), cardWidth - 24);  // full width

        // Pressing writes the binding and swaps the show button for the list and the hide button.
        card.press(true);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(card.hideButton()->isHidden());
        EXPECT_FALSE(card.list()->isHidden());
        EXPECT_TRUE(card.showButton()->isHidden());
        // While the list is shown, the note appears only if the card was asked to keep it.
        EXPECT_EQ(!card.note()->isHidden(), notesWhenShown);

        card.press(false);
        EXPECT_FALSE(shown);
        EXPECT_FALSE(card.note()->isHidden());
        // The owner's change arrives through refresh.
        shown = true;
        card.refresh();
        EXPECT_TRUE(card.isShown());
        EXPECT_EQ(built, 1);
    }
}

TEST_F(ProcessListTest, ALongNoteWrapsAndTheCardGrowsWithIt) {
    ProcessesCard card(
        LabelText::verbatim("Processes"),
        LabelText::verbatim("Processes using the most memory right now, each with the memory it "
                            "uses on its own, without what it shares with others."),
        false, {[] { return false; }, [](bool) {}}, [] { return new QWidget; });
    layOut(card, cardWidth);
    EXPECT_EQ(card.note()->width(), cardWidth - 24);
    // Wider than one line at 292 points, the note wraps onto more than two 14-point lines.
    EXPECT_GT(card.note()->height(), 2 * 14);  // at least three lines of 12-point text
    // The card ends 12 points below the note; +1 turns QRect's inclusive bottom into the edge.
    EXPECT_EQ(card.height(), frameIn(*card.note(), card).bottom() + 1 + 12);
}

// A child process running the fixture entry's program gets the entry's icon; an unknown process (this
// test program) gets the placeholder.
TEST(AppIconRealData, AProcessOfAnInstalledEntryGetsItsIcon) {
    const fs::path fixtures = fs::path(VARNEL_FIXTURES) / "icons";
    // The process id in the folder name keeps concurrent runs apart.
    const fs::path bin = fs::temp_directory_path() / ("varnel-icon-bin-" + std::to_string(::getpid()));
    fs::create_directories(bin);
    const fs::path program = bin / "varnel-icon-probe";
    std::error_code error;
    // A copy of sleep under a new name, so the child's executable path names a program the fixture
    // entry can match.
    fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << error.message();
    // Gives the owner read, write and execute rights so the copy can be run.
    fs::permissions(program, fs::perms::owner_all);

    // XDG_DATA_DIRS is pointed at the fixtures only while the folders are read, then put back or
    // removed as it was before.
    const char* savedDirs = std::getenv("XDG_DATA_DIRS");
    const std::string restoreDirs = savedDirs != nullptr ? savedDirs : "";
    ::setenv("XDG_DATA_DIRS", fixtures.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (bin / "nothing").c_str(), 1);
    const LinuxAppIconSource::Folders folders = LinuxAppIconSource::sessionFolders();
    if (savedDirs != nullptr) {
        ::setenv("XDG_DATA_DIRS", restoreDirs.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_DIRS");
    }
    // The fixtures must be the last data folder the source searches.
    ASSERT_EQ(folders.data.back(), fixtures);
    AppIcon::setSource(std::make_shared<LinuxAppIconSource>(folders));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child runs the copy with a 30-second sleep; if exec fails it leaves with _exit(127),
    // which skips the exit handlers it inherited from the parent.
    if (child == 0) {
        ::execl(program.c_str(), "varnel-icon-probe", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait until the child runs the program (its exe link names it).
    for (int i = 0; i < 200; ++i) {
        if (fs::read_symlink(fs::path("/proc") / std::to_string(child) / "exe", error) == program) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Both icons are looked up while the child is still running; the child is then killed and
    // reaped.
    AppIcon icon(child);
    AppIcon unknown(::getpid());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Puts back the session's source before any assertion can end the test early.
    AppIcon::setSource(std::make_shared<LinuxAppIconSource>(LinuxAppIconSource::sessionFolders()));
    fs::remove_all(bin);

    ASSERT_TRUE(icon.image());
    EXPECT_FALSE(icon.image()->isNull());
    // The fixture icon is a blue rounded square with a white dot: its centre is white, its edge blue.
    const QColor centre = icon.image()->pixelColor(32, 32);
    const QColor edge = icon.image()->pixelColor(12, 32);
    EXPECT_GT(centre.lightness(), 240);
    EXPECT_GT(edge.blue(), 200);
    EXPECT_LT(edge.red(), 80);
    // This test program matches no entry, so it gets no image.
    EXPECT_FALSE(unknown.image());
}

TEST_F(ProcessListTest, GoldenTwoColumnList) {
    // Values become "48 MB/s" and "2 MB/s" and so on; the group of 4 shows a count, and the list's
    // limit of 5 takes all four rows.
    const ProcessList rows = makeProcessList({
        process(501, "kworker/u16:3-events_unbound", 48e6, 2e6),
        process(502, "tracker-miner-fs-3", 12e6, 31e6, 1),
        process(503, "Web Content", 3e6, 0, 4),
        process(504, "systemd-journald", 0, 1e6),
    });
    for (AppearanceVariant appearance : {AppearanceVariant::light, AppearanceVariant::dark}) {
        // The binding always reports shown, so the card pictures the list itself rather than the
        // show button.
        ProcessesCard card(LabelText::verbatim("Processes"), LabelText::verbatim("Sorted by disk activity"),
                           false, {[] { return true; }, [](bool) {}},
                           [&] { return new ProcessListView(rows, 5, readWrite()); });
        setAppearance(&card, appearance);
        layOut(card, cardWidth);
        const QImage image = testing::render(card, 2);
        // The render is laid on the appearance's background and compared with the golden picture
        // named for that variant.
        golden::expectGolden(golden::onBackground(image, appearance), "cards",
                             isDark(appearance) ? "process-list-dark" : "process-list-light");
    }
}

}  // namespace process_list_tests
}  // namespace varnel
