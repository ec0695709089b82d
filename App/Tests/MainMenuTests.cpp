// The Edit actions reach the focused widget only where it takes them: Copy with a field focused puts
// its selection on the clipboard, and with a switch or a button focused does nothing and leaves Qt
// without a warning.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <string>
#include <vector>

#include "App/MainMenu.h"
#include "App/TestSupport/QtTestApplication.h"

namespace varnel {
namespace main_menu_tests {

std::vector<std::string>* heard = nullptr;

void hear(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (heard != nullptr && type != QtDebugMsg) heard->push_back(message.toStdString());
}

QAction* action(const MainMenu& menu, const QString& title) {
    for (QAction* candidate : menu.actions())
        if (candidate->text() == title) return candidate;
    return nullptr;
}

TEST(MainMenu, EditActionsReachOnlyAFocusedWidgetThatTakesThem) {
    testing::ensureApplication();
    MainMenu menu({});
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new QLineEdit(QStringLiteral("varnel-services approve"));
    auto* box = new QCheckBox(QStringLiteral("Switch"));
    auto* button = new QPushButton(QStringLiteral("Button"));
    column->addWidget(field);
    column->addWidget(box);
    column->addWidget(button);
    window.show();
    QApplication::setActiveWindow(&window);
    QAction* copy = action(menu, QStringLiteral("Copy"));
    QAction* selectAll = action(menu, QStringLiteral("Select All"));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(selectAll, nullptr);

    // Kept beyond the test: an assertion that ends it early leaves the handler listening.
    static std::vector<std::string> messages;
    messages.clear();
    heard = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(hear);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    box->setFocusPolicy(Qt::StrongFocus);
    button->setFocusPolicy(Qt::StrongFocus);
    for (QWidget* focused : std::vector<QWidget*>{box, button}) {
        focused->setFocus();
        testing::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), focused);
        for (const char* title : {"Undo", "Redo", "Cut", "Copy", "Paste", "Select All"}) {
            QAction* edit = action(menu, QString::fromLatin1(title));
            ASSERT_NE(edit, nullptr) << title;
            edit->trigger();
        }
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    field->setFocus();
    testing::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);
    selectAll->trigger();
    copy->trigger();
    qInstallMessageHandler(previous);
    heard = nullptr;
    EXPECT_EQ(messages, std::vector<std::string>{});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("varnel-services approve"));
}

}  // namespace main_menu_tests
}  // namespace varnel
