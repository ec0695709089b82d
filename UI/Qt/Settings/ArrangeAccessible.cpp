/*
 * Registers a Qt accessibility factory for widgets that implement ArrangeActions. Each such widget
 * gets a button-role interface with no children, and its action names, action runs and Value text
 * are forwarded to the widget's ArrangeActions methods. For any other object the factory returns
 * null, so Qt keeps looking elsewhere.
 */
#include "UI/Qt/Settings/ArrangeAccessible.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace varnel {

namespace {

class ArrangeAccessible final : public QAccessibleWidget {
public:
    explicit ArrangeAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return source()->arrangeValue();
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override { return source()->arrangeActionNames(); }
    void doAction(const QString& name) override {
        // Only a name the widget currently lists is run, so an unknown or stale action name does
        // nothing.
        if (source()->arrangeActionNames().contains(name)) source()->doArrangeAction(name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    ArrangeActions* source() const { return dynamic_cast<ArrangeActions*>(widget()); }
};

QAccessibleInterface* makeInterface(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget != nullptr && dynamic_cast<ArrangeActions*>(widget) != nullptr)
        return new ArrangeAccessible(widget);
    return nullptr;
}

}  // namespace

void installArrangeAccessibility() {
    // A function-local static is initialised once, so repeated calls install the factory only
    // once.
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    (void)installed;
}

}  // namespace varnel
