// The update cards in the dropdown: what each state shows and how tall it is, nothing at all with
// nothing to show, the notes' disclosure across model updates, the links the notes may open, and
// notes that never read a file. Pictures of the cards in light and dark are left for review
// (VARNEL_UPDATE_PICTURES).
#include "UI/Qt/Updates/UpdateCards.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QUrl>
#include <fstream>
#include <string>
#include <vector>
#include "UI/Qt/Dropdown/CPUPopover.h"
#include "UI/Qt/Dropdown/Card.h"
#include "UI/Qt/Dropdown/DropdownAppearance.h"
#include "UI/Qt/Dropdown/DropdownText.h"
#include "UI/Qt/Dropdown/SymbolView.h"
#include "UI/Qt/Dropdown/WrappedNote.h"
#include "UI/ViewModels/CPUViewModel.h"

namespace varnel {
namespace update_cards_tests {

using Notice = UpdatesViewModel::Notice;

// Passed to every card and notes text. The link test shows that ReleaseNotesText opens only https
// links to exactly this host.
const std::string domain = "updates.varnel.example";

// The widget's descendants of a class (by dynamic_cast: the classes declare no Qt meta-object).
template <class T>
std::vector<T*> all(const QWidget& widget) {
    // findChildren searches all descendants, not only direct children, so nested widgets of class
    // T are found too. The order is whatever findChildren returns.
    std::vector<T*> found;
    for (QWidget* child : widget.findChildren<QWidget*>())
        if (auto* typed = dynamic_cast<T*>(child)) found.push_back(typed);
    return found;
}

// nullptr when the widget has no descendant of class T.
template <class T>
T* first(const QWidget& widget) {
    const std::vector<T*> found = all<T>(widget);
    return found.empty() ? nullptr : found.front();
}

// Every DropdownText first, then every WrappedNote, including hidden ones. hasText compares whole
// strings exactly, and the tests print this list when a match fails.
std::vector<std::string> texts(const QWidget& widget) {
    std::vector<std::string> out;
    for (const DropdownText* text : all<DropdownText>(widget))
        out.push_back(text->text());
    for (const WrappedNote* note : all<WrappedNote>(widget))
        out.push_back(note->text());
    return out;
}

bool hasText(const QWidget& widget, const std::string& text) {
    const std::vector<std::string> all = texts(widget);
    return std::find(all.begin(), all.end(), text) != all.end();
}

template <class Button>
Button* buttonTitled(const QWidget& widget, const std::string& title) {
    // Returns the first button of this class whose text matches the title exactly, or nullptr when
    // none does.
    for (Button* button : all<Button>(widget))
        if (button->text().toStdString() == title) return button;
    return nullptr;
}

// The height the container's column gives the slot at the dropdown's content width.
int laidOutHeight(QWidget& slot) {
    // Sized to the 316-point content width first so adjustSize lays the slot out at that width. A
    // hidden slot counts as 0, as it takes no space in the column.
    slot.resize(316, 10);
    slot.adjustSize();
    return slot.isHidden() ? 0 : slot.sizeHint().height();
}

// Laid out at `width`: a text that wraps to the width it is given asks for its height once it has
// it, as on screen.
int settleAt(QWidget& widget, int width) {
    // Three passes because a wrapped text's height depends on its width. Each resize to the
    // current hint can change the hint for the next pass. The height never drops below 10.
    for (int pass = 0; pass < 3; ++pass) {
        widget.resize(width, std::max(widget.sizeHint().height(), 10));
        (void)widget.grab();  // delivers the resize events a hidden widget holds back
        QApplication::processEvents();
    }
    return widget.isHidden() ? 0 : widget.sizeHint().height();
}

// In light and dark, 316 points wide (a card's width in the dropdown; `width` for a whole dropdown).
void keepPicture(QWidget& widget, const std::string& name, int width = 316) {
    // VARNEL_UPDATE_PICTURES is a path given at build time. The folder is created if missing, and
    // each picture is saved as name-light.png and name-dark.png.
    QDir().mkpath(VARNEL_UPDATE_PICTURES);
    for (const AppearanceVariant appearance : {AppearanceVariant::light, AppearanceVariant::dark}) {
        setAppearance(&widget, appearance);
        settleAt(widget, width);
        widget.grab().save(
            QString::fromStdString(std::string(VARNEL_UPDATE_PICTURES) + "/" + name +
                                   (appearance == AppearanceVariant::dark ? "-dark" : "-light") + ".png"));
    }
}

// The height without an update model is the baseline. With a model holding nothing, the container
// has 5 slots. Slots 0, 1 and 3 (consent, failure, notice, as the CPU test shows) must be hidden
// and add nothing to that height.
TEST(UpdateCards, NothingToShowTakesNoSpace) {
    auto model = std::make_shared<UpdatesViewModel>();
    ViewEnvironment environment;
    const int without = PopoverContainer(ModuleKind::cpu, {}, environment).sizeHint().height();
    environment.updates = model;
    PopoverContainer container(ModuleKind::cpu, {}, environment, updateCardBuilders(domain));
    ASSERT_EQ(container.columnChildren().size(), 5u);
    for (const std::size_t slot : {0u, 1u, 3u})
        EXPECT_TRUE(container.columnChildren()[slot]->isHidden()) << slot;
    EXPECT_EQ(container.sizeHint().height(), without);
}

// The two clicks record true for "Check Automatically" and then false for the other button. The
// order of the vector shows which button gave which answer.
TEST(UpdateCards, TheConsentCardAsksAndAnswers) {
    auto model = std::make_shared<UpdatesViewModel>();
    std::vector<bool> answers;
    model->setActions({.answerConsent = [&](bool accepted) { answers.push_back(accepted); }});
    UpdateConsentCard card(model, domain);
    // No card before the model asks for consent, and the slot lays out to height 0.
    EXPECT_EQ(card.card(), nullptr);
    EXPECT_EQ(laidOutHeight(card), 0);

    model->setAsksConsent(true);
    QApplication::processEvents();  // the card follows the model one turn later
    ASSERT_NE(card.card(), nullptr);
    EXPECT_GT(laidOutHeight(card), 80);
    EXPECT_TRUE(hasText(card, "Updates"));
    EXPECT_TRUE(hasText(card, "Check for updates automatically?")) << ::testing::PrintToString(texts(card));
    buttonTitled<TintButton>(card, "Check Automatically")->click();
    buttonTitled<QuietButton>(card, "Don\u2019t Check")->click();
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    keepPicture(card, "consent-card");

    model->setAsksConsent(false);
    // refresh applies the change at once, without waiting for the event loop. The card is gone and
    // the slot hidden.
    card.refresh();
    EXPECT_EQ(card.card(), nullptr);
    EXPECT_TRUE(card.isHidden());
}

// Each notice kind has its own title and buttons. Only "ready" with notes shows the disclosure
// button. A critical "ready" drops "Later". "available" writes 18,300,000 bytes as "18.3 MB". The
// move notice has no buttons.
TEST(UpdateCards, EachNoticeShowsItsTitleAndButtons) {
    struct Case {
        const char* name;
        Notice notice;
        std::string title;
        std::vector<std::string> buttons;
        bool whatsNew;
    };
    const std::vector<Case> cases{
        {"ready",
         Notice::ready("2.2", "Faster start.", std::nullopt, false),
         "Varnel Zuvuz 2.2 is ready",
         {"Restart to Update", "Later"},
         true},
        {"ready-critical",
         Notice::ready("2.2", std::nullopt, std::nullopt, true),
         "Important update: 2.2",
         {"Restart to Update"},
         false},
        {"available",
         Notice::available("2.2", 18'300'000),
         "A new version is available: 2.2 (18.3\u202fMB)",
         {"View"},
         false},
        {"move", Notice::moveToApplications(), "Can\u2019t update from here", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = std::make_shared<UpdatesViewModel>();
        model->setNotice(c.notice);
        UpdateNoticeCard card(model, domain);
        ASSERT_NE(card.card(), nullptr);
        EXPECT_TRUE(hasText(card, c.title)) << ::testing::PrintToString(texts(card));
        std::vector<std::string> buttons;
        // Titles are collected in findChildren order and compared to the case's list exactly,
        // order included.
        for (const CardTextButton* button : all<CardTextButton>(card))
            buttons.push_back(button->title());
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(first<TrailingIconButton>(card) != nullptr, c.whatsNew);
        EXPECT_GT(laidOutHeight(card), 20);
        keepPicture(card, std::string("notice-") + c.name);
    }
}

// The failure card appears only when the last problem happened during an update. A failed check
// with that flag unset leaves the card empty.
TEST(UpdateCards, AFailedInstallIsToldWhileNoNoticeIsShown) {
    auto model = std::make_shared<UpdatesViewModel>();
    model->setLastProblem(UpdatesViewModel::Problem::failed);
    UpdateFailureCard card(model, domain);
    EXPECT_EQ(card.card(), nullptr);  // a failed check is the settings' line only

    model->setLastProblemDuringUpdate(true);
    QApplication::processEvents();  // the card follows the model one turn later
    ASSERT_NE(card.card(), nullptr);
    EXPECT_TRUE(hasText(card, "Couldn\u2019t install the update")) << ::testing::PrintToString(texts(card));
    EXPECT_TRUE(hasText(card,
                        "An unexpected error occurred. The version you had is still running; \u201CCheck for "
                        "Updates\u2026\u201D tries again."));
    // The cause and the running version, as they come, follow in the card.
    model->setCurrentVersion("0.1.0");
    model->setLastProblemCause("The program's folder: Device or resource busy");
    QApplication::processEvents();
    EXPECT_TRUE(hasText(card,
                        "The program's folder: Device or resource busy. Varnel Zuvuz 0.1.0 is still running; "
                        "\u201CCheck for Updates\u2026\u201D tries again."))
        << ::testing::PrintToString(texts(card));
    EXPECT_TRUE(all<CardTextButton>(card).empty());
    EXPECT_GT(laidOutHeight(card), 20);
    keepPicture(card, "notice-install-failed");

    // A notice found since is told in its own card instead; a completed check clears the problem.
    model->setNotice(Notice::available("2.2", std::nullopt));
    QApplication::processEvents();
    EXPECT_EQ(card.card(), nullptr);
    EXPECT_TRUE(card.isHidden());
    model->setNotice(std::nullopt);
    QApplication::processEvents();
    EXPECT_NE(card.card(), nullptr);
    model->setLastProblem(std::nullopt);
    QApplication::processEvents();
    EXPECT_EQ(card.card(), nullptr);
}

// Three titles are checked. One without a size fits one line. One with a size wraps to two. One
// too long for two lines is cut to two, its second line ends with an ellipsis, and the card stays
// exactly as tall as with two lines.
TEST(UpdateCards, ATitleTakesTwoLinesAtMost) {
    auto model = std::make_shared<UpdatesViewModel>();
    model->setNotice(Notice::available("2.2", std::nullopt));
    UpdateNoticeCard card(model, domain);
    keepPicture(card, "notice-title-one-line");
    const int oneLine = settleAt(card, 316);
    // The lookup runs again after every refresh because the card's widgets are replaced. It skips
    // hidden notes and matches the title by its opening words.
    const auto title = [&card] {
        for (WrappedNote* note : all<WrappedNote>(card))
            if (!note->isHidden() && note->text().starts_with("A new version")) return note;
        return static_cast<WrappedNote*>(nullptr);
    };
    ASSERT_NE(title(), nullptr);
    EXPECT_EQ(title()->shownLines().size(), 1u);

    model->setNotice(Notice::available("2.2", 18'300'000));
    card.refresh();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the card before goes
    keepPicture(card, "notice-title-two-lines");
    ASSERT_NE(title(), nullptr);
    EXPECT_EQ(title()->shownLines().size(), 2u);
    const int twoLines = settleAt(card, 316);
    EXPECT_GT(twoLines, oneLine);

    model->setNotice(
        Notice::available("2.2 with a name so long that two lines of the card cannot hold "
                          "it however the words fall, so it ends early",
                          18'300'000));
    card.refresh();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    keepPicture(card, "notice-title-cut");
    ASSERT_NE(title(), nullptr);
    const std::vector<std::string> lines = title()->shownLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1].ends_with("\u2026")) << lines[1];
    EXPECT_EQ(settleAt(card, 316), twoLines);
}

// Clicks go in order "Restart to Update", "Later", then "View" on the replacing "available"
// notice. The model's actions must be called in that same order.
TEST(UpdateCards, TheButtonsCallTheModel) {
    auto model = std::make_shared<UpdatesViewModel>();
    std::vector<std::string> calls;
    model->setActions({.installAndRelaunch = [&] { calls.push_back("install"); },
                       .showUpdate = [&] { calls.push_back("show"); },
                       .remindLater = [&] { calls.push_back("later"); }});
    model->setNotice(Notice::ready("2.2", std::nullopt, std::nullopt, false));
    UpdateNoticeCard card(model, domain);
    buttonTitled<TintButton>(card, "Restart to Update")->click();
    buttonTitled<QuietButton>(card, "Later")->click();
    model->setNotice(Notice::available("2.2", std::nullopt));
    card.refresh();
    buttonTitled<TintButton>(card, "View")->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"install", "later", "show"}));
}

// Closed notes are measured first, then the chevron opens them and the card grows. The markdown
// shows as plain text. A new notice keeps the notes open and replaces their text. Clearing the
// notice closes them, and the same notice coming back leaves them closed.
TEST(UpdateCards, TheNotesStayOpenAcrossModelUpdatesAndCloseWithTheCard) {
    auto model = std::make_shared<UpdatesViewModel>();
    model->setNotice(Notice::ready("2.2", "**Faster** start.", std::nullopt, false));
    UpdateNoticeCard card(model, domain);
    const int closed = laidOutHeight(card);
    EXPECT_EQ(card.notes(), nullptr);
    EXPECT_EQ(first<TrailingIconButton>(card)->symbol(), "chevron.right");

    first<TrailingIconButton>(card)->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed card goes
    ASSERT_NE(card.notes(), nullptr);
    EXPECT_EQ(first<TrailingIconButton>(card)->symbol(), "chevron.down");
    EXPECT_EQ(card.notes()->toPlainText().toStdString(), "Faster start.");
    EXPECT_GT(laidOutHeight(card), closed);
    keepPicture(card, "notice-ready-notes");

    model->setNotice(Notice::ready("2.3", "Even faster.", std::nullopt, false));
    QApplication::processEvents();
    EXPECT_TRUE(card.showsNotes());
    ASSERT_NE(card.notes(), nullptr);
    EXPECT_EQ(card.notes()->toPlainText().toStdString(), "Even faster.");

    model->setNotice(std::nullopt);
    QApplication::processEvents();
    EXPECT_FALSE(card.showsNotes());
    model->setNotice(Notice::ready("2.3", "Even faster.", std::nullopt, false));
    QApplication::processEvents();
    EXPECT_FALSE(card.showsNotes());
    EXPECT_EQ(card.notes(), nullptr);
}

// Notes that are only spaces and a newline still give a disclosure button, and opening it shows an
// empty document.
TEST(UpdateCards, WhiteSpaceNotesOpenEmpty) {
    auto model = std::make_shared<UpdatesViewModel>();
    model->setNotice(Notice::ready("2.2", " \n ", std::nullopt, false));
    UpdateNoticeCard card(model, domain);
    ASSERT_NE(first<TrailingIconButton>(card), nullptr);
    card.setShowsNotes(true);
    ASSERT_NE(card.notes(), nullptr);
    EXPECT_TRUE(card.notes()->toPlainText().isEmpty());
}

// The format string picks the parser: "html", "plain-text" kept literally, or nullopt, which is
// read as markdown. Sixty paragraphs at width 292 hit maximumHeight, a short note stays under 40
// points, and the text is selectable with the mouse.
TEST(ReleaseNotesText, NotesByFormatAtMost160PointsHigh) {
    ReleaseNotesText html("<h1>Fixes</h1><p>Fans <b>quieter</b></p>", "html", domain);
    EXPECT_EQ(html.toPlainText().toStdString(), "FixesFans quieter");
    ReleaseNotesText plain("**kept**", "plain-text", domain);
    EXPECT_EQ(plain.toPlainText().toStdString(), "**kept**");
    ReleaseNotesText markdown("**bold** and _light_", std::nullopt, domain);
    EXPECT_EQ(markdown.toPlainText().toStdString(), "bold and light");
    std::string long_;
    for (int i = 0; i < 60; ++i)
        long_ += "A line of notes that goes on.\n\n";
    ReleaseNotesText tall(long_, std::nullopt, domain);
    EXPECT_EQ(tall.heightForWidth(292), ReleaseNotesText::maximumHeight);
    EXPECT_LT(markdown.heightForWidth(292), 40);
    EXPECT_TRUE(tall.textInteractionFlags() & Qt::TextSelectableByMouse);
}

// Only the first link opens. The others differ by http scheme, another host, a user part ahead of
// another host, a user part ahead of the right host, and the file scheme.
TEST(ReleaseNotesText, OnlyHttpsLinksToTheUpdateDomainOpen) {
    ReleaseNotesText notes("[notes](https://updates.varnel.example/2.2)", std::nullopt, domain);
    std::vector<std::string> opened;
    notes.openLink = [&](const QUrl& url) { opened.push_back(url.toString().toStdString()); };
    for (const char* link : {"https://updates.varnel.example/2.2", "http://updates.varnel.example/2.2",
                             "https://evil.test/2.2", "https://updates.varnel.example@evil.test/",
                             "https://user@updates.varnel.example/", "file:///etc/passwd"})
        notes.follow(QUrl(QString::fromLatin1(link)));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://updates.varnel.example/2.2"}));
}

TEST(ReleaseNotesText, AnImageReferenceShowsNothingAndReadsNoFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string picture = folder.filePath("picture.png").toStdString();
    {
        std::ofstream file(picture, std::ios::binary);
        file << "\x89PNG\r\n\x1a\n";
    }
    // Non-blocking inotify watch for opens and reads of the picture. read returns -1 when no event
    // is queued, so any access to the file makes the final read succeed and the check fail.
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(inotify_add_watch(watcher, picture.c_str(), IN_OPEN | IN_ACCESS), 0);

    ReleaseNotesText notes(
        "Before ![x](" + picture + ") after ![y](file://" + picture + ") and ![z](https://evil.test/p.png)",
        std::nullopt, domain);
    // Shown, grabbed and given an event pass, so layout and painting run. These are the points
    // where a document could load an image.
    notes.resize(292, 120);
    notes.show();
    (void)notes.grab();
    QApplication::processEvents();

    bool imageLeft = false;
    // Walks every fragment of every block. Any remaining image format means an image reference
    // survived, whatever its source.
    for (QTextBlock block = notes.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) imageLeft = true;
    EXPECT_FALSE(imageLeft);
    // With the images gone and whitespace collapsed, only the words between them remain.
    EXPECT_EQ(notes.toPlainText().simplified().toStdString(), "Before after and");
    alignas(inotify_event) char events[4096];
    EXPECT_EQ(read(watcher, events, sizeof events), -1) << "the picture was opened";
    close(watcher);
}

// A CPU dropdown builds its container itself: the standard update cards reach it.
TEST(UpdateCards, ACPUDropdownWithTheCardsLightAndDark) {
    // The standard cards are static state shared by every container. The test resets them to empty
    // at the end, so later tests in the same process build containers without them.
    PopoverContainer::setStandardUpdateCards(updateCardBuilders(domain));
    CPUViewModel cpu;
    cpu.setHasData(true);
    cpu.setUser(0.23);
    cpu.setSystem(0.08);
    cpu.setUptime(3 * 86400 + 4 * 3600);
    cpu.setLoadAverage(LoadAverage{1.42, 1.18, 0.97});
    struct Case {
        const char* name;
        bool consent;
        std::optional<Notice> notice;
        bool openNotes;
        bool installFailed;
    };
    const std::vector<Case> cases{
        {"cpu-consent", true, std::nullopt, false, false},
        {"cpu-ready-notes", false,
         Notice::ready("2.2",
                       "**Faster start.** The update dot follows the dropdown.\n\nSee [the notes](https://"
                       "updates.varnel.example/2.2).",
                       std::nullopt, false),
         true, false},
        {"cpu-available", false, Notice::available("2.2", 18'300'000), false, false},
        {"cpu-move", false, Notice::moveToApplications(), false, false},
        {"cpu-install-failed", false, std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewEnvironment environment;
        environment.updates = std::make_shared<UpdatesViewModel>();
        environment.updates->setAsksConsent(c.consent);
        environment.updates->setNotice(c.notice);
        if (c.installFailed) {
            environment.updates->setLastProblem(UpdatesViewModel::Problem::failed);
            environment.updates->setLastProblemDuringUpdate(true);
            environment.updates->setLastProblemCause("The program's folder: Device or resource busy");
            environment.updates->setCurrentVersion("0.1.0");
        }
        CPUPopover popover(cpu, nullptr, 5, SettingBinding::constant(true), SettingBinding::constant(false),
                           false, environment);
        const std::vector<QWidget*> column = popover.container()->columnChildren();
        // Five slots. Consent shows only in the consent case, failure only in the failed-install
        // case, and the notice only when a notice is set.
        ASSERT_EQ(column.size(), 5u);
        EXPECT_EQ(column[0]->isHidden(), !c.consent);
        EXPECT_EQ(column[1]->isHidden(), !c.installFailed);
        EXPECT_EQ(column[3]->isHidden(), !c.notice.has_value());
        if (c.openNotes) first<UpdateNoticeCard>(popover)->setShowsNotes(true);
        keepPicture(popover, c.name, 340);
        // Laid out: a failure tops the column, the first thing seen as the dropdown opens; a notice
        // follows the module's cards.
        const QRect cards = column[2]->geometry();  // the module's cards
        // A failure slot sits at y = 12 and ends above the module's cards.
        if (c.installFailed) {
            EXPECT_EQ(column[1]->y(), 12);
            EXPECT_LT(column[1]->geometry().bottom(), cards.top());
        }
        if (c.notice) {
            EXPECT_GT(column[3]->y(), cards.bottom());
        }
    }
    // Back to no standard cards, as set at the start.
    PopoverContainer::setStandardUpdateCards({});
}

}  // namespace update_cards_tests
}  // namespace varnel
