#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Linux/SysfsFiles.h"

namespace varnel::test {

/// The real files of a fixture tree with the faults of a driver staged on top, from a JSON table
/// (root runs the tests, and root ignores file modes, so modes cannot stage a refusal):
///
///     {"faults": [{"file": "fan1_target", "refuseWrites": 22},
///                 {"file": "fan2_target", "readBack": "1234"},
///                 {"file": "pwm1_enable", "vanishAfter": 3},
///                 {"file": "fan3_target", "showWrittenFromRead": 3}]}
///
/// "file" is matched against the end of a path; without it a fault holds for every file.
/// refuseWrites: every write fails with that errno. readBack: after a write, reads give that text.
/// vanishAfter: after that many reads and writes (of the matched files together), everything
/// fails with ENODEV, as sysfs answers for a device that went away. showWrittenFromRead k: after
/// a write, reads 1 … k−1 still give the text from before it.
class FaultySysfsFiles final : public SysfsFiles {
public:
    /// The files with the faults of `table`; nullptr (and a test failure) for a table that does
    /// not parse.
    static std::unique_ptr<FaultySysfsFiles> fromJSON(std::string_view table);

    std::size_t add(std::string path) override;
    std::expected<std::string, int> read(std::size_t file) override;
    std::expected<void, int> write(std::size_t file, std::string_view text) override;
    const std::string& path(std::size_t file) const override { return files_.path(file); }

private:
    struct Fault {
        std::string file;
        std::optional<int> refuseWrites;
        std::optional<std::string> readBack;
        std::optional<int> vanishAfter;
        int showWrittenFromRead = 0;
        int operations = 0;
    };
    struct State {
        bool written = false;
        int readsSinceWrite = 0;
        std::string before;
    };
    std::vector<Fault*> faultsOf(std::size_t file);
    /// ENODEV once a matched vanishing fault has run out of operations; counts this one.
    bool vanished(const std::vector<Fault*>& faults);

    KernelSysfsFiles files_;
    std::vector<Fault> faults_;
    std::vector<State> states_;
};

}  // namespace varnel::test
