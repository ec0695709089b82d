#pragma once

#include <QStringList>

namespace varnel {

/// A widget of the arrangement editors that is one accessibility element with named actions
/// ("Move Left", "Add to Menu Bar", …): its interface answers with these names, runs them, and
/// reports the value; its children are left out.
class ArrangeActions {
public:
    virtual ~ArrangeActions() = default;
    virtual QStringList arrangeActionNames() const = 0;
    virtual void doArrangeAction(const QString& name) = 0;
    virtual QString arrangeValue() const { return {}; }
};

/// Installs, once, the accessibility factory that gives every `ArrangeActions` widget its
/// interface.
void installArrangeAccessibility();

}  // namespace varnel
