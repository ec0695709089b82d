#pragma once

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include "UI/Qt/Settings/AboutSheetFrame.h"
#include "UI/Settings/AboutInfo.h"

namespace varnel {

class Clipboard;
class Executor;
class FormLink;
struct SettingsPageContext;

/// What the About page shows beyond the dashboard model: the bundle's record, the credit and the
/// addresses the build chose, the bundle folder the notices are read from, and the updates.
struct AboutPaneInputs {
    AppInfo info;
    /// The author's and maker's names as the build wrote them ("Varnel Zuvuz" by default).
    std::string credit;
    AboutAddresses addresses;
    /// The folder holding "THIRD_PARTY_NOTICES.md".
    std::filesystem::path bundleFolder;
    /// Where a click on the version copies to, and where its confirmation is timed.
    Clipboard* clipboard = nullptr;
    Executor* executor = nullptr;
    /// Opens an address in the desktop's browser (`QDesktopServices` when empty).
    std::function<void(const std::string&)> openLink;

    /// The manual update check, filled in by the application's updates: without `checkNow` the
    /// button stays disabled; `explanation` is the row's detail while no check can start.
    struct Updates {
        std::function<void()> checkNow;
        bool canCheck = false;
        std::optional<std::string> explanation;
        bool checksAutomatically = false;
        /// The update server's host named in the privacy sheet; the sheet has no updates row when
        /// the build has no update feed (`hasFeed` false).
        std::string host;
        bool hasFeed = false;
    } updates;
};

/// "About Varnel": the header (icon when the application has one, name, copyable version,
/// description), the credit and website rows, and the updates, licences and privacy rows; the last
/// two open their sheet, at most one at a time. Main thread.
class AboutPane final : public QWidget {
public:
    AboutPane(AboutPaneInputs inputs, const SettingsPageContext& context, QWidget* parent = nullptr);
    ~AboutPane() override;

    enum class Sheet { licenses, privacy };
    /// Opens `sheet` window-modal (closing the open one first).
    void open(Sheet sheet);
    /// The open sheet; none when no sheet is open.
    AboutSheetFrame* sheet() const noexcept { return sheet_.data(); }
    FormLink* websiteLink() const noexcept { return website_; }
    QWidget* versionValue() const noexcept { return version_; }

private:
    AboutPaneInputs inputs_;
    const SettingsPageContext& context_;
    QPointer<AboutSheetFrame> sheet_;
    FormLink* website_ = nullptr;
    QWidget* version_ = nullptr;
};

/// `AppInfo` from the bundle record's short version and build.
AppInfo appInfo(std::string shortVersion, std::string build);

}  // namespace varnel
