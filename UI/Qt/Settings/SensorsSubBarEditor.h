#pragma once

#include <QWidget>
#include <map>
#include <optional>
#include <vector>
#include "Foundation/Observation.h"
#include "UI/Settings/SensorsSubBarModel.h"

namespace varnel {

class Executor;
class FlowLayout;

/// One sensor as a chip: its badge (the place number in a 16-point circle of the sensor's colour,
/// or an 8-point dot for a chip without a place), its title, and for an expensive sensor that is
/// read (`showsCost`) the gauge symbol with its help, on a capsule with a hairline border. Main
/// thread.
class SensorChipView : public QWidget {
public:
    SensorChipView(SensorsBarItem item, std::optional<int> place, bool showsCost, QWidget* parent = nullptr);
    SensorsBarItem item() const noexcept { return item_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SensorsBarItem item_;
};

/// The sub-bar: a numbered chip per sensor of the sensors item, in order, in wrapping rows 6
/// points apart inside 8 points of padding, on the card fill. Chips are reordered with real drags
/// (an insertion capsule 2.5 by 26 marks the landing place, the dragged chip fades while it is
/// over the sub-bar), and have "Move Left", "Move Right" and "Remove from Menu Bar" as menu
/// entries and accessibility actions. A sensor dragged in from "Available" lands at the mark.
/// Frames are measured in the sub-bar's coordinates after each layout. Main thread.
class SensorsSubBar final : public QWidget {
public:
    SensorsSubBar(SensorsSubBarModel& model, Executor& main, QWidget* parent = nullptr);
    ~SensorsSubBar() override;

    SensorsSubBarModel& model() const noexcept { return model_; }
    QWidget* chip(SensorsBarItem item) const;
    /// Builds the chips again when the sensors, or which of them are read, changed, and measures
    /// them.
    void refresh();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class Overlay;
    void rebuild();
    void restyle();
    void scheduleMeasure();
    void measure();

    SensorsSubBarModel& model_;
    Executor& main_;
    FlowLayout* flow_;
    Overlay* overlay_;
    std::map<SensorsBarItem, QWidget*> chips_;
    std::optional<std::vector<SensorsBarItem>> built_;
    std::vector<bool> builtOffered_;  // of each chip built, whether its sensor is read
    std::vector<bool> offered() const;
    bool measurePending_ = false;
    Observation itemsObservation_;
    Observation dragObservation_;
};

/// "Available": a chip for each sensor offered (`SensorsSubBarModel::isOffered`), dimmed when it is in the
/// sub-bar, in wrapping rows 6 points apart inside 10 points of padding, on a dashed rounded outline that
/// turns to the accent while a sensor drag hovers it. Chips are dragged to the sub-bar with real drags and
/// have "Add to Menu Bar" as menu entry and accessibility action; a sub-bar chip dropped here leaves the
/// sub-bar (never the last one). Main thread.
class SensorsAvailable final : public QWidget {
public:
    SensorsAvailable(SensorsSubBarModel& model, Executor& main, QWidget* parent = nullptr);
    ~SensorsAvailable() override;

    QWidget* chip(SensorsBarItem item) const;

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
    void restyle();

    SensorsSubBarModel& model_;
    Executor& main_;
    FlowLayout* flow_;
    std::map<SensorsBarItem, QWidget*> chips_;
    Observation observation_;
};

}  // namespace varnel
