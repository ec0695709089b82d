/*
 * Presents the hwmon fans and temperature sensors under a root as SMC-style keys. make registers
 * each key's sysfs file with the SysfsFiles store and records, in entries_, the key's kind, size,
 * type and file index; keyInfo, read and write then look keys up there. Reads go through number,
 * which turns the file's integer into the key's meaning and then into one byte or four
 * little-endian float bytes. Writes go the other way, turning bytes into the text the driver
 * expects. The pwm automatic mode each fan had when make ran is kept in its entry, and both writes
 * of 0 and modeFiles use it.
 */
#include "Platform/Linux/HwmonFanSMC.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "Sensors/Access/SMCDataType.h"

namespace varnel {

namespace {

// Four-byte floats serve the rpm, target and temperature keys; one-byte integers serve the fan
// count and the two mode kinds, as add chooses.
constexpr FanSMCKeyInfo floatInfo{4, SMCDataType::float_, 0};
constexpr FanSMCKeyInfo byteInfo{1, SMCDataType::uint8, 0};

/// The whole decimal number at the start of a sysfs text, with only blanks after it.
std::optional<long long> integerText(std::string_view text) {
    // Only trailing blanks and newlines are trimmed, and from_chars does not skip leading ones, so
    // "2500\n" gives 2500 while " 12" is rejected.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text after the digits, such as "12abc", fails the end check, and an empty text yields
    // nothing.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

/// The integer a file holds now; nullopt when it cannot be read or holds no integer.
std::optional<long long> readInteger(SysfsFiles& files, std::size_t file) {
    const std::expected<std::string, int> text = files.read(file);
    if (!text) return std::nullopt;
    return integerText(*text);
}

SMCBytes floatValueBytes(double value) {
    // The value is narrowed to float, and its bits go out least significant byte first: 1.0 (bits
    // 0x3F800000) becomes {0x00, 0x00, 0x80, 0x3F}.
    const auto word = std::bit_cast<std::uint32_t>(static_cast<float>(value));
    return SMCBytes{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                    static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

std::optional<float> floatOf(const SMCBytes& bytes) {
    // Reassembles the word in the byte order floatValueBytes writes. The last byte is widened to
    // unsigned before the shift by 24, since as an int its high bit would land in the sign bit.
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(
        bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24));
    // NaN and infinities count as no number, so write refuses a target given as either.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// These errnos mean the driver turned the value down, and write passes them back as refused; any
// other errno makes the call count as failed.
bool isRefusal(int error) { return error == EINVAL || error == ERANGE || error == EACCES || error == EPERM; }

std::string line(long long value) { return std::to_string(value) + "\n"; }

/// "F", the fan's number (0…7) and a two-character suffix.
SMCKey hwmonFanKey(std::size_t index, std::string_view suffix) {
    // The digit is '0' plus the index, so fan 3 with "Tg" gives "F3Tg".
    const char text[] = {'F', static_cast<char>('0' + index), suffix[0], suffix[1]};
    return SMCKey(*smcFourCharCode(std::string_view(text, 4)));
}

}  // namespace

HwmonFanSMC::HwmonFanSMC(std::vector<LinuxHwmonFan> fans, std::unique_ptr<SysfsFiles> files)
    : fans_(std::move(fans)), files_(std::move(files)) {}

void HwmonFanSMC::add(SMCKey key, Kind kind, const std::string& path) {
    // The count, pwmMode and manualFlag kinds are one byte wide; the rest are floats. An empty
    // path, used only for FNum, registers no file and leaves index 0, and every entry starts with
    // automatic mode 2.
    const bool byte = kind == Kind::count || kind == Kind::pwmMode || kind == Kind::manualFlag;
    entries_[key] = {kind, byte ? byteInfo : floatInfo, path.empty() ? 0 : files_->add(path), 2};
}

std::unique_ptr<HwmonFanSMC> HwmonFanSMC::make(const std::string& root, std::unique_ptr<SysfsFiles> files) {
    if (!files) files = std::make_unique<KernelSysfsFiles>();
    std::unique_ptr<HwmonFanSMC> smc(new HwmonFanSMC(linuxHwmonFans(root), std::move(files)));
    // FNum needs no file, because number answers it from fans_.size().
    if (!smc->fans_.empty()) smc->add(smcKey("FNum"), Kind::count, {});
    for (const LinuxHwmonFan& fan : smc->fans_) {
        const auto key = [&](std::string_view suffix) { return hwmonFanKey(fan.index, suffix); };
        smc->add(key("Ac"), Kind::rpm, fan.input);
        if (!fan.minimum.empty()) smc->add(key("Mn"), Kind::rpm, fan.minimum);
        if (!fan.maximum.empty()) smc->add(key("Mx"), Kind::rpm, fan.maximum);
        // A fan lacking either its target or its mode file gets only read-only rpm keys, so it is
        // never driven.
        if (fan.target.empty() || fan.mode.empty()) continue;
        smc->add(key("Tg"), Kind::target, fan.target);
        // A fan with a 0/1 manual flag rather than a pwm enable needs no remembered automatic
        // mode.
        if (fan.manualFlag) {
            smc->add(key("md"), Kind::manualFlag, fan.mode);
            continue;
        }
        // The automatic mode the driver was in at start is the one a return to automatic restores.
        smc->add(key("md"), Kind::pwmMode, fan.mode);
        Entry& entry = smc->entries_[key("md")];
        // Reads the mode the driver is in now and keeps it only when it is 2…5, so a fan found in
        // manual (1) or in another mode keeps the default 2.
        const std::optional<long long> mode = readInteger(*smc->files_, entry.file);
        if (mode && *mode >= 2 && *mode <= 5) entry.automaticMode = static_cast<int>(*mode);
    }
    // Temperature keys come from the sensors map, and only entries read from a single file in
    // milli-units qualify, which number then divides by 1000.
    for (const LinuxSensorEntry& entry : mapLinuxSensors(root)) {
        if (entry.conversion == LinuxSensorConversion::milli && entry.files.size() == 1)
            smc->add(entry.key, Kind::temperature, entry.files[0]);
    }
    // With neither a fan nor a usable temperature there is nothing to serve.
    if (smc->entries_.empty()) return nullptr;
    return smc;
}

std::optional<FanSMCKeyInfo> HwmonFanSMC::keyInfo(SMCKey key) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    // A device that went away takes its files with it: its keys are unknown from then on, so the
    // helper sees a key that no longer fits rather than retrying writes into nothing.
    if (found->second.kind != Kind::count && ::access(files_->path(found->second.file).c_str(), F_OK) != 0) {
        return std::nullopt;
    }
    return found->second.info;
}

std::optional<double> HwmonFanSMC::number(const Entry& entry) {
    if (entry.kind == Kind::count) return static_cast<double>(fans_.size());
    const std::optional<long long> value = readInteger(*files_, entry.file);
    if (!value) return std::nullopt;
    switch (entry.kind) {
        case Kind::temperature:
            // Millidegrees become degrees: 45500 reads as 45.5.
            return static_cast<double>(*value) / 1000;
        case Kind::pwmMode:
            // The pwm enable maps onto the helper's flag: 1 (manual) reads as 1, any automatic
            // mode 2…5 reads as 0, and any other value, such as 0, is unreadable.
            if (*value == 1) return 1;
            if (*value >= 2 && *value <= 5) return 0;
            return std::nullopt;
        case Kind::manualFlag:
            if (*value == 0 || *value == 1) return static_cast<double>(*value);
            return std::nullopt;
        default:
            return static_cast<double>(*value);
    }
}

std::optional<SMCBytes> HwmonFanSMC::read(SMCKey key, SMCKeyInfo info) {
    if (info.size < 1 || info.size > SMCBytes::capacity) return std::nullopt;
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    const std::optional<double> value = number(found->second);
    if (!value) return std::nullopt;
    // A byte key goes out as one byte of the value, and every other key as a four-byte float.
    if (found->second.info.type == SMCDataType::uint8) return SMCBytes{static_cast<std::uint8_t>(*value)};
    return floatValueBytes(*value);
}

SMCWriteOutcome HwmonFanSMC::write(SMCKey key, std::uint32_t size, const SMCBytes& bytes) {
    if (size < 1 || size > SMCBytes::capacity) return SMCWriteOutcome::callFailed();
    const auto found = entries_.find(key);
    // 0x84 is the result byte given for a key without an entry.
    if (found == entries_.end()) return SMCWriteOutcome::refused(0x84);
    const Entry& entry = found->second;
    if (size != entry.info.size) return SMCWriteOutcome::refused(EINVAL);

    std::string text;
    switch (entry.kind) {
        case Kind::target: {
            const std::optional<float> rpm = floatOf(bytes);
            // Far beyond any fan, and within what rounding to an integer can hold.
            if (!rpm || *rpm < 0 || *rpm > 1e6f) return SMCWriteOutcome::refused(EINVAL);
            // The rpm is rounded to the nearest whole number: 1234.6 is written as "1235\n".
            text = line(std::llround(*rpm));
            break;
        }
        case Kind::pwmMode:
            if (bytes[0] > 1) return SMCWriteOutcome::refused(EINVAL);
            // Writing 0 restores the mode read at start, so a fan found in mode 3 gets "3\n",
            // while writing 1 selects manual.
            text = line(bytes[0] == 1 ? 1 : entry.automaticMode);
            break;
        case Kind::manualFlag:
            if (bytes[0] > 1) return SMCWriteOutcome::refused(EINVAL);
            text = line(bytes[0]);
            break;
        default:
            // Count, rpm and temperature keys are read-only.
            return SMCWriteOutcome::refused(EACCES);
    }
    const std::expected<void, int> written = files_->write(entry.file, text);
    if (written) return SMCWriteOutcome::accepted();
    // Only the four refusal errnos reach the cast, and each of them is small enough for one result
    // byte.
    return isRefusal(written.error()) ? SMCWriteOutcome::refused(static_cast<std::uint8_t>(written.error()))
                                      : SMCWriteOutcome::callFailed();
}

std::vector<FanModeFile> HwmonFanSMC::modeFiles() const {
    std::vector<FanModeFile> files;
    for (const LinuxHwmonFan& fan : fans_) {
        const auto found = entries_.find(hwmonFanKey(fan.index, "md"));
        if (found == entries_.end()) continue;
        const Entry& entry = found->second;
        // Pairs each drivable fan's mode file with the text that returns it to automatic: the pwm
        // mode read at start, or "0\n" for a manual flag. Fans without an md entry are skipped.
        files.push_back({found->first, files_->path(entry.file),
                         line(entry.kind == Kind::pwmMode ? entry.automaticMode : 0)});
    }
    return files;
}

}  // namespace varnel
