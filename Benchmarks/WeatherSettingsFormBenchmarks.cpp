// The weather settings form, offscreen: building it for the sample settings (Madrid and Barcelona,
// the preview drawn from the sample report) and laying it out at the settings window's width, goal
// at most 40 ms; and a change of the menu bar style written through the binding until the preview
// shows it, drawn again, goal at most 2 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include "UI/Qt/OffscreenWidgets.h"
#include "UI/Qt/Settings/MenuPicker.h"
#include "UI/Qt/Settings/PreviewRenderer.h"
#include "UI/Qt/Weather/WeatherBarPreview.h"
#include "UI/Qt/Weather/WeatherSettingsView.h"
#include "UI/ViewModels/PreferencesViewModel.h"
#include "UI/Weather/WeatherPreviewData.h"

namespace varnel {
namespace weather_settings_form_benchmarks {

struct Form {
    PreferencesViewModel preferences;
    WeatherSettingsPaneInputs inputs;

    Form() {
        preferences.setWeather(WeatherPreviewData::settings());
        inputs.title = "Weather";
        inputs.getSettings = [this] { return preferences.weather(); };
        inputs.setSettings = [this](WeatherSettings settings) {
            preferences.setWeather(std::move(settings));
        };
    }
};

void BM_BuildWeatherSettingsForm(benchmark::State& state) {
    static OffscreenWidgets qt;
    PreviewRenderer renderer;
    Form form;
    for (auto _ : state) {
        auto view = std::make_unique<WeatherSettingsView>(form.inputs, renderer.renderer());
        layOutAtWidth(*view, 480);
        benchmark::DoNotOptimize(view->preview()->image().bitmap.bytes());
    }
}

void BM_StyleChangeRedrawsThePreview(benchmark::State& state) {
    static OffscreenWidgets qt;
    PreviewRenderer renderer;
    Form form;
    WeatherSettingsView view(form.inputs, renderer.renderer());
    layOutAtWidth(view, 480);
    std::size_t style = 0;
    for (auto _ : state) {
        style = (style + 1) % allWeatherBarFormats.size();
        view.stylePicker()->onSelect(style);
        view.refresh();
        benchmark::DoNotOptimize(view.preview()->image().bitmap.bytes());
    }
}

BENCHMARK(BM_BuildWeatherSettingsForm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StyleChangeRedrawsThePreview)->Unit(benchmark::kMicrosecond);

}  // namespace weather_settings_form_benchmarks
}  // namespace varnel

BENCHMARK_MAIN();
