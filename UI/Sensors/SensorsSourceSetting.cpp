#include "UI/Sensors/SensorsSourceSetting.h"

#include "Foundation/TextCatalog.h"
#include "UI/Values/UnicodeText.h"
#include "UI/Values/VNFormat.h"
#include "UI/ViewModels/GPUViewModel.h"

namespace varnel {

std::string title(SensorsSourceSetting source) {
    constexpr std::string_view comment = "Sensors settings: a sensor source";
    switch (source) {
        case SensorsSourceSetting::smc:
            return tr("System Management Controller (SMC)", "System Management Controller (SMC)", comment);
        case SensorsSourceSetting::ioReportCPU:
            return tr("CPU frequency and power", "CPU frequency and power", comment);
        case SensorsSourceSetting::ioReportGPU:
            return tr("GPU frequency and power", "GPU frequency and power", comment);
        case SensorsSourceSetting::hid:
            return tr("Temperature sensors (HID)", "Temperature sensors (HID)", comment);
    }
    return {};
}

std::string detailText(SensorsSourceSetting source) {
    constexpr std::string_view comment = "Sensors settings: what a sensor source reads or costs";
    switch (source) {
        case SensorsSourceSetting::smc:
            return tr("Temperatures, fans, and power.", "Temperatures, fans, and power.", comment);
        case SensorsSourceSetting::ioReportCPU:
            return tr("Each reading uses about 4\u202Fms of CPU time.",
                      "Each reading uses about 4\u202Fms of CPU time.", comment);
        case SensorsSourceSetting::ioReportGPU:
            return substituted(tr("Each reading uses about %@\u202Fms of CPU time.",
                                  "Each reading uses about %@\u202Fms of CPU time.", comment),
                               "%@", VNFormat::number(0.1, 1));
        case SensorsSourceSetting::hid:
            return tr("Temperatures the SMC doesn\u2019t provide.",
                      "Temperatures the SMC doesn\u2019t provide.", comment);
    }
    return {};
}

std::string notice(SensorsSourceSetting source, SensorsSourceProblem problem, EnergyCounterAccess counters,
                   bool graphicsProcessor) {
    constexpr std::string_view comment = "Sensors dropdown: notice above the cards; %@ is the source's title";
    if (problem == SensorsSourceProblem::notResponding)
        return substituted(tr("%@: not responding; Varnel will try again when the Mac wakes",
                              "%@: not responding; Varnel will try again when the Mac wakes", comment),
                           "%@", title(source));
    // Without a graphics processor there is nothing for the GPU source to read, whatever the energy
    // counters give: the notice says that, in the words the Sensors page uses.
    if (source == SensorsSourceSetting::ioReportGPU && !graphicsProcessor) return gpuUnavailableText();
    // What each Linux back end needs and did not find: the hardware monitors read hwmon, thermal
    // zones and power supplies; the CPU and GPU sources need their energy counters and, for the GPU,
    // the driver's frequency states; the HID stand-in reads battery and NVMe temperatures. The
    // counters' line names what stands in the way on this machine: none exist (no powercap energy
    // zone; no helper or root changes that), only an administrator may read them (the next step is
    // the exact power switch, whose helper reads them), or they gave nothing although readable.
    std::string format;
    switch (source) {
        case SensorsSourceSetting::smc:
            format = tr("%@: no hwmon temperatures or fans", "%@: no hwmon temperatures or fans", comment);
            break;
        case SensorsSourceSetting::ioReportCPU:
        case SensorsSourceSetting::ioReportGPU: {
            const bool gpu = source == SensorsSourceSetting::ioReportGPU;
            switch (counters) {
                case EnergyCounterAccess::absent:
                    format = tr("%@: this computer exposes no energy counters to the system",
                                "%@: this computer exposes no energy counters to the system", comment);
                    break;
                case EnergyCounterAccess::administratorOnly:
                    format =
                        tr("%@: only an administrator may read the energy counters; turn on "
                           "\u201CExact power\u201D in Settings \u2192 Performance",
                           "%@: only an administrator may read the energy counters; turn on "
                           "\u201CExact power\u201D in Settings \u2192 Performance",
                           comment);
                    break;
                case EnergyCounterAccess::readable:
                    format =
                        gpu ? tr("%@: no GPU frequency from the driver, or no energy counter gave a figure",
                                 "%@: no GPU frequency from the driver, or no energy counter gave a figure",
                                 comment)
                            : tr("%@: no energy counter gave a figure", "%@: no energy counter gave a figure",
                                 comment);
                    break;
            }
            break;
        }
        case SensorsSourceSetting::hid:
            format = tr("%@: no battery or NVMe drive temperatures",
                        "%@: no battery or NVMe drive temperatures", comment);
            break;
    }
    return substituted(format, "%@", title(source));
}

}  // namespace varnel
