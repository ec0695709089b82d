// varnel-sensors: prints, as one JSON document on standard output, how this Linux system's files
// map onto the sensors' keys and channels (key ← file, label), the hardware description, and N
// passes of the sensors provider at the demand of the open sensors dropdown with CPU and GPU
// detail. A system without sensors is reported in the document's "notice", not as a failure.
// Exit status 2 for bad options, 1 when the output could not be written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "Foundation/JSONText.h"
#include "Platform/Linux/LinuxSensorsBackends.h"
#include "Platform/Simulated/SimulatedSensorMachine.h"
#include "Sensors/SensorsProvider.h"
#include "Tools/SensorsReport.h"

namespace {

using namespace varnel;

constexpr const char* usage = "usage: varnel-sensors [--root DIR] [--passes N] [--simulated m5-max]\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const auto options = parseSensorsToolOptions(arguments);
    if (!options) {
        std::fprintf(stderr, "varnel-sensors: %s\n%s", options.error().c_str(), usage);
        return 2;
    }

    nlohmann::ordered_json document;
    SensorsBackends backends;
    if (options->simulated) {
        if (*options->simulated != "m5-max") {
            std::fprintf(stderr, "varnel-sensors: no simulated machine %s\n%s", options->simulated->c_str(),
                         usage);
            return 2;
        }
        auto machine = SimulatedSensorMachine::m5Max();
        if (!machine) {
            std::fprintf(stderr, "varnel-sensors: %s\n", machine.error().c_str());
            return 1;
        }
        document["simulated"] = *options->simulated;
        backends = machine->backends(PSVRCalibrationStore::none());
    } else {
        document["root"] = options->root;
        document["mapping"] = linuxSensorsMappingJSON(options->root);
        backends = linuxSensorsBackends(options->root, PSVRCalibrationStore::none());
    }
    document["hardware"] = hardwareDescriptionJSON(backends.hardware());

    SensorsProvider provider(backends);
    provider.update(sensorsToolDemand());
    nlohmann::ordered_json passes = nlohmann::ordered_json::array();
    for (int pass = 0; pass < options->passes; ++pass) {
        // The CPU detail cadence is 1.9 s; passes 2 s apart give every source a delta.
        if (pass > 0) std::this_thread::sleep_for(std::chrono::seconds(2));
        SampleContext context;
        context.date = std::chrono::system_clock::now();
        context.instant = ContinuousClock::now();
        context.demand = Demand::visible;
        context.maxBaselineAge = std::chrono::seconds(5);
        if (provider.needsBaseline(context)) provider.takeBaseline(context);
        const std::optional<SensorsSample> sample = provider.sample(context);
        passes.push_back(sample ? sensorsSampleJSON(*sample) : nlohmann::ordered_json(nullptr));
    }
    document["passes"] = std::move(passes);

    const std::string text = jsonText(document, 2) + "\n";
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "varnel-sensors: cannot write the output: %s\n",
                     std::strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    return 0;
}
