#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Linux/LinuxSensorMap.h"
#include "Platform/Linux/SysfsFiles.h"
#include "Sensors/Access/FanSMC.h"

namespace varnel {

/// The fan helper's controller on Linux: the fans of the hwmon devices under a root folder, as the
/// keys the helper knows. Fans are numbered as the sensors number them (linuxHwmonFans), so fan n
/// is the application's fan n.
///
/// | key             | type   | file                                                            |
/// |-----------------|--------|-----------------------------------------------------------------|
/// | FNum            | "ui8 " | the number of fans                                              |
/// | F<n>Ac          | "flt " | fanN_input (read only)                                          |
/// | F<n>Mn, F<n>Mx  | "flt " | fanN_min, fanN_max (read only)                                  |
/// | F<n>Tg          | "flt " | fanN_target (applesmc fanN_output), written as whole rpm        |
/// |                 |        | rounded to nearest                                              |
/// | F<n>md          | "ui8 " | pwmN_enable: 1 manual, 2…5 automatic; writing 0 writes the      |
/// |                 |        | automatic mode read at start (else 2); applesmc fanN_manual 0/1 |
/// | temperatures    | "flt " | the sensors map's temperature keys, m°C → °C (read only)        |
///
/// A fan without both a mode attribute and an rpm target has neither F<n>Tg nor F<n>md: a
/// pwm-only fan is never driven, since a duty cycle cannot meet a confirmed rpm read-back. A
/// refusal of the driver (EINVAL, ERANGE, EACCES, EPERM) is `refused` with the errno as result
/// byte; a device that went away or failed (ENODEV, ENXIO, ENOENT, EIO, any other) is
/// `callFailed`. An unknown key is refused with 0x84, a size other than the key's with EINVAL,
/// a write to a read-only key with EACCES. One thread at a time (the helper's controller lock).
class HwmonFanSMC final : public FanSMC {
public:
    /// The back end of the system under `root` ("/" for the real one), its files through `files`
    /// (the kernel's own when none is given); nullptr when there is neither a fan nor a
    /// temperature.
    static std::unique_ptr<HwmonFanSMC> make(const std::string& root,
                                             std::unique_ptr<SysfsFiles> files = nullptr);

    /// The key's info; nullopt for an unknown key and for one whose file is gone (its device went
    /// away).
    std::optional<FanSMCKeyInfo> keyInfo(SMCKey key) override;
    std::optional<SMCBytes> read(SMCKey key, SMCKeyInfo info) override;
    SMCWriteOutcome write(SMCKey key, std::uint32_t size, const SMCBytes& bytes) override;
    /// The mode file and automatic text ("2\n", "0\n" …) of each fan that can be driven.
    std::vector<FanModeFile> modeFiles() const override;

    /// The fans, numbered as the sensors number them.
    const std::vector<LinuxHwmonFan>& fans() const noexcept { return fans_; }

private:
    enum class Kind : std::uint8_t { count, rpm, target, pwmMode, manualFlag, temperature };
    struct Entry {
        Kind kind = Kind::count;
        FanSMCKeyInfo info;
        std::size_t file = 0;
        /// pwmMode: the automatic mode written for 0.
        int automaticMode = 2;
    };

    HwmonFanSMC(std::vector<LinuxHwmonFan> fans, std::unique_ptr<SysfsFiles> files);
    void add(SMCKey key, Kind kind, const std::string& path);
    std::optional<double> number(const Entry& entry);

    std::vector<LinuxHwmonFan> fans_;
    std::unique_ptr<SysfsFiles> files_;
    std::unordered_map<SMCKey, Entry> entries_;
};

}  // namespace varnel
