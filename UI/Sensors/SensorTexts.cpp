/*
 * Supplies the localized words of the sensors dropdown and history panel in two kinds. The
 * macro-made members call tr once and keep the result in a function-local static, so they keep the
 * language in force at their first call. The plain functions go through the local text helper and
 * look up again at every call. Functions with a "%@" placeholder look up the template first and
 * then substitute the caller's string into it.
 */
#include "UI/Sensors/SensorTexts.h"

#include "Foundation/TextCatalog.h"
#include "UI/Values/UnicodeText.h"

namespace varnel::SensorTexts {

// A function-local static is initialised once even under concurrent first calls ([stmt.dcl]/4).
#define VARNEL_SENSOR_TEXT(member, english, comment)                   \
    const std::string& member() {                                      \
        static const std::string text = tr(english, english, comment); \
        return text;                                                   \
    }

// Each line expands to a function returning a reference to its static string. The English text is
// passed as both of tr's first two arguments, so the catalog key is exactly these bytes, escapes
// included.
VARNEL_SENSOR_TEXT(battery, "Battery", "Sensors: battery temperature and battery power rows")
VARNEL_SENSOR_TEXT(airflow, "Airflow", "Sensors: airflow temperature row")
VARNEL_SENSOR_TEXT(leftThunderbolt, "Left Thunderbolt", "Sensors: left Thunderbolt temperature row")
VARNEL_SENSOR_TEXT(rightThunderbolt, "Right Thunderbolt", "Sensors: right Thunderbolt temperature row")
VARNEL_SENSOR_TEXT(totalPower, "Total power", "Sensors: power of the whole machine")
VARNEL_SENSOR_TEXT(powerAdapter, "Power adapter", "Sensors: the power adapter's row and history title")
VARNEL_SENSOR_TEXT(adapterVoltage, "Adapter voltage", "Sensors: the power adapter's voltage row")
VARNEL_SENSOR_TEXT(adapterCurrent, "Adapter current", "Sensors: the power adapter's current row")
VARNEL_SENSOR_TEXT(display, "Display", "Sensors: power of the built-in display's backlight (a noun)")
VARNEL_SENSOR_TEXT(displayHelp,
                   "Only the backlight of the built-in display. External displays aren\u2019t included.",
                   "Sensors: tooltip of the display power row")
VARNEL_SENSOR_TEXT(
    exactPowerHelp, "Turn on \u201cExact power\u201d in Settings \u2192 Performance to show this figure.",
    "Sensors: tooltip of the CPU and memory power rows without a figure while exact power is off")
VARNEL_SENSOR_TEXT(internalBus, "Internal bus", "Sensors: voltage of the internal power bus")
VARNEL_SENSOR_TEXT(neuralEngine, "Neural Engine", "Sensors: power row of the processor's neural engine")
VARNEL_SENSOR_TEXT(memory, "Memory", "Sensors: memory power row")
VARNEL_SENSOR_TEXT(temperature, "Temperature", "Sensors: history panel subtitle of a temperature")
VARNEL_SENSOR_TEXT(power, "Power", "Sensors: history panel subtitle of a power figure")
VARNEL_SENSOR_TEXT(voltage, "Voltage", "Sensors: history panel subtitle of a voltage")
VARNEL_SENSOR_TEXT(current, "Current", "Sensors: history panel subtitle of an electric current")
VARNEL_SENSOR_TEXT(fanSpeed, "Fan speed", "Sensors: history panel subtitle of a fan")
VARNEL_SENSOR_TEXT(averageFrequency, "Average frequency", "Sensors: history panel subtitle of a frequency")
VARNEL_SENSOR_TEXT(fans, "Fans", "Sensors: name under the fans gauge")
VARNEL_SENSOR_TEXT(off, "OFF", "Sensors: fans gauge when every fan is stopped")
VARNEL_SENSOR_TEXT(stopped, "Stopped", "Sensors: value of a fan row below 50 rpm")
VARNEL_SENSOR_TEXT(noReadings, "No readings", "Sensors: value of a power row whose energy counter stalled")
VARNEL_SENSOR_TEXT(notUpdatingHelp,
                   "macOS isn\u2019t updating this energy counter. Varnel will show the power again as soon "
                   "as it does.",
                   "Sensors: tooltip of a power row whose energy counter stalled")
VARNEL_SENSOR_TEXT(estimatedHelp,
                   "macOS isn\u2019t updating the CPU energy counter, so this figure comes from another "
                   "sensor in the Mac and is adjusted to come close to what macOS would report.",
                   "Sensors: tooltip of an estimated CPU power row")
VARNEL_SENSOR_TEXT(closesHistory, "Closes the history",
                   "Sensors: spoken hint of the row whose history is pinned")
VARNEL_SENSOR_TEXT(pinsHistory, "Pins the history beside the dropdown", "Sensors: spoken hint of a row")
VARNEL_SENSOR_TEXT(fan, "Fan", "Sensors: the machine's only fan")
VARNEL_SENSOR_TEXT(leftFan, "Left fan", "Sensors: the fan on the left for the person facing the screen")
VARNEL_SENSOR_TEXT(rightFan, "Right fan", "Sensors: the fan on the right for the person facing the screen")

#undef VARNEL_SENSOR_TEXT

namespace {

// Returns a fresh string on each call instead of a cached one, so a view drawn after a language
// change shows the new language.
std::string text(std::string_view english, std::string_view comment) { return tr(english, english, comment); }

}  // namespace

// Shares its English text with temperature() but is looked up anew on every call, while
// temperature() keeps its first result.
std::string temperatureCardTitle() {
    return text("Temperature", "Sensors dropdown: title of the temperature card");
}
// Same English text as fans(), but looked up per call.
std::string fansCardTitle() { return text("Fans", "Sensors dropdown: title of the fans card"); }
std::string powerCardTitle() { return text("Power", "Sensors dropdown: title of the power card"); }
// Same English text as powerAdapter(), but looked up per call.
std::string powerAdapterCardTitle() {
    return text("Power adapter", "Sensors dropdown: title of the power adapter card");
}
std::string voltageCardTitle() { return text("Voltage", "Sensors dropdown: title of the voltage card"); }
std::string frequencyCardTitle() {
    return text("Frequency", "Sensors dropdown: title of the frequency card");
}
std::string otherCardTitle() {
    return text("Other", "Sensors dropdown: title of the unidentified sensors card");
}
// One text serves both the tooltip and the action name.
std::string hideSensor() { return text("Hide sensor", "Sensors dropdown: tooltip of a row's hide button"); }
// The template is substituted after lookup, so a translation can put the title wherever its
// grammar needs; "Hide %@" with "Memory" gives "Hide Memory".
std::string hideRow(std::string_view rowTitle) {
    return substituted(text("Hide %@", "Sensors dropdown, spoken: a row's hide button; %@ is the row title"),
                       "%@", rowTitle);
}
// Same pattern as hideRow: "Show %@" with "Fan" gives "Show Fan".
std::string showRow(std::string_view rowTitle) {
    return substituted(
        text("Show %@",
             "Sensors dropdown: a card's menu item that shows a hidden row again; %@ is the row title"),
        "%@", rowTitle);
}
// The two states of the frequency card's button are separate catalog entries, so each can be
// translated on its own.
std::string hideCPUFrequencyAndPower() {
    return text("Hide CPU Frequency and Power", "Sensors dropdown: button of the frequency card");
}
std::string showCPUFrequencyAndPower() {
    return text("Show CPU Frequency and Power", "Sensors dropdown: button of the frequency card");
}
// Looked up per call like the button texts it sits under.
std::string cpuFiguresCostNote() {
    return text("Reading them uses some CPU while the dropdown is open.",
                "Sensors dropdown: note under the button that shows CPU frequency and power");
}
// "%@ cores" with "Efficiency" gives "Efficiency cores".
std::string clusterCores(std::string_view clusterTitle) {
    return substituted(text("%@ cores", "Sensors dropdown: a CPU cluster's frequency row; %@ is the cluster"),
                       "%@", clusterTitle);
}
// With titleCountsCores set, the title is returned unchanged so the word for cores is not added
// twice. Otherwise a title such as "Performance" goes through the overload above and becomes
// "Performance cores".
std::string clusterCores(const SensorFrequencyRow& row) {
    return row.titleCountsCores ? row.title : clusterCores(row.title);
}
// Pairs with showUnidentifiedSensors, the button's text while the list is closed.
std::string hide() { return text("Hide", "Sensors dropdown: closes the list of unidentified sensors"); }
std::string showUnidentifiedSensors() {
    return text("Show Unidentified Sensors", "Sensors dropdown: opens the list of unidentified sensors");
}
std::string unidentifiedSensorsNote() {
    return text(
        "Sensors on this Mac whose location isn\u2019t known for sure. They\u2019re read only while "
        "they\u2019re in view.",
        "Sensors dropdown: note under the button that shows the unidentified sensors");
}
std::string lookingForSensors() {
    return text("Looking for sensors\u2026", "Sensors dropdown: while the unidentified sensors are searched");
}
// Shown once the search has finished without finding another sensor.
std::string noMoreSensors() {
    return text("There are no more sensors on this Mac.",
                "Sensors dropdown: the search found no other sensor");
}
// The key is inserted as given, so "Sensor %@" with "abc" gives "Sensor abc".
std::string unidentifiedSensor(std::string_view key) {
    return substituted(text("Sensor %@", "Sensors dropdown: an unidentified sensor; %@ is its key"), "%@",
                       key);
}

}  // namespace varnel::SensorTexts
