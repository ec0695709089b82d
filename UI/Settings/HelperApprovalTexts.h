#pragma once

#include <optional>
#include <string>
#include <string_view>
#include "UI/Values/HelperApprovalRoad.h"

/// The texts that say how a privileged helper is approved, for the road this machine takes: where
/// systemd runs, registering asks an administrator through polkit, and the catalog's text under
/// `systemdKey` says so; where the supervisor runs, nobody is asked and root approves the service
/// on the supervisor's command line, which the text gives as it runs here. Main thread.
namespace varnel::HelperApprovalTexts {

/// The detail under "Waiting for approval": who approves the service and how.
std::string waiting(const HelperApproval& approval, std::string_view comment);

/// The detail under "Approval refused": who refused the service and what to do next.
std::string denied(const HelperApproval& approval, std::string_view comment);

/// Whether the status row offers the button that asks for the approval again: only where the
/// system asks someone (systemd's polkit); the supervisor's registration asks nobody.
bool offersAsking(HelperApprovalRoad road);

/// The sentence that gives root's command approving the service on the supervisor's road, as it
/// runs here: "As root, run “<command line>”."
std::string rootCommand(const HelperApproval& approval, std::string_view comment);

/// `approval.command` as one line a shell runs as shown: words joined by spaces, each quoted only
/// where a shell would read it otherwise.
std::string commandLine(const HelperApproval& approval);

/// The command line a status row offers to select and copy while the service waits for root or was
/// refused: `commandLine` on the supervisor's road, none where the system asks someone instead (or
/// there is no command).
std::optional<std::string> copiedCommand(const HelperApproval& approval);

}  // namespace varnel::HelperApprovalTexts
