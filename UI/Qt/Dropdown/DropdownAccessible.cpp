/*
 * Installs a Qt accessibility factory that gives two kinds of widgets their own interface. A card
 * with an id, whose parent is a `ReorderableCards` column that can move cards, gets Move Up and
 * Move Down actions. Any widget inside a figure columns header is reported invisible, with no
 * children and no text. All other widgets get nullptr, which leaves them to Qt's default
 * interfaces.
 */
#include "UI/Qt/Dropdown/DropdownAccessible.h"

#include <QAccessible>
#include "Foundation/TextCatalog.h"
#include "UI/Qt/Dropdown/FigureColumnsHeader.h"
#include "UI/Qt/Dropdown/ReorderableCards.h"

namespace varnel {

namespace {

// The header row of figure columns and everything in it: invisible to assistive technology.
class HiddenAccessible final : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget) {}
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QString text(QAccessible::Text) const override { return {}; }
};

bool insideFigureHeader(const QWidget* widget) {
    for (const QWidget* current = widget; current != nullptr; current = current->parentWidget()) {
        // The loop walks up the parents, so any descendant of a header counts as inside it.
        if (dynamic_cast<const FigureColumnsHeader*>(current) != nullptr) return true;
    }
    return false;
}

QAccessibleInterface* makeAccessible(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) return nullptr;
    if (auto* column = dynamic_cast<ReorderableCards*>(widget->parentWidget())) {
        // Only cards that have an id get the actions, and only while the column allows moves.
        if (auto id = popoverCardID(widget); id && column->canMoveCards()) {
            return new MovableCardAccessible(widget, column, *id);
        }
    }
    if (insideFigureHeader(widget)) return new HiddenAccessible(widget);
    return nullptr;
}

}  // namespace

MovableCardAccessible::MovableCardAccessible(QWidget* card, ReorderableCards* column, std::string id)
    : QAccessibleWidget(card, QAccessible::Grouping), column_(column), id_(std::move(id)) {}

void MovableCardAccessible::install() {
    // The static initializer runs once, so the factory is installed once however often `install`
    // is called.
    static const bool installed = [] {
        QAccessible::installFactory(makeAccessible);
        return true;
    }();
    (void)installed;
}

QString MovableCardAccessible::moveUpAction() {
    return QString::fromStdString(varnel::tr("Move Up", "Move Up", "Card menu item"));
}

QString MovableCardAccessible::moveDownAction() {
    return QString::fromStdString(varnel::tr("Move Down", "Move Down", "Card menu item"));
}

QStringList MovableCardAccessible::actionNames() const { return {moveUpAction(), moveDownAction()}; }

void MovableCardAccessible::doAction(const QString& actionName) {
    // The action name is matched against the translated titles: Move Up moves the card by -1 and
    // Move Down by +1.
    if (actionName == moveUpAction()) column_->accessibilityMove(id_, -1);
    if (actionName == moveDownAction()) column_->accessibilityMove(id_, 1);
}

}  // namespace varnel
