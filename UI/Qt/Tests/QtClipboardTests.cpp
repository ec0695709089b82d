/*
 * Checks that ValueCopy puts a value's text on Qt's clipboard through QtClipboard, readable from
 * both sides.
 */
#include "UI/Qt/QtClipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include "UI/Values/ValueCopy.h"

namespace varnel {
namespace qt_clipboard_tests {

TEST(QtClipboard, CopyPutsThePlainTextOnTheClipboard) {
    QtClipboard clipboard;
    ASSERT_TRUE(ValueCopy::copy("12.3\u202FGB", clipboard));
    // The narrow no-break space U+202F must reach Qt as that one character, so the expected string
    // is decoded from UTF-8.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("12.3\u202FGB"));
    EXPECT_EQ(clipboard.text(), "12.3\u202FGB");

    // A later copy replaces the text.
    ASSERT_TRUE(ValueCopy::copy("198.51.100.7", clipboard));
    EXPECT_EQ(clipboard.text(), "198.51.100.7");
}

}  // namespace qt_clipboard_tests
}  // namespace varnel
