/*
 * Keeps a fan's mode chip in step with the model and builds its menu anew each time it opens.
 * refresh looks up the controlled fan and sets the chip's title, accessible name and spoken value,
 * or hides the chip when there is no such fan; an observation reruns it when the fans change.
 * makeMenu lists the mode items, a section title and then the curve items, each wired to ask the
 * model for its choice. openMenu shows that menu and lets it delete itself on close.
 */
#include "UI/Qt/Fans/FanModeMenu.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QActionGroup>
#include <QMenu>
#include "UI/Fans/FanControls.h"
#include "UI/Qt/Fans/FanControlRefresh.h"

namespace varnel {

namespace {

/// The chip for the screen reader: a menu button named after the fan whose value is its mode.
class FanModeMenuAccessible final : public QAccessibleWidget {
public:
    explicit FanModeMenuAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ButtonMenu) {}
    FanModeMenu* menu() const { return static_cast<FanModeMenu*>(widget()); }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return menu()->accessibleName();
        if (kind == QAccessible::Value) return QString::fromStdString(menu()->spokenValue());
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override { return {QAccessibleActionInterface::showMenuAction()}; }
    void doAction(const QString& name) override {
        if (name == QAccessibleActionInterface::showMenuAction()) menu()->openMenu();
    }
};

QAccessibleInterface* modeMenuAccessible(const QString&, QObject* object) {
    if (auto* menu = dynamic_cast<FanModeMenu*>(object)) return new FanModeMenuAccessible(menu);
    return nullptr;
}

// The menu owns the group, which allows at most one checked item, or none. Items without a choice
// still show but trigger nothing. Each connection keeps its own copies of choose and the choice,
// so it still works after the caller's locals are gone.
void addItems(QMenu& menu, const std::vector<FanControls::ModeMenuItem>& items,
              const std::function<void(const FanControlRow::Choice&)>& choose) {
    auto* group = new QActionGroup(&menu);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const FanControls::ModeMenuItem& item : items) {
        QAction* action = menu.addAction(QString::fromStdString(item.title));
        action->setCheckable(true);
        action->setChecked(item.checked);
        group->addAction(action);
        // The item that bears the checkmark is the fan's mode already: choosing it changes nothing.
        if (item.checked || !item.choice) continue;
        QObject::connect(action, &QAction::triggered, &menu,
                         [choose, choice = *item.choice] { choose(choice); });
    }
}

}  // namespace

FanModeMenu::FanModeMenu(const FanControlViewModel& model, int fanIndex, QWidget* parent)
    : MenuChip({}, parent), model_(model), fanIndex_(fanIndex) {
    // Installs the accessibility factory once per process, on the first chip built.
    static const bool installed = [] {
        QAccessible::installFactory(modeMenuAccessible);
        return true;
    }();
    (void)installed;
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] { openMenu(); });
    refresh();
    observation_ = refreshingOnFans(*this, model_, [this] { refresh(); });
}

FanModeMenu::~FanModeMenu() { observation_.cancel(); }

void FanModeMenu::refresh() {
    const FanControlRow* row = FanControls::controlledFan(model_, fanIndex_);
    if (row == nullptr) {
        hide();
        return;
    }
    setTitle(FanControls::chipTitle(row->choice));
    setAccessibleName(QString::fromStdString(FanControls::modeMenuLabel(row->title)));
    spokenValue_ = FanControls::modeMenuValue(row->choice);
    // Shown again only when it was hidden and has a parent, because a parentless widget would open
    // as a window of its own.
    if (isHidden() && parentWidget()) show();
}

std::unique_ptr<QMenu> FanModeMenu::makeMenu() {
    const FanControlRow* row = FanControls::controlledFan(model_, fanIndex_);
    if (row == nullptr) return nullptr;
    const FanControls::ModeMenu choices = FanControls::modeMenu(*row);
    auto menu = std::make_unique<QMenu>();
    const int index = row->index;
    // Captures the row's index rather than the row pointer, so the actions don't depend on row
    // after this call.
    const auto choose = [&model = model_, index](const FanControlRow::Choice& choice) {
        model.actions().setChoice(index, choice);
    };
    addItems(*menu, choices.modes, choose);
    menu->addSection(QString::fromStdString(choices.curveSection));
    addItems(*menu, choices.curves, choose);
    return menu;
}

void FanModeMenu::openMenu() {
    std::unique_ptr<QMenu> menu = makeMenu();
    if (!menu) return;
    // Ownership passes to Qt: WA_DeleteOnClose deletes the menu once it closes, and popup opens it
    // at the chip's bottom-left corner without blocking.
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(mapToGlobal(QPoint(0, height())));
}

}  // namespace varnel
