#pragma once

#include <string>
#include <string_view>

#include "UI/Sensors/SensorFrequencyRow.h"

/// The shared user-facing words of the sensors dropdown and of a sensor's history panel. Each
/// member is looked up in the text catalog on first use, in the language then in force, and kept
/// for the life of the process (the first read creates it exactly once, also when two threads ask
/// at the same moment). The English text is the catalog key, byte for byte.
namespace varnel::SensorTexts {

const std::string& battery();
const std::string& airflow();
const std::string& leftThunderbolt();
const std::string& rightThunderbolt();
const std::string& totalPower();
const std::string& powerAdapter();
const std::string& adapterVoltage();
const std::string& adapterCurrent();
/// The built-in display's backlight power (a noun).
const std::string& display();
const std::string& displayHelp();
/// The tooltip of a CPU or memory power row without a figure while exact power is off.
const std::string& exactPowerHelp();
const std::string& internalBus();
const std::string& neuralEngine();
const std::string& memory();
const std::string& temperature();
const std::string& power();
const std::string& voltage();
const std::string& current();
const std::string& fanSpeed();
const std::string& averageFrequency();
const std::string& fans();
/// The fans gauge when every fan is stopped.
const std::string& off();
/// A fan row below 50 rpm.
const std::string& stopped();
const std::string& noReadings();
const std::string& notUpdatingHelp();
const std::string& estimatedHelp();
const std::string& closesHistory();
const std::string& pinsHistory();
/// The machine's only fan.
const std::string& fan();
/// The fan on the left for the person facing the screen.
const std::string& leftFan();
const std::string& rightFan();

// The texts written directly into the dropdown's views, looked up again at every call so that a
// view drawn after a change of language shows the new language. "CPU" and "GPU" are never
// translated and have no entry here.

/// Card titles: "Temperature", "Fans", "Power", "Power adapter", "Voltage", "Frequency", "Other".
std::string temperatureCardTitle();
std::string fansCardTitle();
std::string powerCardTitle();
std::string powerAdapterCardTitle();
std::string voltageCardTitle();
std::string frequencyCardTitle();
std::string otherCardTitle();
/// "Hide sensor": the tooltip of a row's hide button and the name of its hide action.
std::string hideSensor();
/// "Hide %@" with the row's title: the spoken label of a row's hide button.
std::string hideRow(std::string_view rowTitle);
/// "Show %@" with a hidden row's title: an item of its card's shortcut menu.
std::string showRow(std::string_view rowTitle);
/// The frequency card's button: "Hide CPU Frequency and Power" or "Show CPU Frequency and Power".
std::string hideCPUFrequencyAndPower();
std::string showCPUFrequencyAndPower();
/// "Reading them uses some CPU while the dropdown is open."
std::string cpuFiguresCostNote();
/// "%@ cores" with a CPU cluster's title.
std::string clusterCores(std::string_view clusterTitle);
/// The title of a CPU frequency row: its title when that is already a core count, else "%@ cores"
/// with it.
std::string clusterCores(const SensorFrequencyRow& row);
/// "Hide": the unidentified-sensors card's button while the list is open.
std::string hide();
std::string showUnidentifiedSensors();
/// The note under the button that shows the unidentified sensors.
std::string unidentifiedSensorsNote();
/// "Looking for sensors…" (U+2026).
std::string lookingForSensors();
std::string noMoreSensors();
/// "Sensor %@" with an unidentified sensor's key.
std::string unidentifiedSensor(std::string_view key);

}  // namespace varnel::SensorTexts
