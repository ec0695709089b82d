#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace varnel::test {

/// Runs `body` as the user nobody (uid and gid 65534) in a forked child, as a user the kernel
/// refuses root's files to: the child's failures are what `body` returns, one line each, printed by
/// the parent. Empty when `body` returned none; "(the child did not run to its end)" when it did
/// not. Files the child must reach need modes that let nobody reach them.
std::string failuresAsNobody(const std::function<std::string()>& body);

/// Collects the checks of a child's body: `check(false, "what")` notes "what".
struct ChildChecks {
    std::string failures;
    void check(bool passed, const std::string& what) {
        if (!passed) failures += what + "\n";
    }
};

/// A snapshot of the energy helper's sampler in its published form: the header with `bootTime`
/// (ns) and sample 1, then the given zone lines.
std::string energySnapshotText(std::int64_t bootTime, const std::string& zoneLines);

}  // namespace varnel::test
