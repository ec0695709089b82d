#pragma once

#include <QWidget>
#include <map>
#include <optional>
#include <vector>
#include "Foundation/Observation.h"
#include "UI/Settings/BarArrangeModel.h"

namespace varnel {

class Executor;
class FormText;
class FlowLayout;

/// The "Off the Menu Bar" tray: a chip (badge and title on a capsule) for each module off the menu
/// bar, in wrapping rows 6 points apart inside 10 points of padding, on a dashed rounded outline that
/// turns to the accent while a drag hovers it; "All modules are in the menu bar." when there is none.
/// Chips are dragged to the strip with real drags and have "Add to Menu Bar" as menu entry and
/// accessibility action; a cell dropped here leaves the menu bar (never the last one). Main thread.
class OffBarTray final : public QWidget {
public:
    OffBarTray(BarArrangeModel& model, Executor& main, QWidget* parent = nullptr);
    ~OffBarTray() override;

    bool isTargeted() const noexcept { return targeted_; }
    QWidget* chip(ModuleKind kind) const;
    FormText* emptyText() const noexcept { return empty_; }
    void refresh();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTargeted(bool targeted);
    void rebuild();

    BarArrangeModel& model_;
    Executor& main_;
    FlowLayout* flow_;
    FormText* empty_;
    std::map<ModuleKind, QWidget*> chips_;
    std::optional<std::vector<ModuleKind>> built_;
    bool targeted_ = false;
    Observation observation_;
};

}  // namespace varnel
