#pragma once

#include <QAccessibleWidget>
#include <string>

namespace varnel {

class ReorderableCards;

/// What assistive technology sees of the dropdown's own widgets: a movable card offers the actions
/// "Move Up" and "Move Down" (never disabled; at either end they change nothing), and the figure-column
/// header is hidden with its cells.
class MovableCardAccessible final : public QAccessibleWidget {
public:
    MovableCardAccessible(QWidget* card, ReorderableCards* column, std::string id);

    /// Registers the factory of the dropdown's interfaces; idempotent. Main thread.
    static void install();

    static QString moveUpAction();
    static QString moveDownAction();

    // The action interface QAccessibleWidget implements.
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    ReorderableCards* column_;
    std::string id_;
};

}  // namespace varnel
