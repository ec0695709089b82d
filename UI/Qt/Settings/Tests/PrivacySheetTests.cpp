// The privacy sheet: its size and title, one card row per item (an updates row only where the
// build checks for updates), the card following new settings, and its pictures, light and dark,
// and scrolled to its end (in English it fits), left for review in the folder the test names
// (VARNEL_SETTINGS_PICTURES).
#include "UI/Qt/Settings/PrivacySheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "UI/Qt/AppearancePalette.h"
#include "UI/Qt/Settings/FormText.h"

namespace varnel {
namespace privacy_sheet_tests {

void settle() {
    for (int turn = 0; turn < 4; ++turn)
        QApplication::processEvents();
}

std::vector<PrivacySummary::Item> items(bool on, bool withUpdates) {
    const auto all = PrivacySummary::items(on, on, on, "updates.example.org");
    return {all.begin(), all.begin() + (withUpdates ? 3 : 2)};
}

TEST(PrivacySheet, OneRowPerItemFollowingTheSettings) {
    PrivacySheet sheet(items(false, true));
    EXPECT_EQ(sheet.size(), QSize(520, 520));
    EXPECT_EQ(sheet.title()->text(), "What Leaves This Computer");
    EXPECT_EQ(sheet.content()->count(), 3);  // intro, card, footer
    EXPECT_EQ(sheet.card()->layout()->count(), 3);
    QWidget* card = sheet.card();
    sheet.setItems(items(false, true));
    EXPECT_EQ(sheet.card(), card) << "equal items keep the card";
    sheet.setItems(items(false, false));
    EXPECT_EQ(sheet.card()->layout()->count(), 2);
}

TEST(PrivacySheet, PicturesScrolledLightAndDark) {
    const QString pictures = QStringLiteral(VARNEL_SETTINGS_PICTURES);
    ASSERT_TRUE(QDir().mkpath(pictures));
    for (const bool dark : {false, true}) {
        PrivacySheet sheet(items(dark, true));
        applyAppearance(sheet, dark ? AppearancePreference::dark : AppearancePreference::light);
        sheet.show();
        settle();
        const QString top = pictures + QStringLiteral("/privacy-%1.png").arg(dark ? "dark" : "light");
        EXPECT_TRUE(sheet.grab().toImage().save(top));
        auto* scroll = sheet.findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
        const QString end = pictures + QStringLiteral("/privacy-end-%1.png").arg(dark ? "dark" : "light");
        EXPECT_TRUE(sheet.grab().toImage().save(end));
    }
}

}  // namespace privacy_sheet_tests
}  // namespace varnel
