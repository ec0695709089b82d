#pragma once

#include <QWidget>
#include <vector>
#include "Foundation/Observation.h"
#include "UI/Qt/Dropdown/CanvasWidget.h"
#include "UI/ViewModels/FanControlViewModel.h"

class QPushButton;

namespace varnel {

class EnergyCountersStatusRow;
class FormRow;
class FormSection;

/// A small drawing of a fan curve, 64 × 28 points, hidden from the screen reader.
class FanCurveThumbnail final : public CanvasWidget {
public:
    explicit FanCurveThumbnail(QWidget* parent = nullptr);
    void setPoints(std::vector<FanCurveViewPoint> points);

protected:
    void draw(Canvas& canvas, Size size, AppearanceVariant appearance) const override;

private:
    std::vector<FanCurveViewPoint> points_;
};

/// The "Fan control" section of the sensors page: the switch, the status row (with the button
/// that asks for the helper's approval only while it waits for it), the custom curve row and the
/// notes. It follows the view model live and only calls its actions: the switch asks `setEnabled`
/// and then shows the state the application reports. Each time it comes on screen it asks the
/// model to refresh the helper's status. Nothing at all shows while the model has no state.
/// Main thread; the view model outlives the section.
class FanControlSection final : public QWidget {
public:
    explicit FanControlSection(FanControlViewModel& model, QWidget* parent = nullptr);
    ~FanControlSection() override;

    /// Reads the model now (otherwise done one turn after it changes).
    void refresh();
    FormSection* section() const noexcept { return section_; }
    FormRow* switchRow() const noexcept { return switchRow_; }
    EnergyCountersStatusRow* statusRow() const noexcept { return statusRow_; }
    QWidget* curveRow() const noexcept { return curveRow_; }
    QPushButton* editCurveButton() const noexcept { return editCurve_; }
    FanCurveThumbnail* thumbnail() const noexcept { return thumbnail_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    FanControlViewModel& model_;
    FormSection* section_;
    FormRow* switchRow_;
    EnergyCountersStatusRow* statusRow_;
    QWidget* statusPadding_;
    QWidget* curveRow_;
    FanCurveThumbnail* thumbnail_;
    QPushButton* editCurve_;
    Observation observation_;
};

}  // namespace varnel
