#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

/// Who approves the privileged helpers on this machine, as the approval texts name it: systemd,
/// which asks an administrator through polkit when the program registers a helper, or the helpers'
/// supervisor (`varnel-services`, where systemd is not running), whose registrations root approves
/// on its command line. Fixed for a run.
enum class HelperApprovalRoad : std::uint8_t { systemd, supervisor };

/// Where a helper's approval stands while it has none: asked for and not yet answered, or refused
/// (root's `deny` on the supervisor's road, an administrator's refusal through polkit on systemd's).
enum class HelperApprovalState : std::uint8_t { waiting, denied };

/// How one helper is approved here: the road, the helper's service name and, on the supervisor's
/// road, root's command line that approves it, word by word, as it runs here (the supervisor's
/// full path, and its configuration file where that isn't the default).
struct HelperApproval {
    HelperApprovalRoad road = HelperApprovalRoad::systemd;
    std::string service;
    std::vector<std::string> command;
};

}  // namespace varnel
