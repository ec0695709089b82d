#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "Foundation/Observation.h"
#include "UI/Qt/Settings/AboutSheetFrame.h"
#include "UI/Settings/AboutInfo.h"
#include "UI/Settings/PrivacySummary.h"

namespace varnel {

class Clipboard;
class Executor;
class FormLink;
class FormText;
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

    /// The application's icon, drawn at the top of the header; empty, or a file that is not there
    /// or not a picture: the header starts with the name.
    std::filesystem::path icon;

    /// What the page knows of the updates beyond the dashboard model's updates view model (whose
    /// manual check, `checkNow` and automatic checks the Updates row and the privacy sheet follow).
    struct Updates {
        /// The update server's host named in the privacy sheet; the sheet has no updates row when
        /// the run has no update controller (`hasFeed` false: no feed, or run as root).
        std::string host;
        bool hasFeed = false;
    } updates;
};

/// "About Varnel": the header (icon when the application has one, name, copyable version,
/// description), the credit and website rows, and the updates, licences and privacy rows; the last
/// two open their sheet, at most one at a time. The Updates row and an open privacy sheet follow the
/// updates view model and the settings they show. Main thread.
class AboutPane final : public QWidget {
public:
    AboutPane(AboutPaneInputs inputs, const SettingsPageContext& context, QWidget* parent = nullptr);
    ~AboutPane() override;

    enum class Sheet { licenses, privacy };
    /// Opens `sheet` window-modal (closing the open one first).
    void open(Sheet sheet);
    /// The open sheet; none when no sheet is open.
    AboutSheetFrame* sheet() const noexcept { return sheet_.data(); }
    /// The website link; none in a build that names no web page.
    FormLink* websiteLink() const noexcept { return website_; }
    QWidget* versionValue() const noexcept { return version_; }

    /// The Updates row's button; none in a build without an update feed, which has no such row.
    QPushButton* checkButton() const noexcept { return check_; }
    /// The Updates row's detail: why no check can start now (hidden while one can).
    FormText* updatesDetail() const noexcept { return updatesDetail_; }

private:
    /// Reads the updates and the settings the privacy sheet shows, now.
    void refresh();
    std::vector<PrivacySummary::Item> privacyItems() const;
    /// Makes the website link (`website_`) to the page of this run's language.
    FormLink* makeWebsiteLink();

    AboutPaneInputs inputs_;
    const SettingsPageContext& context_;
    QPointer<AboutSheetFrame> sheet_;
    FormLink* website_ = nullptr;
    QWidget* version_ = nullptr;
    QPushButton* check_ = nullptr;
    FormText* updatesDetail_ = nullptr;
    Observation observation_;
    bool pending_ = false;
};

/// `AppInfo` from the bundle record's short version and build.
AppInfo appInfo(std::string shortVersion, std::string build);

}  // namespace varnel
