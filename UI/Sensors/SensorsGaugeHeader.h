#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "UI/Charts/RingFigure.h"
#include "UI/Drawing/TextMeasurer.h"
#include "UI/Sensors/SensorTemperatureKind.h"
#include "UI/Values/ColorPair.h"
#include "UI/Values/PaletteColor.h"

namespace varnel {

class SensorsViewModel;

/// The share of a ring filled for `value`: 0 for a negative or undefined value, else the value up
/// to 1 rounded to the nearest 1/200 (halves away from zero). Every sensors ring passes through it.
double ringFraction(double value) noexcept;

/// The colour of the fan rings: the palette's slate.
inline constexpr AdaptiveColor fanGaugeColor = color(PaletteColor::slate);

/// A ring's filled share and colour.
struct RingStyle {
    double value = 0;
    AdaptiveColor color{};
    friend bool operator==(const RingStyle&, const RingStyle&) = default;
};

/// The accessory ring of a temperature row: empty in `VNColor.track` without a temperature, else
/// `ringFraction(t / 110)` in critical, warning or ok by the kind's thresholds.
RingStyle temperatureRing(SensorTemperatureKind kind, std::optional<double> celsius) noexcept;

/// The accessory ring of a fan row: the fan's level in its range, in `fanGaugeColor`.
RingStyle fanRing(double level) noexcept;

/// A figure text split at its first narrow no-break space (U+202F): the number before it, the unit
/// after it (none without the character).
struct SplitFigure {
    std::string figure;
    std::optional<std::string> unit;
    friend bool operator==(const SplitFigure&, const SplitFigure&) = default;
};
SplitFigure splitFigure(std::string_view text);

/// The gauge header at the top of the sensors dropdown: up to three large rings, CPU and GPU
/// temperature and fan speed. The rules here are Qt-free; the widget draws the items.
class SensorsGaugeHeader {
public:
    /// One ring of the header. Compared field by field.
    struct Item {
        /// The row whose history the ring opens: "temperature.cpu", "temperature.gpu", "fan.<i>".
        std::string id;
        std::string title;
        /// The figure with its unit after U+202F, a state word, or an em dash.
        std::string value;
        /// `value` is a state word ("OFF"), not a figure.
        bool isState = false;
        double fraction = 0;
        AdaptiveColor color{};
        RingFigure figure{};
        friend bool operator==(const Item&, const Item&) = default;
    };

    /// The ring's side and stroke, its opening at the bottom, and the space between its parts.
    static constexpr double ringSize = 84;
    static constexpr double lineWidth = 7;
    static constexpr double gap = 80;
    static constexpr double spacing = 4;

    /// The figure size fitting rule: from 23.5 pt down by 0.5 pt while the template is wider than
    /// 51.8 pt in `roundedFigureFont`, ending at 14 pt at the lowest.
    static constexpr double largestFigure = 23.5;
    static constexpr double smallestFigure = 14;
    static constexpr double figureWidth = 51.8;
    static double figureSize(std::string_view templateText, const TextMeasurer& measurer);

    /// The two figure sizes, each fitted once on first use and kept.
    class Figures {
    public:
        RingFigure temperature(const TextMeasurer& measurer);
        RingFigure fan(const TextMeasurer& measurer);
        /// How many templates have been fitted so far.
        std::size_t fittings() const noexcept { return fittings_; }

    private:
        std::optional<RingFigure> temperature_;
        std::optional<RingFigure> fan_;
        std::size_t fittings_ = 0;
    };
    /// The figures of the process, fitted on the main thread the first time the header draws.
    static Figures& sharedFigures();
    static constexpr std::string_view temperatureTemplate = "888";
    static constexpr std::string_view fanTemplate = "8888";

    /// The header's rings for the model now, in order CPU, GPU (unless the model's GPU reader found
    /// no graphics processor, `offersGPU`) and, when there are fans, fans.
    static std::vector<Item> items(const SensorsViewModel& model, Figures& figures,
                                   const TextMeasurer& measurer);
};

}  // namespace varnel
