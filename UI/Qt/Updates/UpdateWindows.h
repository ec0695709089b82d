#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>

#include "UI/Values/AppearancePreference.h"

class QDialog;
class QWidget;

namespace varnel {

/// The updater's windows: the found update (its version beside the running one, the release notes
/// in the cards' safe renderer, "Install and Relaunch" and "Later"), the error alert and the no-update alert.
/// Each window answers once: a closed update window counts as "Later", a closed alert as its
/// acknowledgement. Main thread only.
class UpdateWindows {
public:
    /// What the found-update window shows.
    struct FoundUpdate {
        std::string name;            ///< the application's name
        std::string version;         ///< the update's version
        std::string currentVersion;  ///< the running version
        std::optional<std::string> notes;
        std::optional<std::string> notesFormat;  ///< "html", "plain-text", else Markdown
        std::string domain;                      ///< the update server's host; links elsewhere are dropped
    };

    UpdateWindows() = default;
    ~UpdateWindows();
    UpdateWindows(const UpdateWindows&) = delete;
    UpdateWindows& operator=(const UpdateWindows&) = delete;

    /// The appearance the windows take when they open, as the application's other windows do;
    /// none: the application's palette.
    std::function<AppearancePreference()> appearance;

    /// Whether one of the application's windows is active.
    static bool hasImmediateFocus();

    /// The window of a check under way: an indeterminate progress bar and Cancel. Cancel (or
    /// closing the window) calls `cancel`, once.
    void showChecking(std::function<void()> cancel);
    /// Takes the checking window away without cancelling; nothing when it is not shown.
    void dismissChecking();

    /// The window of the download the user chose: `received` of `expected` bytes on a bar; opened
    /// at the first call.
    void showDownloadProgress(std::uint64_t received, std::uint64_t expected);
    /// Closes the download's window; nothing when it is not shown.
    void dismissDownloadProgress();

    /// Shows and activates the window (then `attended`); `reply` gets true for "Install and
    /// Relaunch", false for "Later" or a closed window.
    void showUpdateFound(const FoundUpdate& update, std::function<void()> attended,
                         std::function<void(bool install)> reply);
    /// An alert with `title` and `detail`; `acknowledged` when it closes.
    void showError(const std::string& title, const std::string& detail, std::function<void()> acknowledged);
    /// An alert with the no-update `title` and `message`; `acknowledged` when it closes.
    void showNoUpdate(const std::string& title, const std::string& message,
                      std::function<void()> acknowledged);

    /// The window shown now, for tests; none when none is.
    QDialog* shownWindow() const;

private:
    void present(QDialog* dialog);

    QPointer<QDialog> shown_;
    QPointer<QDialog> checking_;
    QPointer<QDialog> download_;
    /// Whether closing the checking window still cancels the check.
    std::shared_ptr<bool> checkingCancels_;
};

}  // namespace varnel
