/*
 * Builds the updater's dialogs and keeps at most one on screen: present makes each new window
 * delete itself on close and closes the one shown before, and QPointer members read null once Qt
 * deletes a window. Results reach callers through destroyed signals wrapped by once, so a button
 * press and the later deletion of the same window give one answer. The checking window carries a
 * shared flag that decides whether its rejection still calls cancel; present and dismissChecking
 * clear it before closing, so replacing or dismissing that window never cancels the check.
 */
#include "UI/Qt/Updates/UpdateWindows.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "Foundation/TextCatalog.h"
#include "UI/Qt/AppearancePalette.h"
#include "UI/Qt/Updates/UpdateCards.h"
#include "UI/Values/UnicodeText.h"

namespace varnel {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Calls `answer` once, with what the window's end means.
template <class Answer>
auto once(Answer answer) {
    // The callback and the flag live in shared_ptrs, so every copy of the lambda (one per signal
    // connection) shares them: when Install calls answer(true), the window is deleted on close,
    // and the destroyed connection's answer(false) then finds done set and returns.
    return [answer = std::make_shared<Answer>(std::move(answer)),
            done = std::make_shared<bool>(false)](auto... arguments) {
        if (*done) return;
        *done = true;
        (*answer)(arguments...);
    };
}

// The box has the Software Update window title, title as its text, detail as informative text and
// one OK button; present later makes it delete on close.
QMessageBox* alert(QMessageBox::Icon icon, const std::string& title, const std::string& detail) {
    auto* box =
        new QMessageBox(icon, qt(tr("Software Update", "Software Update")), qt(title), QMessageBox::Ok);
    box->setInformativeText(qt(detail));
    box->setObjectName("updates.alert");
    // Wide enough that a two-line message does not wrap into a column.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(420, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(),
                      0, 1, grid->columnCount());
    return box;
}

// A window named `name` with `text` over a progress bar from 0 to `maximum` (0: indeterminate).
QDialog* progressWindow(const char* name, const std::string& text, int maximum) {
    // The dialog has no parent; present makes it delete itself on close, and showDownloadProgress
    // finds the bar again with findChild.
    auto* dialog = new QDialog;
    dialog->setObjectName(name);
    dialog->setWindowTitle(qt(tr("Software Update", "Software Update")));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(qt(text)));
    auto* progress = new QProgressBar;
    // Qt shows a range of 0 to 0 as a busy indicator, which is how a maximum of 0 gives the
    // indeterminate bar.
    progress->setRange(0, maximum);
    progress->setTextVisible(false);
    progress->setMinimumWidth(320);
    layout->addWidget(progress);
    return dialog;
}

}  // namespace

// Only a window still alive is deleted; its destroyed connections still run, so a pending
// found-update window answers false and an alert its acknowledgement.
UpdateWindows::~UpdateWindows() {
    if (shown_) delete shown_.data();
}

bool UpdateWindows::hasImmediateFocus() { return QApplication::activeWindow() != nullptr; }

QDialog* UpdateWindows::shownWindow() const { return shown_.data(); }

void UpdateWindows::present(QDialog* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A result takes the checking window's place without cancelling the check.
    if (shown_ && shown_ == checking_ && checkingCancels_) *checkingCancels_ = false;
    // In Qt, closing a visible dialog rejects it, so the checking window's flag must be cleared
    // before this line; delete-on-close then deletes the old window and fires its destroyed
    // answer.
    if (shown_) shown_->close();
    shown_ = dialog;
    if (appearance) applyAppearance(*dialog, appearance());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void UpdateWindows::showChecking(std::function<void()> cancel) {
    // An indeterminate bar.
    QDialog* dialog =
        progressWindow("updates.checking", tr("Checking for updates…", "Checking for updates…"), 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("updates.cancel");
    dialog->layout()->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Starts true; the handler clears it before calling cancel, so cancel runs at most once
    // however often the dialog is rejected.
    auto cancels = std::make_shared<bool>(true);
    QObject::connect(dialog, &QDialog::rejected, [cancels, cancel = std::move(cancel)] {
        if (!*cancels) return;
        *cancels = false;
        if (cancel) cancel();
    });
    present(dialog);
    // Set after present, so the present call above still compared shown_ with the previous
    // checking window.
    checking_ = dialog;
    checkingCancels_ = std::move(cancels);
}

void UpdateWindows::dismissChecking() {
    if (!checking_) return;
    if (checkingCancels_) *checkingCancels_ = false;
    checking_->close();
}

void UpdateWindows::showDownloadProgress(std::uint64_t received, std::uint64_t expected) {
    // download_ turns null once its window is closed and deleted, so a call after
    // dismissDownloadProgress opens a new window.
    if (!download_) {
        QDialog* dialog =
            progressWindow("updates.download", tr("Downloading update…", "Downloading update…"), 1000);
        present(dialog);
        download_ = dialog;
    }
    // Scaled to thousandths of the 0 to 1000 bar: 2,500,000 of 10,000,000 bytes gives 250;
    // received beyond expected stays at 1000, and an expected of 0 counts as 1, so the bar reads 0
    // until a byte arrives and 1000 after.
    const std::uint64_t whole = std::max<std::uint64_t>(expected, 1);
    const auto thousandths = static_cast<int>(std::min<std::uint64_t>(received, whole) * 1000 / whole);
    download_->findChild<QProgressBar*>()->setValue(thousandths);
}

void UpdateWindows::dismissDownloadProgress() {
    if (download_) download_->close();
}

void UpdateWindows::showUpdateFound(const FoundUpdate& update, std::function<void()> attended,
                                    std::function<void(bool install)> reply) {
    auto* dialog = new QDialog;
    dialog->setObjectName("updates.found");
    dialog->setWindowTitle(qt(tr("Software Update", "Software Update")));
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(qt(substituted(
        tr("A new version of %@ is available!", "A new version of %@ is available!"), "%@", update.name)));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    std::string versions = tr("%1$@ is now available—you have %2$@. Would you like to install it now?",
                              "%1$@ is now available—you have %2$@. Would you like to install it now?");
    versions = substituted(substituted(versions, "%1$@", update.version), "%2$@", update.currentVersion);
    auto* text = new QLabel(qt(versions));
    text->setWordWrap(true);
    layout->addWidget(text);
    if (update.notes && !update.notes->empty()) {
        layout->addWidget(new QLabel(qt(tr("Release Notes:", "Release Notes:"))));
        auto* notes = new ReleaseNotesText(*update.notes, update.notesFormat, update.domain);
        notes->setObjectName("updates.notes");
        notes->setMinimumWidth(420);
        layout->addWidget(notes);
    }
    auto* buttons = new QDialogButtonBox;
    QPushButton* later = buttons->addButton(qt(tr("Later", "Later")), QDialogButtonBox::RejectRole);
    QPushButton* install = buttons->addButton(qt(tr("Install and Relaunch", "Install and Relaunch")),
                                              QDialogButtonBox::AcceptRole);
    later->setObjectName("updates.later");
    install->setObjectName("updates.install");
    install->setDefault(true);
    layout->addWidget(buttons);
    install->setFocus();

    // Install answers true before closing; any other end of the window, including Later, the close
    // button, replacement by present or the destructor, reaches the destroyed connection and
    // answers false.
    auto answer = once(std::move(reply));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, answer]() mutable {
        answer(true);
        dialog->close();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    QObject::connect(dialog, &QObject::destroyed, [answer]() mutable { answer(false); });
    present(dialog);
    if (attended) attended();
}

void UpdateWindows::showError(const std::string& title, const std::string& detail,
                              std::function<void()> acknowledged) {
    QMessageBox* box = alert(QMessageBox::Warning, title, detail);
    auto answer = once(std::move(acknowledged));
    // Acknowledged when the box is deleted, after OK or the close button ends it or when present
    // replaces it.
    QObject::connect(box, &QObject::destroyed, [answer]() mutable { answer(); });
    present(box);
}

void UpdateWindows::showNoUpdate(const std::string& title, const std::string& message,
                                 std::function<void()> acknowledged) {
    QMessageBox* box = alert(QMessageBox::Information, title, message);
    auto answer = once(std::move(acknowledged));
    QObject::connect(box, &QObject::destroyed, [answer]() mutable { answer(); });
    present(box);
}

}  // namespace varnel
