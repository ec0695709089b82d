#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sensors/Access/SMCKey.h"
#include "Sensors/Access/SMCKeyInfo.h"

namespace varnel {

/// How the text of a mapped file becomes the value of its key.
enum class LinuxSensorConversion : std::uint8_t {
    milli,         // one decimal number in thousandths (m°C of hwmon and thermal zones) → units
    whole,         // one decimal number taken as it is (rpm)
    fanMode,       // pwm<N>_enable: 1 → 1 (manual), 2…5 → 0 (automatic), anything else → no value
    fanManual,     // a 0/1 manual flag (applesmc fan<N>_manual) taken as it is
    energyRate,    // files {energy_uj, max_energy_range_uj[, the energy helper's snapshot]}: watts over
                   // the time since the last read; with the snapshot (energy_uj is root's), its
                   // copy of the zone's counter and its instant
    adapterPower,  // files {online, voltage_now, current_now}: µV × µA → W, only while online
    adapterVolts,  // files {online, voltage_now}: µV → V, only while online
    adapterAmps,   // files {online, current_now}: µA → A, only while online
    batteryPower,  // files {status, power_now, voltage_now, current_now}: W, negative while discharging
};

/// One key the Linux sensors publish and where its value comes from.
struct LinuxSensorEntry {
    SMCKey key;
    /// "flt " (4 bytes) for measured values, "ui8 " (1 byte) for counts and modes.
    SMCKeyInfo info;
    LinuxSensorConversion conversion = LinuxSensorConversion::milli;
    /// Absolute paths of the files read, in the order the conversion names them; a file that does
    /// not exist has an empty path (batteryPower only).
    std::vector<std::string> files;
    /// Where the value comes from, for people: "coretemp Package id 0", "nvme Composite" …
    std::string label;

    friend bool operator==(const LinuxSensorEntry&, const LinuxSensorEntry&) = default;
};

/// The sensors of the Linux system under `root` ("/" for the real one) as SMC keys, sorted by key:
///
/// - Temperatures ("flt ", °C): the package from coretemp "Package id 0", else k10temp "Tctl", else
///   the thermal zone of type x86_pkg_temp → Tp0C; coretemp "Core N" (by N) or k10temp "TccdN" (by
///   N) → Tp00, Tp08, Tp0X, Tp0O, Tp0p, Tp0g, Tp0G; amdgpu "edge", "junction", "mem" → Tg6C, Tg6I,
///   Tg76 (nouveau's temp1 → Tg6C); nvme "Composite" and drivetemp's temp1 → TH0x, TH0a, TH0b;
///   iwlwifi → TW0P; applesmc channels under their own labels, which are SMC keys; every other
///   hwmon temperature → "Tx00", "Tx01" … in device order (name, then sysfs device path) and
///   channel order.
/// - Fans (at most 8, in device and channel order): FNum ("ui8 "); F<n>Ac, F<n>Mn, F<n>Mx, F<n>Tg
///   from fan<N>_input, _min, _max, _target (applesmc: _output) ("flt ", rpm); F<n>md ("ui8 ") from
///   pwm<N>_enable (applesmc: fan<N>_manual).
/// - Power ("flt "): PSTR from the RAPL zone named psys; PDTR, VD0R, ID0R from the first USB
///   power-delivery supply; PPBR from the first system battery.
/// - "#KEY" ("ui32"), the number of keys, when there is any other key.
///
/// hwmon devices are told apart by `name` and channel label, never by their hwmonN number, which
/// changes between boots. Thermal zones are read only for the package: every other zone that
/// matters also registers a hwmon device, and reading both would count it twice. A file that
/// cannot be read now (EIO, ENODATA, EAGAIN, EACCES) still gets its key: its reads fail. RAPL's
/// energy_uj is the exception: PSTR only when it can be read, or when it is refused (root-only on
/// many kernels), from the energy helper's snapshot (run/varnel/energy-counters under the root).
std::vector<LinuxSensorEntry> mapLinuxSensors(const std::string& root);

/// One fan channel of a hwmon device: the fan numbered `index` by the sensors and by fan control.
struct LinuxHwmonFan {
    /// 0…7: devices in name order, then sysfs device path; channels by number.
    std::size_t index = 0;
    std::string driver;
    /// The channel number N of fanN_input.
    int channel = 0;
    /// fanN_input, _min, _max; the rpm target (fanN_target, applesmc fanN_output); the mode
    /// (pwmN_enable, applesmc fanN_manual). Empty for a file the device does not have.
    std::string input;
    std::string minimum;
    std::string maximum;
    std::string target;
    std::string mode;
    /// The mode is applesmc's 0/1 manual flag rather than pwmN_enable.
    bool manualFlag = false;
    /// For people: "applesmc fan1".
    std::string label;

    friend bool operator==(const LinuxHwmonFan&, const LinuxHwmonFan&) = default;
};

/// The fans under `root`, at most 8, numbered as the sensors publish them: the one numbering both
/// the sensors map and fan control use, so fan n is the same fan everywhere.
std::vector<LinuxHwmonFan> linuxHwmonFans(const std::string& root);

/// One entry of <root>/sys/class/power_supply.
struct LinuxPowerSupply {
    std::string name;
    std::string folder;
    std::optional<std::string> type;
    std::optional<std::string> scope;
};

/// The power supplies under `root`, in name order.
std::vector<LinuxPowerSupply> linuxPowerSupplies(const std::string& root);

/// The input files of the temperature channels labelled `label` of the hwmon devices named
/// `driver` (a device without labels gives its temp1), in the order of their sysfs device paths.
std::vector<std::string> linuxHwmonTemperatures(const std::string& root, std::string_view driver,
                                                std::string_view label);

/// The folders of the hwmon devices named `driver`, in the order of their sysfs device paths.
std::vector<std::string> linuxHwmonFolders(const std::string& root, std::string_view driver);

/// The folders of the powercap zones under `root` named `name` ("package-0", "psys" …), in zone
/// order.
std::vector<std::string> linuxPowercapZones(const std::string& root, std::string_view name);

/// The key "Tx" + two decimal digits of `index` (0…99); nullopt beyond.
std::optional<SMCKey> unidentifiedTemperatureKey(std::size_t index);

}  // namespace varnel
