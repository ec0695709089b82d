#pragma once

#include <filesystem>
#include <string>
#include "UI/Qt/Settings/AboutSheetFrame.h"
#include "UI/Settings/ThirdPartyNotices.h"

class QString;

namespace varnel {

/// The rich text of one paragraph or list item of the notices: its inline Markdown (emphasis,
/// code, links) as HTML, read without loading any resource, so an image reference, local or
/// remote, shows nothing.
QString inlineNoticeText(const std::string& markdown);

/// "Third-Party Licenses", 620 × 520 points: empty when shown, then, one event-loop turn later, the
/// blocks of the notices file in `folder`, read and parsed at each opening, or "This copy of Varnel
/// doesn’t include the list of licenses." when there is no readable file. Main thread.
class LicensesSheet final : public AboutSheetFrame {
public:
    explicit LicensesSheet(std::filesystem::path folder, QWidget* parent = nullptr);

    bool isLoaded() const noexcept { return isLoaded_; }
    /// Reads and shows the notices now (otherwise done one turn after the sheet shows).
    void load();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showBlocks(const std::vector<ThirdPartyNotices::Block>& blocks);

    std::filesystem::path folder_;
    bool isLoaded_ = false;
};

}  // namespace varnel
