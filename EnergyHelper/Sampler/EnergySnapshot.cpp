/*
 * Turns an EnergySnapshot into its text form and publishes text by replacing a file through a
 * temporary and a rename.
 */
#include "EnergyHelper/Sampler/EnergySnapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace varnel {

std::string EnergySnapshot::text() const {
    // For example, boot time 12000000005 and sample 3 give the header "varnel-energy 1 12000000005
    // 3", followed by one line per zone.
    std::string text = "varnel-energy 1 " + std::to_string(bootTime) + " " + std::to_string(sample) + "\n";
    for (const auto& [zone, reading] : zones)
        text += zone.folder + " " + zone.name + " " + std::to_string(reading.energy) + " " +
                std::to_string(reading.maxRange) + "\n";
    return text;
}

std::expected<void, std::string> writeFileAtomically(const std::string& path, const std::string& text) {
    std::string temporary = path + ".XXXXXX";
    // mkostemp writes the generated name into temporary in place, so the error messages and the
    // unlink calls use the file's real name.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected("cannot create " + temporary + ": " + std::strerror(errno));
    const auto fail = [&](const char* what) {
        const std::string reason = std::string(what) + " " + temporary + ": " + std::strerror(errno);
        close(fd);
        unlink(temporary.c_str());
        return std::unexpected(reason);
    };
    std::size_t written = 0;
    // Repeats until every byte is written, so partial writes are handled; a return of 0 counts as
    // a failure so the loop cannot spin.
    while (written < text.size()) {
        const auto count = write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return fail("cannot write");
        written += static_cast<std::size_t>(count);
    }
    // mkostemp creates the file 0600, and readers other than root need 0644.
    if (fchmod(fd, 0644) != 0) return fail("cannot set the mode of");
    // The error from close is reported as a write error; the temporary is removed either way.
    if (close(fd) != 0) {
        const std::string reason = "cannot write " + temporary + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return std::unexpected(reason);
    }
    // The temporary sits in the same folder, so rename replaces the old file in one step.
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = "cannot replace " + path + ": " + std::strerror(errno);
        unlink(temporary.c_str());
        return std::unexpected(reason);
    }
    return {};
}

}  // namespace varnel
