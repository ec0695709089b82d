#pragma once

#include "UI/Dropdown/CopyConfirmations.h"
#include "UI/Dropdown/NetworkInterfacesContent.h"
#include "UI/Dropdown/ViewEnvironment.h"
#include "UI/Qt/Dropdown/ContentCard.h"

namespace varnel {

class Clipboard;
class Executor;

/// The network dropdown's "Interfaces" card: the column header (or why there is none), a row per
/// interface with its kind symbol (tinted for the primary one), "name (id)", its copyable local
/// address or "No address" and its rates; a divider; the public address row; the session totals.
/// The buttons of the public address row call the environment's actions. The "Copied" confirmation
/// of each address is kept per interface id (the public one under "public"), so a rebuild keeps it.
/// Main thread.
class NetworkInterfacesCard final : public ContentCard<NetworkInterfacesContent> {
public:
    NetworkInterfacesCard(const NetworkViewModel& model, bool publicAddressEnabled,
                          ViewEnvironment environment, Clipboard& clipboard, Executor& executor,
                          QWidget* parent = nullptr);

    CopyConfirmations& confirmations() noexcept { return *confirmations_; }

private:
    NetworkInterfacesCard(const NetworkViewModel& model, bool publicAddressEnabled,
                          ViewEnvironment environment, Clipboard& clipboard, Executor& executor,
                          std::shared_ptr<CopyConfirmations> confirmations, QWidget* parent);

    std::shared_ptr<CopyConfirmations> confirmations_;
};

}  // namespace varnel
