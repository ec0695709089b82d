#pragma once

// The figures of one sampling batch that the menu bar pictures read, in plain types: the sampling
// side (MachineSampling.cpp) fills them from the real readers, the drawing side copies them into
// the dashboard's view models. The two sides live in separate files because the sampling records
// and the view models each declare a `BatteryState` of their own in one namespace. A minimal
// stand-in for the application core's dashboard adapter.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel::render {

struct MachineFigures {
    struct Core {
        std::int64_t id = 0;
        std::int64_t level = 0;
        double usage = 0;
    };
    struct CPU {
        double user = 0;
        double system = 0;
        std::vector<Core> cores;
    };
    struct GPU {
        std::optional<std::string> name;
        std::optional<double> deviceUtilization;
    };
    struct Memory {
        double total = 0, app = 0, wired = 0, compressed = 0, cached = 0, free = 0;
        std::optional<double> pressure;
        int pressureLevel = 0;  // 0 normal, 1 warning, 2 critical
        double usedFraction = 0;
    };
    struct Interface {
        std::string id;
        std::string name;
        int kind = 4;  // 0 wifi, 1 ethernet, 2 thunderbolt, 3 vpn, 4 other
        bool isPrimary = false;
    };
    struct Network {
        double in = 0, out = 0;
        std::optional<bool> isConnected;
        std::vector<Interface> interfaces;
    };
    struct Volume {
        std::string id;
        std::string name;
        double total = 0, available = 0;
        bool isInternal = false;
        bool isBoot = false;
    };
    struct Disks {
        double read = 0, write = 0;
        std::vector<Volume> volumes;
    };
    struct Battery {
        double level = 0;
        int state = 0;  // 0 discharging, 1 charging, 2 charged, 3 plugged in, not charging
        std::optional<double> timeRemaining;
    };

    std::chrono::system_clock::time_point timestamp{};
    std::optional<CPU> cpu;
    std::optional<GPU> gpu;
    std::optional<Memory> memory;
    std::optional<Network> network;
    std::optional<Disks> disks;
    std::optional<Battery> battery;
    bool batteryUnavailable = false;
};

/// Runs the sampling engine with this machine's readers at `interval` for `batches` batches and
/// hands each batch's figures to `onBatch` on the calling thread. False, with a line on standard
/// error, when the run could not finish.
bool sampleMachine(std::chrono::seconds interval, int batches,
                   const std::function<void(const MachineFigures&)>& onBatch);

}  // namespace varnel::render
