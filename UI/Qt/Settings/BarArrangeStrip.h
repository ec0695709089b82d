#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <vector>
#include "Foundation/Observation.h"
#include "UI/Settings/BarArrangeModel.h"

namespace varnel {

class BarRoundModel;
class Executor;
class MenuBarBackdrop;
class MenuBarRenderer;

/// The Menu Bar page's arrangement strip: the status items as the menu bar draws them, on the
/// imitation menu bar, 16 points apart; in combined mode the combined item is a box of its modules'
/// cells between two dashed zone marks, labelled "Combined" above it; ellipsis marks where other
/// applications' items stand. Cells are dragged with real drags (and moved or removed from their
/// shortcut menus and accessibility actions); while a module is dragged over the strip a capsule
/// marks where it would land and its own cell dims. The frames of the cells and the box are
/// measured in the strip's coordinates after each layout and stored in the model when they differ.
/// Everything is done by `model`. Main thread; the references outlive the strip.
class BarArrangeStrip final : public QWidget {
public:
    BarArrangeStrip(BarArrangeModel& model, const BarRoundModel& previewBar, MenuBarRenderer& renderer,
                    Executor& main, QWidget* parent = nullptr);
    ~BarArrangeStrip() override;

    BarArrangeModel& model() const noexcept { return model_; }
    /// The cell of a module (in the box or not), or nullptr.
    QWidget* cell(ModuleKind kind) const;
    /// The combined box (without its zone marks), or nullptr; its group is the "barArrange.box".
    QWidget* box() const noexcept { return box_; }
    QWidget* boxGroup() const noexcept { return boxGroup_; }
    /// Builds the slots again now when they changed (otherwise one turn after a change), and
    /// measures the frames.
    void refresh();
    void measure();

    static constexpr double combinedTopPadding = 16;

    /// Called after the slots were built again (the box group may be a new widget).
    std::function<void()> onRebuilt;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Overlay;
    struct Shape {
        std::vector<BarArrangeSlot> slots;
        std::vector<ModuleKind> boxModules;
        bool combined = false;
        friend bool operator==(const Shape&, const Shape&) = default;
    };
    Shape shape() const;
    void rebuild();
    void restyle();
    void scheduleMeasure();
    QWidget* makeCell(ModuleKind kind);

    BarArrangeModel& model_;
    const BarRoundModel& previewBar_;
    MenuBarRenderer& renderer_;
    Executor& main_;
    std::optional<Shape> built_;
    MenuBarBackdrop* backdrop_ = nullptr;
    QWidget* row_ = nullptr;
    QWidget* boxGroup_ = nullptr;
    QWidget* box_ = nullptr;
    std::map<ModuleKind, QWidget*> cells_;
    Overlay* overlay_;
    Observation shapeObservation_;
    Observation dragObservation_;
    bool measurePending_ = false;
};

}  // namespace varnel
