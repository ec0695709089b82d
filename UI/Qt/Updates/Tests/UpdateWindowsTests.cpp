// The updater's windows: each answers once, as its button or its closing says; pictures of them in
// light and dark are left for review (VARNEL_UPDATE_PICTURES).
#include "UI/Qt/Updates/UpdateWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "UI/Qt/AppearancePalette.h"
#include "UI/Qt/Updates/UpdateCards.h"

namespace varnel {
namespace update_windows_tests {

// Shows each kind of updater window through UpdateWindows, drives it by a click, a close or a
// later call, and checks which callbacks ran and what shownWindow reports afterwards. Windows that
// close or are replaced go away with deleteLater, so every test flushes DeferredDelete events
// before checking that a window is gone or counted as answered. The found fixture supplies the
// exact texts the found-update window is expected to show. The last test saves a PNG of every
// window in light and in dark under VARNEL_UPDATE_PICTURES.
const UpdateWindows::FoundUpdate found{"Varnel Zuvuz", "2.2",
                                       "2.1",          "Faster start.\nThe update dot follows the dropdown.",
                                       "plain-text",   "updates.example.org"};

// mkpath also creates any missing parent folders and succeeds when the folder already exists;
// adjustSize lays the window out at its size hint first, so the picture is not taken at a default
// size.
void keepPicture(QWidget& window, const std::string& name) {
    QDir().mkpath(VARNEL_UPDATE_PICTURES);
    window.adjustSize();
    window.grab().save(QString::fromStdString(std::string(VARNEL_UPDATE_PICTURES) + "/" + name + ".png"));
}

// Labels without text are left out, so only wording a reader sees is compared, in findChildren
// order.
std::vector<std::string> labelTexts(QWidget& window) {
    std::vector<std::string> texts;
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts.push_back(label->text().toStdString());
    return texts;
}

// Each case gets a fresh UpdateWindows, so a reply or a window from one case cannot reach the
// next.
TEST(UpdateWindows, TheFoundUpdateAnswersOnceWithTheUsersChoice) {
    struct Case {
        const char* name;
        const char* press;  ///< the button's object name; none: the window is closed
        bool install;
    };
    for (const Case& c : {Case{"install", "updates.install", true}, Case{"later", "updates.later", false},
                          Case{"closed", nullptr, false}}) {
        UpdateWindows windows;
        int attended = 0;
        std::vector<bool> replies;
        // The first callback counts how often the window reports being shown; the second collects
        // every answer, so a double answer would show up as a second entry.
        windows.showUpdateFound(
            found, [&] { ++attended; }, [&](bool install) { replies.push_back(install); });
        QDialog* dialog = windows.shownWindow();
        ASSERT_NE(dialog, nullptr) << c.name;
        // The first callback has already run once by the time showUpdateFound returns.
        EXPECT_EQ(attended, 1) << c.name;
        // The fixture's format is plain-text, so the notes come back verbatim, newline included.
        EXPECT_EQ(dialog->findChild<ReleaseNotesText*>("updates.notes")->toPlainText().toStdString(),
                  *found.notes);
        EXPECT_EQ(
            labelTexts(*dialog),
            (std::vector<std::string>{"A new version of Varnel Zuvuz is available!",
                                      "2.2 is now available—you have 2.1. Would you like to install it now?",
                                      "Release Notes:"}));
        // A null press closes the window instead, which must answer false just as Later does.
        if (c.press != nullptr)
            QTest::mouseClick(dialog->findChild<QPushButton*>(c.press), Qt::LeftButton);
        else
            dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(windows.shownWindow(), nullptr) << c.name;
        // Exactly one reply per case: true only for the install button, false for Later and for a
        // plain close.
        EXPECT_EQ(replies, std::vector<bool>{c.install}) << c.name;
    }
}

TEST(UpdateWindows, TheFoundUpdatesNotesGoThroughTheSafeRenderer) {
    struct Case {
        const char* name;
        std::optional<std::string> format;
        const char* notes;
        const char* shown;
    };
    // Markdown (no format given) loses its emphasis and its image, HTML loses its tags, and plain
    // text keeps its asterisks as written.
    for (const Case& c :
         {Case{"markdown", std::nullopt, "**Faster** start ![dot](/etc/hostname)", "Faster start"},
          Case{"html", "html", "<p>Faster <b>start</b></p>", "Faster start"},
          Case{"plain", "plain-text", "**Faster** start", "**Faster** start"}}) {
        UpdateWindows windows;
        // A copy, so the shared fixture stays unchanged for the other tests.
        UpdateWindows::FoundUpdate update = found;
        update.notes = c.notes;
        update.notesFormat = c.format;
        windows.showUpdateFound(update, {}, [](bool) {});
        auto* notes = windows.shownWindow()->findChild<ReleaseNotesText*>("updates.notes");
        ASSERT_NE(notes, nullptr) << c.name;
        EXPECT_EQ(notes->toPlainText().trimmed().toStdString(), c.shown) << c.name;
        // The markdown case names an image on disk; a count of zero means loadResource was never
        // asked for it or for anything else.
        EXPECT_EQ(notes->resourceRequests(), 0) << c.name;
        // Closing and flushing removes this case's dialog before the next case shows its own.
        windows.shownWindow()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(UpdateWindows, AlertsAreAcknowledgedWhenTheyClose) {
    UpdateWindows windows;
    int acknowledged = 0;
    // The two callbacks add 1 and 10, so the final sum tells which of them ran and how often: 11
    // means each exactly once.
    windows.showError("Couldn’t download the update", "The update server isn’t responding.",
                      [&] { ++acknowledged; });
    // qobject_cast yields null when the shown window is not a QMessageBox, so the assertion also
    // checks the kind of window.
    auto* box = qobject_cast<QMessageBox*>(windows.shownWindow());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), "Couldn’t download the update");
    EXPECT_EQ(box->informativeText().toStdString(), "The update server isn’t responding.");
    // A second window takes the first one's place, which counts as closed.
    windows.showNoUpdate("You’re up to date!", "Varnel Zuvuz 2.1 is the latest version available.",
                         [&] { acknowledged += 10; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Only the replaced error counts so far; the new window's callback has not run.
    EXPECT_EQ(acknowledged, 1);
    box = qobject_cast<QMessageBox*>(windows.shownWindow());
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // 1 from the error plus 10 from the no-update alert.
    EXPECT_EQ(acknowledged, 11);
}

TEST(UpdateWindows, TheCheckingWindowCancelsOnlyWhenTheUserAsks) {
    struct Case {
        const char* name;
        std::function<void(UpdateWindows&)> end;
        int cancels;
    };
    // A click on Cancel and a close by the user each count as one cancel; dismissChecking and a
    // result window taking its place count as none.
    const std::vector<Case> cases{
        {"cancel",
         [](UpdateWindows& w) {
             QTest::mouseClick(w.shownWindow()->findChild<QPushButton*>("updates.cancel"), Qt::LeftButton);
         },
         1},
        {"closed", [](UpdateWindows& w) { w.shownWindow()->close(); }, 1},
        {"dismissed", [](UpdateWindows& w) { w.dismissChecking(); }, 0},
        {"a result shown", [](UpdateWindows& w) { w.showNoUpdate("Up to date", "Nothing newer.", [] {}); },
         0},
    };
    for (const Case& c : cases) {
        UpdateWindows windows;
        int cancels = 0;
        windows.showChecking([&] { ++cancels; });
        ASSERT_NE(windows.shownWindow(), nullptr) << c.name;
        EXPECT_EQ(windows.shownWindow()->objectName(), "updates.checking");
        // A maximum of 0, with the minimum also at 0, makes QProgressBar show a busy indicator
        // instead of a fraction.
        EXPECT_EQ(windows.shownWindow()->findChild<QProgressBar*>()->maximum(), 0) << c.name;
        c.end(windows);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        windows.dismissChecking();  // late: nothing
        EXPECT_EQ(cancels, c.cancels) << c.name;
    }
    // One more flush, for whatever the final case left pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(UpdateWindows, TheDownloadWindowFollowsTheBytesReceived) {
    UpdateWindows windows;
    windows.showDownloadProgress(0, 2000);
    QDialog* dialog = windows.shownWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), "updates.download");
    auto* bar = dialog->findChild<QProgressBar*>();
    // The bar runs from 0 to 1000, so 500 of 2000 bytes gives 500 * 1000 / 2000 = 250.
    EXPECT_EQ(bar->value(), 0);
    windows.showDownloadProgress(500, 2000);
    EXPECT_EQ(windows.shownWindow(), dialog);  // the same window
    EXPECT_EQ(bar->value(), 250);
    windows.showDownloadProgress(2500, 2000);  // more than announced: full, no more
    // 2500 of 2000 would be 1250, but the value is capped at the bar's maximum of 1000.
    EXPECT_EQ(bar->value(), 1000);
    windows.dismissDownloadProgress();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windows.shownWindow(), nullptr);
    // Dismissing again, with no download window shown, must do nothing.
    windows.dismissDownloadProgress();
}

// Closed windows go at the next turn of the event loop, which these tests never take.
void deleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

TEST(UpdateWindows, PicturesInLightAndDark) {
    for (const bool dark : {false, true}) {
        const std::string suffix = dark ? "-dark" : "-light";
        UpdateWindows windows;
        // The appearance hook decides which palette each window is drawn in.
        windows.appearance = [dark] {
            return dark ? AppearancePreference::dark : AppearancePreference::light;
        };
        windows.showUpdateFound(found, {}, [](bool) {});
        keepPicture(*windows.shownWindow(), "found-update" + suffix);
        // Each show replaces the previous window, as in the alert test, so each picture holds one
        // window.
        windows.showNoUpdate(
            "You’re up to date!",
            "Varnel Zuvuz 2.1 (310) is the latest version available.\n(You’re currently running "
            "version 2.1 (312).)",
            [] {});
        keepPicture(*windows.shownWindow(), "no-update" + suffix);
        windows.showError("Couldn’t check for updates", "There’s no internet connection.", [] {});
        keepPicture(*windows.shownWindow(), "error" + suffix);
        windows.showChecking([] {});
        keepPicture(*windows.shownWindow(), "checking" + suffix);
        windows.dismissChecking();
        windows.showDownloadProgress(1300, 4000);
        keepPicture(*windows.shownWindow(), "download" + suffix);
        // Flushes the replaced windows before this round's UpdateWindows is destroyed.
        deleteClosedWindows();
    }
}

}  // namespace update_windows_tests
}  // namespace varnel
