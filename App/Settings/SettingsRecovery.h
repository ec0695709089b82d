#pragma once

#include <string>
#include <string_view>

#include "Foundation/DefaultsDocument.h"
#include "Foundation/Diagnostics.h"

namespace varnel {

class DashboardModel;

/// The diagnostic line of a damaged settings file set aside at launch, for example "settings file
/// /home/a/.config/com.ostrand.VarnelZuvuz/defaults.json could not be read whole (cut short): 12
/// settings recovered, 1 lost; the damaged file is kept as
/// …/defaults.json.unreadable" (later copies "…unreadable-20261215T101500.123456789Z"). "Lost" counts
/// what the file held before it was damaged; where that is not known, the line says "at least 1
/// lost" (the members seen in the damaged text) or "an unknown number of settings lost".
std::string settingsRecoveryLine(const DefaultsRecovery& recovery);

/// The short name of a damage in that line: "not a JSON object", "cut short", "invalid text",
/// "nested too deeply", "larger than 1 MiB", "empty", "unreadable" (the line adds the errno).
std::string_view damageName(DefaultsDamage damage) noexcept;

/// Tells the user, once per damaged file: the line above through `log`, and the General page's
/// notice through `model`. Main thread.
void reportSettingsRecovery(const DefaultsRecovery& recovery, DashboardModel& model, const Diagnostics& log);

}  // namespace varnel
