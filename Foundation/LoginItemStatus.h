#pragma once

namespace varnel {

/// The registration status of the application's login item (launch at login). A value beyond the
/// four cases (read from elsewhere) counts as none of them.
enum class LoginItemStatus { notRegistered = 0, enabled = 1, requiresApproval = 2, notFound = 3 };

}  // namespace varnel
