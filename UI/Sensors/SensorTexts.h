#pragma once

#include <string>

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

}  // namespace varnel::SensorTexts
