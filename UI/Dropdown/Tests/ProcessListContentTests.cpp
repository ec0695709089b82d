// What a process list shows and the icon caches' one question per pid and identifier.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include "UI/Dropdown/AppIconCaches.h"
#include "UI/Dropdown/ProcessListFigures.h"

namespace varnel {
namespace process_list_content_tests {

namespace fs = std::filesystem;

ProcessUsage process(std::int32_t pid, std::string name = "proc") {
    ProcessUsage usage;
    usage.pid = pid;
    usage.name = std::move(name);
    return usage;
}

const FigureColumns columns{{"Read", {}}, {"Write", {}}, {"999 MB/s"}};

TEST(ProcessListContent, HeaderRowsAndPlaceholderOfEachList) {
    const ProcessListFigures one = ProcessListFigures::one([](const ProcessUsage&) { return "1 %"; });
    const ProcessListFigures two = ProcessListFigures::two(
        columns, [](const ProcessUsage&) { return std::pair<std::string, std::string>{}; });
    const ProcessList three = makeProcessList({process(3), process(1), process(2)});
    struct Case {
        const char* name;
        ProcessList processes;
        int limit;
        std::size_t rows;
        bool header;
        std::optional<std::string> placeholder;
    };
    const std::vector<Case> cases{
        {"none", nullptr, 5, 0, false, "No data yet"},
        {"empty", makeProcessList({}), 5, 0, false, "No notable activity"},
        {"limit 0", three, 0, 0, true, std::nullopt},
        {"negative limit", three, -2, 0, true, std::nullopt},
        {"fewer than the limit", three, 5, 3, true, std::nullopt},
        {"more than the limit", three, 2, 2, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProcessListContent::rows(c.processes, c.limit).size(), c.rows);
        EXPECT_EQ(ProcessListContent::showsHeader(c.processes, two), c.header);
        EXPECT_FALSE(ProcessListContent::showsHeader(c.processes, one));
        EXPECT_EQ(ProcessListContent::placeholder(c.processes), c.placeholder);
    }
    // The first rows, in the order given.
    const auto rows = ProcessListContent::rows(three, 2);
    EXPECT_EQ(rows[0].pid, 3);
    EXPECT_EQ(rows[1].pid, 1);
}

TEST(ProcessListContent, GroupCountIsSpokenWithThePluralOfItsCount) {
    EXPECT_EQ(ProcessListContent::groupCountLabel(1), "1 process");
    EXPECT_EQ(ProcessListContent::groupCountLabel(2), "2 processes");
    EXPECT_EQ(ProcessListContent::groupCountLabel(12), "12 processes");
}

// An icon source that counts its questions; "images" are the strings it answers.
struct CountingSource {
    std::map<std::int32_t, std::optional<std::string>> processes;
    std::map<std::string, std::optional<std::string>> bundles;
    std::map<std::int32_t, int> pidQuestions;
    std::map<std::string, int> bundleQuestions;

    std::optional<std::string> processIcon(std::int32_t pid) {
        ++pidQuestions[pid];
        const auto found = processes.find(pid);
        return found == processes.end() ? std::nullopt : found->second;
    }
    std::optional<std::string> desktopFileIcon(std::string_view id) {
        ++bundleQuestions[std::string(id)];
        const auto found = bundles.find(std::string(id));
        return found == bundles.end() ? std::nullopt : found->second;
    }
};

struct Caches {
    CountingSource source;
    AppIconCaches<std::string> caches;
    std::optional<std::string> icon(std::optional<std::int32_t> pid, std::optional<std::string> bundle) {
        return caches.icon(
            pid, bundle, [this](std::int32_t p) { return source.processIcon(p); },
            [this](std::string_view b) { return source.desktopFileIcon(b); });
    }
};

TEST(AppIconCaches, EachPidAndIdentifierIsAskedOnceUntilReleasedFailuresIncluded) {
    Caches c;
    c.source.processes[10] = "terminal";
    c.source.bundles["org.example.Editor"] = "editor";
    for (int redraw = 0; redraw < 3; ++redraw) {
        EXPECT_EQ(c.icon(10, std::nullopt), "terminal");
        EXPECT_EQ(c.icon(11, std::nullopt), std::nullopt);                // no application: remembered
        EXPECT_EQ(c.icon(12, "org.example.Editor"), "editor");            // the pid fails, the bundle answers
        EXPECT_EQ(c.icon(std::nullopt, "org.example.Editor"), "editor");  // the bundle alone
        EXPECT_EQ(c.icon(std::nullopt, "org.example.Missing"), std::nullopt);  // a remembered failure
        EXPECT_EQ(c.icon(std::nullopt, std::nullopt), std::nullopt);
    }
    EXPECT_EQ(c.source.pidQuestions, (std::map<std::int32_t, int>{{10, 1}, {11, 1}, {12, 1}}));
    EXPECT_EQ(c.source.bundleQuestions,
              (std::map<std::string, int>{{"org.example.Editor", 1}, {"org.example.Missing", 1}}));
    // A pid with an icon never asks for its bundle.
    EXPECT_EQ(c.icon(10, "org.example.Other"), "terminal");
    EXPECT_FALSE(c.source.bundleQuestions.contains("org.example.Other"));
    EXPECT_EQ(c.caches.pidCount(), 3u);

    // After a release the next opening asks again and sees a changed icon.
    c.caches.release();
    EXPECT_EQ(c.caches.pidCount() + c.caches.desktopFileCount(), 0u);
    c.source.processes[10] = "terminal-new";
    EXPECT_EQ(c.icon(10, std::nullopt), "terminal-new");
    EXPECT_EQ(c.source.pidQuestions[10], 2);
}

}  // namespace process_list_content_tests
}  // namespace varnel
