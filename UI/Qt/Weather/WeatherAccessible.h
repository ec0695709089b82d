#pragma once

#include <QAccessibleWidget>

namespace varnel {

/// What assistive technology sees of the weather dropdown: the header as one element (with the place
/// picker inside), each hour column and each day row as one element without children, the hours
/// card and the day rows as buttons when they open the day panel, the row of the open day selected,
/// and decorative symbols hidden.
class WeatherAccessible final : public QAccessibleWidget {
public:
    WeatherAccessible(QWidget* widget, QAccessible::Role role, bool combined, bool selected, bool hidden);

    /// Registers the factory of the weather views' interfaces; idempotent. Main thread.
    static void install();

    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    QString text(QAccessible::Text kind) const override;

private:
    bool combined_;
    bool selected_;
    bool hidden_;
};

}  // namespace varnel
