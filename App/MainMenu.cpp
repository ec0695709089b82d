#include "App/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMetaObject>
#include <QObject>
#include <QTextEdit>
#include <QWidget>

namespace varnel {

namespace {

// Sends the edit command `method` (undo, redo, cut, copy, paste, selectAll) to the focused widget
// when it has one.
void forwardToFocus(const char* method) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) return;
    QMetaObject::invokeMethod(focus, method);
}

}  // namespace

MainMenu::MainMenu(Handlers handlers) : owner_(std::make_unique<QObject>()) {
    auto add = [this](const QString& title, const QKeySequence& keys, std::function<void()> run) {
        auto* action = new QAction(title, owner_.get());
        action->setShortcut(keys);
        action->setShortcutContext(Qt::ApplicationShortcut);
        QObject::connect(action, &QAction::triggered, owner_.get(), [run = std::move(run)] {
            if (run) run();
        });
        actions_.push_back(action);
    };
    auto separator = [this] {
        auto* action = new QAction(owner_.get());
        action->setSeparator(true);
        actions_.push_back(action);
    };
    add(QObject::tr("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), handlers.openSettings);
    separator();
    add(QObject::tr("Quit Varnel"), QKeySequence(Qt::CTRL | Qt::Key_Q), handlers.quit);
    add(QObject::tr("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), [] { forwardToFocus("undo"); });
    add(QObject::tr("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [] { forwardToFocus("redo"); });
    separator();
    add(QObject::tr("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), [] { forwardToFocus("cut"); });
    add(QObject::tr("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), [] { forwardToFocus("copy"); });
    add(QObject::tr("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), [] { forwardToFocus("paste"); });
    add(QObject::tr("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A), [] { forwardToFocus("selectAll"); });
    add(QObject::tr("Close"), QKeySequence(Qt::CTRL | Qt::Key_W), handlers.closeFrontWindow);
}

MainMenu::~MainMenu() = default;

}  // namespace varnel
