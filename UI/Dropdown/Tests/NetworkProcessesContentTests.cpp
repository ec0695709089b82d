#include "UI/Dropdown/NetworkProcessesContent.h"

#include <gtest/gtest.h>

#include "Foundation/LocaleSource.h"
#include "UI/Dropdown/Tests/Support/NarrowSpace.h"
#include "UI/ViewModels/NetworkViewModel.h"

namespace varnel {
namespace network_processes_content_tests {

using testing::narrow;
using List = NetworkProcessesContent::List;

ProcessUsage process(std::int32_t pid, double in, std::optional<double> out) {
    ProcessUsage usage;
    usage.pid = pid;
    usage.name = "p" + std::to_string(pid);
    usage.value = in;
    usage.secondaryValue = out;
    return usage;
}

class NetworkProcessesContentTest : public ::testing::Test {
protected:
    void SetUp() override { LocaleSource::current().setLocale("en_US"); }
    /// Totals of `in`/`out` B/s of which the processes account for `attributedIn`/`attributedOut`.
    void traffic(double in, double out, double attributedIn, double attributedOut) {
        model.setProcessesTotalInRate(in);
        model.setProcessesTotalOutRate(out);
        model.setAttributedInRate(attributedIn);
        model.setAttributedOutRate(attributedOut);
    }
    NetworkViewModel model;
};

TEST_F(NetworkProcessesContentTest, UnavailableShowsTheTwoLinesOnlyWhateverIsHeld) {
    model.setProcesses(
        std::make_shared<const std::vector<ProcessUsage>>(std::vector<ProcessUsage>{process(1, 5'000, 10)}));
    model.setProcessesAvailable(false);
    auto content = networkProcessesContent(model, 5, NetworkUnit::bytes);
    auto* unavailable = std::get_if<NetworkProcessesContent::Unavailable>(&content.value);
    ASSERT_NE(unavailable, nullptr);
    EXPECT_EQ(unavailable->title, "List not available");
    EXPECT_EQ(unavailable->detail, "The kernel doesn’t give this system’s per-process traffic.");
}

TEST_F(NetworkProcessesContentTest, NotReadYet) {
    auto content = networkProcessesContent(model, 5, NetworkUnit::bytes);
    auto* notRead = std::get_if<NetworkProcessesContent::NotReadYet>(&content.value);
    ASSERT_NE(notRead, nullptr);
    EXPECT_EQ(notRead->text, "No data yet");
}

TEST_F(NetworkProcessesContentTest, ListLayouts) {
    struct Case {
        const char* name;
        std::vector<ProcessUsage> processes;
        std::int64_t limit;
        std::array<double, 4> traffic;  // total in, out, attributed in, out
        bool header;
        std::vector<std::pair<std::string, std::string>> rates;
        std::optional<std::pair<std::string, std::string>> other;
        bool empty;
    };
    const Case cases[] = {
        {"nothing to list: no header", {}, 5, {0, 0, 0, 0}, false, {}, std::nullopt, true},
        {"other traffic alone: header and other row",
         {},
         5,
         {40'000, 2'000, 0, 0},
         true,
         {},
         std::pair{narrow("40␣KB/s"), narrow("2.0␣KB/s")},
         false},
        {"missing upload reads a dash",
         {process(7, 1'500, std::nullopt), process(8, 900, 300)},
         5,
         {2'400, 300, 2'400, 300},
         true,
         {{narrow("1.5␣KB/s"), "—"}, {narrow("900␣B/s"), narrow("300␣B/s")}},
         std::nullopt,
         false},
        {"limit 0: no rows, other traffic still shown",
         {process(7, 50'000, 1'000)},
         0,
         {60'000, 1'000, 50'000, 1'000},
         true,
         {},
         std::pair{narrow("10␣KB/s"), narrow("0␣B/s")},
         false},
        {"limit cuts the list",
         {process(1, 3'000, 0), process(2, 2'000, 0), process(3, 1'000, 0)},
         2,
         {6'000, 0, 6'000, 0},
         true,
         {{narrow("3.0␣KB/s"), narrow("0␣B/s")}, {narrow("2.0␣KB/s"), narrow("0␣B/s")}},
         std::nullopt,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.setProcesses(std::make_shared<const std::vector<ProcessUsage>>(c.processes));
        traffic(c.traffic[0], c.traffic[1], c.traffic[2], c.traffic[3]);
        auto content = networkProcessesContent(model, c.limit, NetworkUnit::bytes);
        const List* list = std::get_if<List>(&content.value);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->showsHeader, c.header);
        ASSERT_EQ(list->rows.size(), c.rates.size());
        for (std::size_t i = 0; i < c.rates.size(); ++i) {
            EXPECT_EQ(list->rows[i].inRate, c.rates[i].first);
            EXPECT_EQ(list->rows[i].outRate, c.rates[i].second);
            EXPECT_EQ(list->rows[i].process, c.processes[i]);
        }
        ASSERT_EQ(list->other.has_value(), c.other.has_value());
        if (c.other) {
            EXPECT_EQ(list->other->title, "Other processes and system");
            EXPECT_EQ(list->other->inRate, c.other->first);
            EXPECT_EQ(list->other->outRate, c.other->second);
            EXPECT_EQ(list->other->tooltip,
                      "Traffic Varnel can’t attribute to a process: the kernel, UDP, and other users’ "
                      "processes. It’s approximate.");
        }
        EXPECT_EQ(list->emptyText,
                  c.empty ? std::optional<std::string>("No notable activity") : std::nullopt);
    }
}

TEST_F(NetworkProcessesContentTest, BitsChangeEveryRateAndTheColumns) {
    model.setProcesses(
        std::make_shared<const std::vector<ProcessUsage>>(std::vector<ProcessUsage>{process(1, 2'000, 500)}));
    traffic(40'000, 500, 2'000, 500);
    auto bytes = std::get<List>(networkProcessesContent(model, 5, NetworkUnit::bytes).value);
    auto bits = std::get<List>(networkProcessesContent(model, 5, NetworkUnit::bits).value);
    EXPECT_EQ(bits.rows[0].inRate, narrow("16␣kbit/s"));
    EXPECT_EQ(bits.rows[0].outRate, narrow("4.0␣kbit/s"));
    EXPECT_EQ(bits.other->inRate, narrow("304␣kbit/s"));
    EXPECT_NE(bits.columns.templates, bytes.columns.templates);
}

}  // namespace network_processes_content_tests
}  // namespace varnel
