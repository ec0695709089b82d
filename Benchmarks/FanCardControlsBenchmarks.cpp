// The fans card's controls: one move of a dragged speed knob (the speed under the pointer shown in
// the slider and the target), and the sensors dropdown's refresh after one fan's speed changed
// while two fans are under fan control (the row's figure, the menus, the fixed-speed controls and
// the footer).
#include <benchmark/benchmark.h>

#include "UI/Fans/FanSpeedSlider.h"
#include "UI/Qt/Fans/FanFixedControl.h"
#include "UI/Qt/Fans/FanSpeedSliderWidget.h"
#include "UI/Qt/OffscreenWidgets.h"
#include "UI/Qt/Sensors/SensorsPopoverContent.h"
#include "UI/Sensors/SensorsViewModel.h"

namespace varnel {
namespace fan_card_controls_benchmarks {

using Choice = FanControlRow::Choice;

OffscreenWidgets& application() {
    static OffscreenWidgets shared;
    return shared;
}

FanControlRow fan(int index, std::string title, double rpm, Choice choice) {
    return FanControlRow(index, std::move(title), rpm, 1200, 6000, std::nullopt, choice, true);
}

void FanSpeedDragMove(benchmark::State& state) {
    application();
    FanControlViewModel model;
    model.setState(FanControlViewModel::State::active());
    model.setFans({fan(0, "Left fan", 2000, Choice::fixed(3000))});
    FanFixedControl control(model, 0);
    layOutAtWidth(control, 296);
    FanSpeedSliderWidget& slider = control.slider();
    // What a move of the pointer does while the knob is held: the speed under it, to the control.
    const double width = slider.width();
    int step = 0;
    for (auto _ : state) {
        const double x = 7 + (step++ % 180);
        slider.onChanged(FanSpeedSlider::speedAt(x, width, slider.lowest(), slider.highest()));
    }
    benchmark::DoNotOptimize(control.dragged());
}
BENCHMARK(FanSpeedDragMove)->Unit(benchmark::kMicrosecond);

void FansCardRefreshAfterOneSpeed(benchmark::State& state) {
    application();
    SensorsViewModel sensors;
    FanControlViewModel control;
    sensors.setFanControl(&control);
    control.setState(FanControlViewModel::State::active());
    SensorsPopoverContent content(sensors);
    double rpm = 2000;
    const auto speeds = [&] {
        sensors.setFans(
            {SensorFanRow::make(0, rpm, 1200, 6000, std::nullopt, true, SensorFanPosition::left),
             SensorFanRow::make(1, 2480, 1200, 6000, std::nullopt, false, SensorFanPosition::right)});
        control.setFans({fan(0, "Left fan", rpm, Choice::fixed(3000)),
                         fan(1, "Right fan", 2480, Choice::curve(FanCurveViewPreset::balanced))});
    };
    speeds();
    content.refresh();
    OffscreenWidgets::processEvents();
    for (auto _ : state) {
        rpm = rpm == 2000 ? 2010 : 2000;
        speeds();
        content.refresh();
        OffscreenWidgets::processEvents();
    }
    benchmark::DoNotOptimize(content.rebuilds());
}
BENCHMARK(FansCardRefreshAfterOneSpeed)->Unit(benchmark::kMicrosecond);

}  // namespace fan_card_controls_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
