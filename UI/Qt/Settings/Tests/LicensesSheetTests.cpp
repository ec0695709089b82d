// The licences sheet: empty until loaded, then the notices' blocks or the missing-file text, read
// again at each opening; inline Markdown that loads no resource; Return and Escape close it. Its
// pictures (the real notices file and the missing-file text, light and dark) are left for review in
// the folder the test names (VARNEL_SETTINGS_PICTURES).
#include "UI/Qt/Settings/LicensesSheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <fstream>
#include <set>

#include "UI/Qt/AppearancePalette.h"
#include "UI/Qt/Settings/FormText.h"

namespace varnel {
namespace licenses_sheet_tests {

// Runs four rounds of event processing so that work the sheet posts to the event loop, such as its
// load after showing or its close after a key, has run before the next check. A single round could
// leave behind events that the first round posted.
void settle() {
    for (int turn = 0; turn < 4; ++turn)
        QApplication::processEvents();
}

// A temporary folder named after the process id, so that separate test processes each get their
// own. It is created on construction and removed, with everything in it, on destruction.
struct Folder {
    Folder()
        : path(std::filesystem::temp_directory_path() / ("varnel-licenses-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    // Replaces the notices file in the folder with the given text. The stream is a temporary, so
    // it is flushed and closed at the end of the statement, before the next line reads the file.
    void write(const std::string& text) const {
        std::ofstream(path / std::string(ThirdPartyNotices::fileName)) << text;
    }
    std::filesystem::path path;
};

// The number of items in the sheet's content layout: one per shown block, or the single
// missing-file text.
int contentCount(const LicensesSheet& sheet) { return sheet.content()->count(); }

TEST(LicensesSheet, EmptyThenTheBlocksOrTheMissingFileText) {
    Folder folder;
    {
        // The inner scope destroys this sheet before the notices file is written, so the folder is
        // still empty while this sheet loads.
        LicensesSheet sheet(folder.path);
        EXPECT_EQ(sheet.size(), QSize(620, 520));
        sheet.show();
        // Right after showing, nothing has been read yet: the load waits for the event loop, which
        // settle() then runs.
        EXPECT_EQ(contentCount(sheet), 0);
        EXPECT_FALSE(sheet.isLoaded());
        settle();
        ASSERT_TRUE(sheet.isLoaded());
        ASSERT_EQ(contentCount(sheet), 1);
        // The missing-file text is the content's only item, and it is a FormText.
        auto* text = dynamic_cast<FormText*>(sheet.content()->itemAt(0)->widget());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), "This copy of Varnel doesn\u2019t include the list of licenses.");
    }
    // A title, a heading, a paragraph, a list item and a verbatim block, yet four items are
    // expected; the check below shows that a lone title line makes no block.
    folder.write("# Notices\n## Zlib\nSome *text*.\n- an item\n```\nverbatim\n```\n");
    LicensesSheet sheet(folder.path);
    sheet.show();
    settle();
    EXPECT_EQ(contentCount(sheet), 4);
    // An empty file holds no block: an empty sheet, not the missing-file text.
    folder.write("\n# Only a title\n");
    // Reads the file again on the same sheet without showing it anew. The count drops from 4 to 0,
    // so the old items are replaced rather than added to.
    sheet.load();
    EXPECT_EQ(contentCount(sheet), 0);
}

TEST(LicensesSheet, InlineTextLoadsNoResource) {
    const QString html =
        inlineNoticeText("See **this** and ![x](/etc/hostname) and `code` [link](https://example.org)");
    // No img tag means the image does not become something the label would fetch. The emphasized
    // word and the link's href still come through.
    EXPECT_FALSE(html.contains(QStringLiteral("<img"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("this"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"https://example.org\""))) << html.toStdString();
}

TEST(LicensesSheet, ReturnAndEscapeCloseIt) {
    Folder folder;
    // A new sheet is made for each key, so each key meets a visible sheet that has no result yet.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        LicensesSheet sheet(folder.path);
        sheet.show();
        settle();
        ASSERT_TRUE(sheet.isVisible());
        QTest::keyClick(&sheet, key);
        settle();
        EXPECT_FALSE(sheet.isVisible()) << key;
        // Return accepts and Escape rejects, as read through the dialog's result.
        EXPECT_EQ(sheet.result(), key == Qt::Key_Return ? QDialog::Accepted : QDialog::Rejected);
    }
}

TEST(LicensesSheet, TheRealFileShowsNoQuoteMarksAndNamesEveryComponent) {
    // Reads the notices file from the source tree itself, not a test copy.
    const auto text = ThirdPartyNotices::load(std::filesystem::path(VARNEL_SOURCE_ROOT));
    ASSERT_TRUE(text.has_value());
    std::set<std::string> headings;
    for (const ThirdPartyNotices::Block& block : ThirdPartyNotices::parse(*text)) {
        // Headings go into a set, so each component below is checked by lookup in any order.
        if (block.kind == ThirdPartyNotices::Block::Kind::heading) headings.insert(block.text);
        if (block.kind == ThirdPartyNotices::Block::Kind::paragraph) {
            // A paragraph starting with ">" would be a quote marker left showing as text.
            EXPECT_FALSE(block.text.starts_with(">")) << block.text;
        }
    }
    // Each name must match a heading exactly, backticks and parentheses included.
    for (const char* component :
         {"Qt 6", "ICU", "nlohmann-json", "libcurl", "OpenSSL 3", "zlib", "libsystemd", "Bootstrap Icons",
          "Material Design Icons (`@mdi/svg`)", "DejaVu fonts", "GeoNames city data (CC BY 4.0)",
          "C and C++ runtime libraries"})
        EXPECT_TRUE(headings.contains(component)) << component;
}

TEST(LicensesSheet, PicturesOfTheRealFileAndTheMissingFile) {
    const QString pictures = QStringLiteral(VARNEL_SETTINGS_PICTURES);
    ASSERT_TRUE(QDir().mkpath(pictures));
    // An empty folder with no notices file, which gives the missing-file picture.
    Folder missing;
    const std::filesystem::path real = std::filesystem::path(VARNEL_SOURCE_ROOT);
    for (const bool dark : {false, true}) {
        for (const auto& [name, folder] :
             {std::pair{"licenses", real}, std::pair{"licenses-missing", missing.path}}) {
            LicensesSheet sheet(folder);
            applyAppearance(sheet, dark ? AppearancePreference::dark : AppearancePreference::light);
            sheet.show();
            settle();
            // For example licenses-dark.png or licenses-missing-light.png.
            const QString file = pictures + QStringLiteral("/%1-%2.png").arg(name, dark ? "dark" : "light");
            EXPECT_TRUE(sheet.grab().toImage().save(file)) << file.toStdString();
        }
    }
}

}  // namespace licenses_sheet_tests
}  // namespace varnel
