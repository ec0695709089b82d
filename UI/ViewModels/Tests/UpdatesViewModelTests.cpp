/*
 * Checks UpdatesViewModel: its empty starting state, the ready version derived from the notice,
 * which writes are announced, and how frequencies convert to and from text. Announcement counts
 * come from announcementsOf, which arms an observation of one read and counts deliveries during
 * one write.
 */
#include "UI/ViewModels/UpdatesViewModel.h"

#include <gtest/gtest.h>

#include "UI/ViewModels/Tests/Support/WriteCases.h"

namespace varnel {
namespace updates_view_model_tests {

using testing::announcementsOf;
using Notice = UpdatesViewModel::Notice;

// Every action on a fresh model can be called and has no effect, so views need no check for a
// missing action.
TEST(UpdatesViewModel, StartsWithNothingToShowAndActionsThatDoNothing) {
    const UpdatesViewModel model;
    EXPECT_FALSE(model.asksConsent());
    EXPECT_EQ(model.notice(), std::nullopt);
    EXPECT_FALSE(model.showsBarDot());
    EXPECT_FALSE(model.checksAutomatically());
    EXPECT_EQ(model.frequency(), UpdatesViewModel::Frequency::daily);
    EXPECT_TRUE(model.downloadsAutomatically());
    EXPECT_EQ(model.lastCheck(), std::nullopt);
    EXPECT_EQ(model.manualCheck(), UpdatesViewModel::ManualCheck::unavailable);
    EXPECT_EQ(model.lastProblem(), std::nullopt);
    EXPECT_FALSE(model.lastProblemDuringUpdate());
    EXPECT_EQ(model.currentVersion(), "");
    model.actions().answerConsent(true);
    model.actions().changeSettings(true, UpdatesViewModel::Frequency::weekly, false);
    model.actions().checkNow();
    model.actions().installAndRelaunch();
    model.actions().showUpdate();
    model.actions().remindLater();
}

// Only a ready notice yields a version. Available and move notices yield none. An observer reading
// only readyVersion is told when the notice changes.
TEST(UpdatesViewModel, TheReadyVersionFollowsTheNotice) {
    const struct {
        const char* label;
        std::optional<Notice> notice;
        std::optional<std::string> readyVersion;
    } cases[] = {
        {"none", std::nullopt, std::nullopt},
        {"ready", Notice::ready("2.2", "notes", "html", false), "2.2"},
        {"available", Notice::available("2.2", 1000), std::nullopt},
        {"move", Notice::moveToApplications(), std::nullopt},
    };
    for (const auto& c : cases) {
        UpdatesViewModel model;
        model.setNotice(c.notice);
        EXPECT_EQ(model.readyVersion(), c.readyVersion) << c.label;
    }
    UpdatesViewModel model;
    EXPECT_EQ(
        announcementsOf([&] { (void)model.readyVersion(); },
                        [&] { model.setNotice(Notice::ready("2.2", std::nullopt, std::nullopt, true)); }),
        1);
}

// An equal notice is silent, and a different size (5 to 6) is a change. Setting actions is always
// announced, and actions left unset are filled with no-ops, so calling them is harmless.
TEST(UpdatesViewModel, ValuesAnnounceOnlyAChangeAndActionsAlways) {
    UpdatesViewModel model;
    EXPECT_EQ(
        announcementsOf([&] { (void)model.notice(); }, [&] { model.setNotice(Notice::available("2", 5)); }),
        1);
    EXPECT_EQ(
        announcementsOf([&] { (void)model.notice(); }, [&] { model.setNotice(Notice::available("2", 5)); }),
        0);
    EXPECT_EQ(
        announcementsOf([&] { (void)model.notice(); }, [&] { model.setNotice(Notice::available("2", 6)); }),
        1);
    EXPECT_EQ(announcementsOf([&] { (void)model.frequency(); },
                              [&] { model.setFrequency(UpdatesViewModel::Frequency::daily); }),
              0);
    EXPECT_EQ(announcementsOf([&] { (void)model.actions(); }, [&] { model.setActions({.checkNow = [] {}}); }),
              1);
    // The actions left empty are installed as ones that do nothing: the views call them as they are.
    model.actions().answerConsent(true);
    model.actions().changeSettings(true, UpdatesViewModel::Frequency::weekly, false);
    model.actions().remindLater();
}

// Raw values are lowercase, and parsing is case-sensitive, so "Weekly" gives none. Titles are
// capitalized.
TEST(UpdatesViewModel, Frequencies) {
    EXPECT_EQ(UpdatesViewModel::rawValue(UpdatesViewModel::Frequency::monthly), "monthly");
    EXPECT_EQ(UpdatesViewModel::frequency("weekly"), UpdatesViewModel::Frequency::weekly);
    EXPECT_EQ(UpdatesViewModel::frequency("Weekly"), std::nullopt);
    EXPECT_EQ(UpdatesViewModel::title(UpdatesViewModel::Frequency::daily), "Daily");
    EXPECT_EQ(UpdatesViewModel::title(UpdatesViewModel::Frequency::monthly), "Monthly");
}

}  // namespace updates_view_model_tests
}  // namespace varnel
