/*
 * Checks the user-visible update texts against exact strings: the feed's host, which links count
 * as trusted, how release notes are shown by format, notice titles and buttons, problem messages,
 * the failed-install card and the status line. Several tests build an UpdatesViewModel, set its
 * state through setters and read the text back, so each text depends only on that state. The last
 * tests check that every setting change hands all three settings to the controller's action, and
 * where the update badge's dot sits.
 */
#include "UI/Updates/UpdateTexts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <tuple>
#include <vector>
#include "UI/MenuBar/UpdateBadge.h"

namespace varnel {
namespace update_texts_tests {

using Notice = UpdatesViewModel::Notice;
using Problem = UpdatesViewModel::Problem;
using Check = UpdatesViewModel::ManualCheck;
using Frequency = UpdatesViewModel::Frequency;

// A host used as the update domain by the link, consent and footer tests.
constexpr std::string_view domain = "updates.varnel.example";

// Only the host is kept, so a port and userinfo are dropped and an IP address counts as a host; no
// feed, an empty one, one without a host or one without a scheme give none.
TEST(UpdateTexts, TheDomainIsTheHostOfTheFeed) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
        {"https://updates.varnel.example/appcast.xml", "updates.varnel.example"},
        {"https://updates.varnel.example:8443/feed", "updates.varnel.example"},
        {"https://127.0.0.1:4433/feed.xml", "127.0.0.1"},
        {"https://user@updates.varnel.example/", "updates.varnel.example"},
        {"https://updates.varnel.example", "updates.varnel.example"},
        {std::nullopt, std::nullopt},  // a build without a feed
        {"", std::nullopt},
        {"https:///feed", std::nullopt},
        {"updates.varnel.example/feed", std::nullopt},
    };
    for (const auto& [feed, expected] : cases) {
        SCOPED_TRACE(feed.value_or("(none)"));
        EXPECT_EQ(UpdateTexts::updateDomain(feed), expected);
    }
}

// A link is trusted only with the scheme https written exactly so and a host exactly equal to the
// domain. Userinfo, fragments, backslashes and percent escapes that put the domain outside the
// real host all fail, as do relative links and other schemes.
TEST(UpdateTexts, OnlyHttpsLinksToTheUpdateDomainAreTrusted) {
    const std::vector<std::pair<std::string_view, bool>> cases{
        {"https://updates.varnel.example/notes/2.1", true},
        {"https://updates.varnel.example", true},
        {"https://updates.varnel.example:443/x?y#z", true},
        {"http://updates.varnel.example/notes", false},
        {"HTTPS://updates.varnel.example/notes", false},  // the scheme exactly as written
        {"https://UPDATES.varnel.example/notes", false},  // the host as written
        {"https://updates.varnel.example.evil.test/", false},
        {"https://evil.test/updates.varnel.example", false},
        {"https://updates.varnel.example@evil.test/", false},  // userinfo names the trusted host
        {"https://a@updates.varnel.example@evil.test/", false},
        {"https://evil.test#@updates.varnel.example/", false},
        {"https://evil.test\\@updates.varnel.example/", false},
        {"https://updates%2evarnel.example/", false},
        {"//updates.varnel.example/notes", false},
        {"/notes/2.1", false},
        {"mailto:someone@updates.varnel.example", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const auto& [link, trusted] : cases) {
        SCOPED_TRACE(std::string(link));
        EXPECT_EQ(UpdateTexts::isTrustedUpdateLink(link, domain), trusted);
    }
    // An empty domain trusts nothing.
    EXPECT_FALSE(UpdateTexts::isTrustedUpdateLink("https://updates.varnel.example/", ""));
}

// Only the exact format "html" strips tags and gives plain text; "plain-text" keeps the tags, and
// none or "markdown" give Markdown; every result is trimmed.
TEST(UpdateTexts, ReleaseNotesByFormat) {
    using Kind = UpdateTexts::ReleaseNotes::Kind;
    // Anything from a < to the next > is a tag, so "a < b and c > d" keeps "a " and " d" with two
    // spaces between them, while an empty <> and an unclosed < stay.
    const std::vector<std::tuple<std::string_view, std::optional<std::string>, Kind, std::string>> cases{
        {"  <p>Faster <b>fans</b></p>\n", "html", Kind::plain, "Faster fans"},
        {"a < b and c > d", "html", Kind::plain, "a  d"},  // "< b and c >" is a tag to the rule
        {"x <> y <unclosed", "html", Kind::plain, "x <> y <unclosed"},
        {"<p>Kept</p>", "HTML", Kind::markdown, "<p>Kept</p>"},  // case matters: Markdown, tags kept
        {"\n**bold** <i>x</i>\n", "plain-text", Kind::plain, "**bold** <i>x</i>"},
        {"**bold**", std::nullopt, Kind::markdown, "**bold**"},
        {"**bold**", "markdown", Kind::markdown, "**bold**"},
        {" \n\t ", std::nullopt, Kind::markdown, ""},
    };
    for (const auto& [notes, format, kind, text] : cases) {
        SCOPED_TRACE(std::string(notes) + " / " + format.value_or("(none)"));
        const UpdateTexts::ReleaseNotes shown = UpdateTexts::releaseNotes(notes, format);
        EXPECT_EQ(shown.kind, kind);
        EXPECT_EQ(shown.text, text);
    }
}

// A critical ready notice (last argument true) takes the important-update title and drops Later;
// notes are offered whenever they are present and not empty, so whitespace-only notes still count.
TEST(UpdateTexts, NoticeTitlesAndButtons) {
    struct Case {
        Notice notice;
        std::string title;
        bool later;
        bool notes;
    };
    // Sizes are shown in decimal megabytes with one decimal and a narrow no-break space, so
    // 12,400,000 bytes read 12.4 MB.
    const std::vector<Case> cases{
        {Notice::ready("2.1", "Fixes", "markdown", false), "Varnel Zuvuz 2.1 is ready", true, true},
        {Notice::ready("2.1", "Fixes", std::nullopt, true), "Important update: 2.1", false, true},
        {Notice::ready("2.1", std::nullopt, std::nullopt, false), "Varnel Zuvuz 2.1 is ready", true, false},
        {Notice::ready("2.1", "", std::nullopt, false), "Varnel Zuvuz 2.1 is ready", true, false},
        {Notice::ready("2.1", "  \n", std::nullopt, false), "Varnel Zuvuz 2.1 is ready", true, true},
        {Notice::available("2.1", std::nullopt), "A new version is available: 2.1", false, false},
        {Notice::available("2.1", 12'400'000), "A new version is available: 2.1 (12.4\u202fMB)", false,
         false},
        {Notice::moveToApplications(), "Can\u2019t update from here", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(UpdateTexts::noticeTitle(c.notice), c.title);
        EXPECT_EQ(UpdateTexts::offersLater(c.notice), c.later);
        EXPECT_EQ(UpdateTexts::offersNotes(c.notice), c.notes);
    }
}

TEST(UpdateTexts, ProblemMessages) {
    // Each call pins the full sentence: the opening clause depends on the problem, and the third
    // argument appends the try-again sentence.
    EXPECT_EQ(UpdateTexts::message(Problem::noConnection, false, false),
              "Couldn\u2019t check for updates. There\u2019s no internet connection.");
    EXPECT_EQ(
        UpdateTexts::message(Problem::noConnection, false, true),
        "Couldn\u2019t check for updates. There\u2019s no internet connection. Varnel will try again later.");
    EXPECT_EQ(
        UpdateTexts::message(Problem::invalidSignature, true, false),
        "The update won\u2019t be installed. The information received doesn\u2019t have a valid signature.");
    EXPECT_EQ(UpdateTexts::message(Problem::failed, true, false),
              "Couldn\u2019t install the update. An unexpected error occurred.");
    EXPECT_EQ(UpdateTexts::message(Problem::outdatedFeed, false, true),
              "No update will be installed. The information received is out of date. Varnel will try again "
              "later.");
}

// The card appears only for a failed problem met during an update while no move-to-Applications
// notice is shown; another problem, a failure outside an update, or no problem at all gives none.
TEST(UpdateTexts, OnlyAFailureDuringAnUpdateIsAFailedInstall) {
    struct Case {
        std::optional<Problem> problem;
        bool duringUpdate;
        std::optional<Notice> notice;
        bool told;
    };
    const std::vector<Case> cases{
        {Problem::failed, true, std::nullopt, true},
        {Problem::failed, false, std::nullopt, false},
        {Problem::serverNotResponding, true, std::nullopt, false},
        {Problem::failed, true, Notice::moveToApplications(), false},
        {std::nullopt, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        UpdatesViewModel model;
        model.setLastProblem(c.problem);
        model.setLastProblemDuringUpdate(c.duringUpdate);
        model.setNotice(c.notice);
        const auto failed = UpdateTexts::failedInstall(model);
        EXPECT_EQ(failed.has_value(), c.told);
        if (failed) {
            // With no cause and no current version set, the detail uses generic words.
            EXPECT_EQ(*failed, (UpdateTexts::FailedInstallTexts{
                                   "Couldn\u2019t install the update",
                                   "An unexpected error occurred. The version you had is still running; "
                                   "\u201CCheck for Updates\u2026\u201D tries again."}));
        }
    }
}

// The card names what stood in the way, as the system said it, and the version that runs on.
TEST(UpdateTexts, AFailedInstallNamesItsCauseAndTheRunningVersion) {
    // With a cause and a version set, the detail opens with the cause, adds a full stop and names
    // the running version.
    UpdatesViewModel model;
    model.setLastProblem(Problem::failed);
    model.setLastProblemDuringUpdate(true);
    model.setCurrentVersion("0.1.0");
    model.setLastProblemCause("The program's folder: Device or resource busy");
    EXPECT_EQ(UpdateTexts::failedInstall(model)->detail,
              "The program's folder: Device or resource busy. Varnel Zuvuz 0.1.0 is still running; "
              "\u201CCheck for Updates\u2026\u201D tries again.");
}

// A feed refused because the settings cannot be saved: the line names that cause with the store's
// reason (the file and the errno, or the lock another process holds) and what to do for it, never a
// feed out of date.
TEST(UpdateTexts, AFeedRefusedForSettingsThatCannotBeSavedNamesTheCauseAndWhatToDo) {
    // The manual check is available, so the problem's line is shown rather than a check-state
    // line.
    UpdatesViewModel model;
    model.setManualCheck(Check::available);
    model.setChecksAutomatically(true);
    model.setLastProblem(Problem::settingsNotSaved);
    model.setLastProblemCause(
        "opening /home/a/.config/com.ostrand.VarnelZuvuz/defaults.json.lock: EROFS (Read-only file system)");
    EXPECT_EQ(
        UpdateTexts::statusLine(model),
        "No update will be installed. Varnel can\u2019t save its settings (opening "
        "/home/a/.config/com.ostrand.VarnelZuvuz/defaults.json.lock: EROFS (Read-only file system)), so "
        "it doesn\u2019t take update information it couldn\u2019t remember after a restart. Make sure the "
        "settings folder can be written; the next check then goes ahead.");
    // A lock another process holds is mended by that process, not by the folder.
    model.setLastProblemCause(
        "another process holds /home/a/.config/com.ostrand.VarnelZuvuz/defaults.json.lock and has written "
        "nothing for 2 s");
    EXPECT_EQ(
        UpdateTexts::statusLine(model),
        "No update will be installed. Varnel can\u2019t save its settings (another process holds "
        "/home/a/.config/com.ostrand.VarnelZuvuz/defaults.json.lock and has written nothing for 2 s), so "
        "it doesn\u2019t take update information it couldn\u2019t remember after a restart. End the "
        "process that holds the settings lock, or let it resume if it is stopped; the next check then "
        "goes ahead.");
    // An empty cause drops both the parenthesis and the advice.
    model.setLastProblemCause("");
    EXPECT_EQ(
        UpdateTexts::statusLine(model),
        "No update will be installed. Varnel can\u2019t save its settings, so it doesn\u2019t take update "
        "information it couldn\u2019t remember after a restart.");
}

TEST(UpdateTexts, ConsentAndFooterNameTheDomain) {
    EXPECT_EQ(
        UpdateTexts::consentText(domain),
        "Varnel Zuvuz will check updates.varnel.example once a day. It sends the app version and the system "
        "language, nothing else. You can change this in Settings.");
    // Only the footer's opening is pinned: its first 41 characters reach the first word after the
    // domain's sentence.
    EXPECT_EQ(UpdateTexts::settingsFooter(domain).substr(0, 41), "Connects to updates.varnel.example. Sends");
}

// The manual check's state outranks any problem, so busy hides a missing connection and not
// installable hides a failure. The problem only shows while checks are available, and with no
// problem there is no line.
TEST(UpdateTexts, TheStatusLineGivesTheExplanationPriority) {
    struct Case {
        Check check;
        std::optional<Problem> problem;
        std::optional<std::string> line;
    };
    const std::vector<Case> cases{
        {Check::busy, Problem::noConnection, "Varnel is already checking for or downloading an update."},
        {Check::unavailable, std::nullopt, "Updates aren\u2019t available in this build."},
        {Check::notInstallable, Problem::failed,
         "Move Varnel Zuvuz to the Applications folder to update it."},
        {Check::available, Problem::serverNotResponding,
         "Couldn\u2019t check for updates. The update server isn\u2019t responding."},
        {Check::available, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        UpdatesViewModel model;
        model.setManualCheck(c.check);
        model.setLastProblem(c.problem);
        EXPECT_EQ(UpdateTexts::statusLine(model), c.line);
    }
}

TEST(UpdateTexts, TheLastCheckLine) {
    EXPECT_EQ(UpdateTexts::lastCheckLine(std::nullopt), "Not checked yet");
    // The hour depends on the time zone, so only the prefix, the year and the minutes are checked;
    // the prefix stops at the day's first digit.
    const Date date = Date(std::chrono::seconds(1'700'000'000));  // 14 Nov 2023, 22:13 UTC
    const std::string line = UpdateTexts::lastCheckLine(date, "en_US");
    EXPECT_EQ(line.rfind("Last checked: Nov 1", 0), 0u) << line;
    EXPECT_NE(line.find("2023"), std::string::npos) << line;
    EXPECT_NE(line.find(":13"), std::string::npos) << line;
}

// The first call shows the model's starting values, daily with downloads on; each later call
// carries every setting changed so far, and the model keeps the last values.
TEST(UpdateTexts, EverySettingHandsAllThreeToTheController) {
    UpdatesViewModel model;
    std::vector<std::tuple<bool, Frequency, bool>> calls;
    model.setActions({.changeSettings = [&](bool checks, Frequency frequency, bool downloads) {
        calls.emplace_back(checks, frequency, downloads);
    }});
    UpdateTexts::setChecksAutomatically(model, true);
    UpdateTexts::setFrequency(model, Frequency::monthly);
    UpdateTexts::setDownloadsAutomatically(model, false);
    UpdateTexts::setChecksAutomatically(model, false);
    const std::vector<std::tuple<bool, Frequency, bool>> expected{{true, Frequency::daily, true},
                                                                  {true, Frequency::monthly, true},
                                                                  {true, Frequency::monthly, false},
                                                                  {false, Frequency::monthly, false}};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(model.frequency(), Frequency::monthly);
    EXPECT_FALSE(model.downloadsAutomatically());
}

// The dot is 4 by 4. For a 30 by 22 rect at the origin its corner sits at 25.5, 16.5, and moving
// the rect by 10, 5 moves the dot by the same amount.
TEST(UpdateBadge, TheDotSitsInTheTopRightCornerInYUpSpace) {
    // The static_assert shows that rect can be evaluated at compile time.
    static_assert(UpdateBadge::rect({0, 0, 30, 22}) == Rect{25.5, 16.5, 4, 4});
    EXPECT_EQ(UpdateBadge::rect({10, 5, 30, 22}), (Rect{35.5, 21.5, 4, 4}));
}

}  // namespace update_texts_tests
}  // namespace varnel
