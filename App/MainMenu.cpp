#include "App/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QObject>
#include <QTextEdit>
#include <QWidget>

namespace varnel {

namespace {

// Sends the edit command `method` (undo, redo, cut, copy, paste, selectAll) to the focused widget
// when it has one that takes it: a switch or a button, focused, has no text to copy, and is left alone
// (Qt would warn of a missing method).
void forwardToFocus(const char* method) {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) return;
    const QByteArray signature = QByteArray(method) + "()";
    if (focus->metaObject()->indexOfMethod(signature.constData()) < 0) return;
    QMetaObject::invokeMethod(focus, method);
}

// Gives the actions to every window of the application as it is shown: a shortcut works only
// through a visible window that holds its action.
class WindowActions final : public QObject {
public:
    WindowActions(QObject* parent, const std::vector<QAction*>& actions)
        : QObject(parent), actions_(actions) {
        for (QWidget* window : QApplication::topLevelWidgets())
            adopt(window);
        qApp->installEventFilter(this);
    }
    ~WindowActions() override {
        if (qApp != nullptr) qApp->removeEventFilter(this);
    }

    static bool takesShortcuts(const QWidget* window) {
        if (window == nullptr || !window->isWindow() || qobject_cast<const QMenu*>(window) != nullptr)
            return false;
        const Qt::WindowType type = window->windowType();
        return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool || type == Qt::Sheet;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) adopt(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void adopt(QWidget* window) {
        if (!takesShortcuts(window)) return;
        // A widget holds an action once: showing a window again adds nothing.
        for (QAction* action : actions_)
            if (!window->actions().contains(action)) window->addAction(action);
    }

    const std::vector<QAction*>& actions_;
};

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
    new WindowActions(owner_.get(), actions_);
}

MainMenu::~MainMenu() = default;

}  // namespace varnel
