// The "History on disk" section: absent until available, the switch and "Keep" only calling the
// view model's actions, the unusable folder, every size with its text and button, the deletion's
// confirmation, and the write note.
#include "UI/Settings/DiskHistorySectionModel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "Foundation/LocaleSource.h"

namespace varnel {
namespace disk_history_section_model_tests {

using Size = DiskHistoryViewModel::Size;
using Retention = DiskHistoryViewModel::Retention;

// Builds a DiskHistoryViewModel, sets its state through the setters, and checks what
// DiskHistorySectionModel::content() derives from it: header, notes, the size row, the "Keep"
// picker, the unavailable and write-failure texts. Controls on the section are checked only
// through the actions recorded by record(), while the model's own values stay as they were set.
// Tests that compare formatted sizes, intervals or dates set the en_US locale first. Expected
// texts put a narrow no-break space between a number and its unit, which is why nnbsp is joined
// into them.
const std::string nnbsp = "\u202F";

// Calls are kept in order, so a test compares the whole sequence, not just whether one call
// happened.
struct Recorded {
    std::vector<std::string> calls;
};

// Each action appends a label. The retention is recorded as its integer value, so sevenDays gives
// "keep 7". The lambdas capture recorded by reference, so it must outlive any call made through
// these actions.
void record(DiskHistoryViewModel& model, Recorded& recorded) {
    model.setActions({
        .setEnabled = [&](bool on) { recorded.calls.push_back(on ? "enable" : "disable"); },
        .setRetention =
            [&](Retention r) { recorded.calls.push_back("keep " + std::to_string(static_cast<int>(r))); },
        .refreshSize = [&] { recorded.calls.push_back("size"); },
        .deleteAll = [&] { recorded.calls.push_back("delete"); },
    });
}

// content() is empty until setIsAvailable(true); after that it holds the header and four notes.
TEST(DiskHistorySectionModel, AbsentUntilTheApplicationConnectsIt) {
    DiskHistoryViewModel model;
    DiskHistorySectionModel section(model);
    EXPECT_FALSE(section.content());
    model.setIsAvailable(true);
    ASSERT_TRUE(section.content());
    EXPECT_EQ(section.content()->header, "History on disk");
    EXPECT_EQ(section.content()->notes.size(), 4u);
}

// The locale is set before any size is formatted, because the expected texts are the en_US ones.
TEST(DiskHistorySectionModel, EverySizeWithItsTextAndButton) {
    LocaleSource::current().setLocale("en_US");
    struct Case {
        const char* name;
        std::optional<Size> size;
        std::optional<std::string> text;
        bool canDelete;
        bool failedNote;
        bool keepEnabled;
    };
    // Sizes use decimal units with one decimal: 2,345,678 bytes gives 2.3 MB and 1,500 gives 1.5
    // KB. Delete is offered only when some bytes remain, so bytes(0) and failed(0) both disable
    // it. "Keep" is disabled only while deleting.
    const Case cases[] = {
        {"none", std::nullopt, std::nullopt, false, false, true},
        {"calculating", Size::calculating(), "Calculating\u2026", false, false, true},
        {"nothing", Size::nothing(), "Nothing saved", false, false, true},
        {"deleting", Size::deleting(), "Deleting\u2026", false, false, false},
        {"zero bytes", Size::bytes(0), "0" + nnbsp + "B", false, false, true},
        {"one byte", Size::bytes(1), "1" + nnbsp + "B", true, false, true},
        {"bytes", Size::bytes(2'345'678), "2.3" + nnbsp + "MB", true, false, true},
        {"failed, bytes left", Size::failed(1'500), "1.5" + nnbsp + "KB", true, true, true},
        {"failed, nothing left", Size::failed(0), "0" + nnbsp + "B", false, true, true},
    };
    for (const Case& c : cases) {
        DiskHistoryViewModel model;
        model.setIsAvailable(true);
        model.setIsEnabled(true);
        model.setSize(c.size);
        // A fresh model and section per case, so nothing from an earlier case leaks into the next.
        const DiskHistorySectionContent content = *DiskHistorySectionModel(model).content();
        EXPECT_EQ(content.size.label, "Size on disk") << c.name;
        EXPECT_EQ(content.size.sizeText, c.text) << c.name;
        EXPECT_EQ(content.size.canDelete, c.canDelete) << c.name;
        EXPECT_EQ(content.size.failedNote.has_value(), c.failedNote) << c.name;
        if (c.failedNote) {
            EXPECT_EQ(*content.size.failedNote, "Couldn\u2019t delete everything.");
        }
        EXPECT_EQ(content.keep.isEnabled, c.keepEnabled) << c.name;
        EXPECT_EQ(content.size.deleteTitle, "Delete History\u2026");
    }
}

// With the folder unusable and saving off, the switch is disabled. Once saving is on, the switch
// is enabled again so it can be turned off, and the unavailable block stays.
TEST(DiskHistorySectionModel, UnusableStorageWithSavingOffAndOn) {
    DiskHistoryViewModel model;
    model.setIsAvailable(true);
    model.setIsStorageUsable(false);
    model.setRetention(Retention::sevenDays);
    DiskHistorySectionModel section(model);

    DiskHistorySectionContent off = *section.content();
    EXPECT_FALSE(off.save.isOn);
    EXPECT_FALSE(off.save.isEnabled);
    ASSERT_TRUE(off.unavailable);
    EXPECT_EQ(off.unavailable->title, "Not available");
    // "Keep" is disabled but still shows the retention chosen.
    EXPECT_FALSE(off.keep.isEnabled);
    // Index 0 is sevenDays because the titles run "7 days", then "30 days".
    EXPECT_EQ(off.keep.selectedIndex(), 0u);
    EXPECT_EQ(off.keep.titles(), (std::vector<std::string>{"7 days", "30 days"}));

    model.setIsEnabled(true);
    DiskHistorySectionContent on = *section.content();
    EXPECT_TRUE(on.save.isEnabled);
    EXPECT_TRUE(on.unavailable);
    EXPECT_TRUE(on.keep.isEnabled);

    // Usable storage removes the unavailable block whatever the switch says.
    model.setIsStorageUsable(true);
    model.setIsEnabled(false);
    DiskHistorySectionContent usable = *section.content();
    EXPECT_TRUE(usable.save.isEnabled);
    EXPECT_FALSE(usable.unavailable);
}

TEST(DiskHistorySectionModel, ARefusedFolderSaysWhyAndAFailedWriteWhenAndWhy) {
    using Refusal = DiskHistoryViewModel::StorageRefusal;
    DiskHistoryViewModel model;
    model.setIsAvailable(true);
    model.setIsStorageUsable(false);
    // One section is reused, since content() is read anew after each problem is set.
    DiskHistorySectionModel section(model);
    const struct {
        Refusal refusal;
        const char* note;
    } refusals[] = {
        {Refusal::symbolicLink,
         "History on disk is off: its folder /h/History is a symbolic link, which Varnel doesn\u2019t "
         "follow."},
        {Refusal::notAFolder, "History on disk is off: something other than a folder is at /h/History."},
        {Refusal::otherOwner, "History on disk is off: its folder /h/History belongs to another user."},
        {Refusal::notPrivate,
         "History on disk is off: its folder /h/History can\u2019t be made private to you."},
        {Refusal::unreachable, "History on disk is off: its folder /h/History can\u2019t be opened."},
    };
    // Every refusal uses the same path, so only the wording tied to the refusal differs.
    for (const auto& c : refusals) {
        model.setStorageProblem(DiskHistoryViewModel::StorageProblem{c.refusal, "/h/History"});
        ASSERT_TRUE(section.content()->unavailable);
        EXPECT_EQ(section.content()->unavailable->note, c.note);
    }

    // Before any failure is reported there is no write-failure text at all.
    EXPECT_EQ(section.content()->writeFailure, std::nullopt);
    LocaleSource::current().setLocale("en_US");
    // 14 December 2026, 10:42 UTC.
    const Date at = std::chrono::sys_days{std::chrono::year{2026} / 12 / 14} + std::chrono::minutes(642);
    model.setLastWriteFailure(DiskHistoryViewModel::WriteFailure{at, ENOSPC});
    ASSERT_TRUE(section.content()->writeFailure);
    const std::string text = *section.content()->writeFailure;
    EXPECT_TRUE(text.starts_with("The last write, at Dec 14")) << text;
    EXPECT_NE(text.find("failed: No space left on device (ENOSPC)."), std::string::npos) << text;
    // An errno of 0 gives the folder sentence instead of a system error message.
    model.setLastWriteFailure(DiskHistoryViewModel::WriteFailure{at, 0});
    EXPECT_NE(section.content()->writeFailure->find("failed: its folder can\u2019t be used."),
              std::string::npos);
}

// The section forwards choices and writes nothing itself, so what it shows comes from the model
// alone.
TEST(DiskHistorySectionModel, ControlsOnlyCallTheActions) {
    DiskHistoryViewModel model;
    model.setIsAvailable(true);
    Recorded recorded;
    record(model, recorded);
    DiskHistorySectionModel section(model);

    section.setEnabled(true);
    section.chooseRetention(Retention::sevenDays);
    EXPECT_EQ(recorded.calls, (std::vector<std::string>{"enable", "keep 7"}));
    // Nothing written: the controls show what the application then reports.
    EXPECT_FALSE(model.isEnabled());
    // The model keeps its default thirtyDays, which is why the picker still selects index 1 after
    // choosing seven days.
    EXPECT_EQ(model.retention(), Retention::thirtyDays);
    EXPECT_EQ(section.content()->keep.selectedIndex(), 1u);
}

// Deletion takes two steps: requestDeletion() shows the confirmation, and answer() closes it,
// calling deleteAll only on true.
TEST(DiskHistorySectionModel, DeleteCallsDeleteAllOnceAndCancelNever) {
    DiskHistoryViewModel model;
    model.setIsAvailable(true);
    model.setSize(Size::bytes(4096));
    Recorded recorded;
    record(model, recorded);
    DiskHistorySectionModel section(model);
    EXPECT_FALSE(section.confirmsDeletion());

    section.requestDeletion();
    EXPECT_TRUE(section.confirmsDeletion());
    section.answer(false);
    EXPECT_FALSE(section.confirmsDeletion());
    EXPECT_TRUE(recorded.calls.empty());

    section.requestDeletion();
    section.answer(true);
    // This answer has no pending confirmation, so deleteAll is not called again and "delete"
    // appears once.
    section.answer(true);  // a second answer without a confirmation shown
    EXPECT_FALSE(section.confirmsDeletion());
    EXPECT_EQ(recorded.calls, (std::vector<std::string>{"delete"}));

    const DiskHistoryConfirmation dialog = diskHistoryConfirmation();
    EXPECT_EQ(dialog.title, "Delete the saved history?");
    EXPECT_EQ(dialog.deleteTitle, "Delete");
    EXPECT_EQ(dialog.cancelTitle, "Cancel");
}

TEST(DiskHistorySectionModel, WriteNoteGivesTheIntervalInItsShortForm) {
    LocaleSource::current().setLocale("en_US");
    DiskHistoryViewModel model;
    model.setIsAvailable(true);
    struct Case {
        double seconds;
        std::string interval;
    };
    // Intervals are given in seconds and shown in their short form: 1800 gives 30 min and 3600
    // gives 1 h.
    for (const Case& c : {Case{1800, "30" + nnbsp + "min"}, Case{3600, "1" + nnbsp + "h"}}) {
        model.setWriteInterval(c.seconds);
        EXPECT_EQ(diskHistoryWriteNote(model),
                  "Writes to disk every " + c.interval +
                      ", in one go. Anything older than you choose is deleted on "
                      "its own.");
        // notes[1] of the section is the same write note.
        EXPECT_EQ(DiskHistorySectionModel(model).content()->notes[1], diskHistoryWriteNote(model));
    }
    // With a typical size known for the chosen retention, the longer form.
    model.setTypicalSize({{Retention::thirtyDays, 12'000'000}});
    EXPECT_EQ(diskHistoryWriteNote(model), "Writes to disk every 1" + nnbsp +
                                               "h, in one go; keeping 30 days, it takes up about 12.0" +
                                               nnbsp + "MB. Anything older is deleted on its own.");
    // There is no typical size for sevenDays, so the note falls back to the short form with "than
    // you choose".
    model.setRetention(Retention::sevenDays);
    EXPECT_NE(diskHistoryWriteNote(model).find("than you choose"), std::string::npos);
}

}  // namespace disk_history_section_model_tests
}  // namespace varnel
