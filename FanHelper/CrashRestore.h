#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Sensors/Access/FanSMC.h"
#include "Sensors/Access/SMCTransport.h"

namespace varnel {

class SMCClient;

/// What the controller's write procedure tells the crash restore: the two-byte suffix of a fan's
/// mode key and the value that means automatic.
struct CrashRestoreProcedure {
    std::string modeSuffix;
    std::uint8_t automaticValue = 0;
};

/// The text written to standard error on a crash, in one write.
inline constexpr std::string_view crashMessage =
    "VarnelHelper: crash; writing automatic to the fans in manual\n";

/// The most fans the crash restore puts back.
inline constexpr std::size_t crashRestoreSlots = 8;

// The fatal-signal restore. Its state is static: the controller keeps it current with its lock
// held, and the handler reads it from whatever thread faulted, at any moment, without a lock. The
// slots and the template's value byte are lock-free atomics, so a read during an update is a
// defined, if possibly torn, set: a fan restored once too many, or one left for the next start
// (which puts every fan back to automatic). The handler allocates, locks, logs and formats
// nothing: one write of the message, one prepared call or write per slot, and the re-raise.

/// Run once at start, right after the client was opened and before anything touches the fans:
/// keeps the connection (and its transport), builds the write template (size 1, writeBytes,
/// value byte 0 = `automaticValue`) and empties the slots. `client` lives as long as the process.
void prepareCrashRestore(const SMCClient& client, std::uint8_t automaticValue);
/// The same over a transport and connection of the caller's (which outlive the process's use).
void prepareCrashRestore(SMCTransport& transport, std::uint32_t connection, std::uint8_t automaticValue);
/// For a back end whose modes are files (hwmon): opens each file (at most eight) for writing now,
/// O_WRONLY | O_CLOEXEC, and keeps its automatic text, so that the handler writes each slot's file
/// with one write; the slots are emptied. A file that cannot be opened is left out. Returns the
/// number of files kept open.
std::size_t prepareCrashRestore(std::span<const FanModeFile> files);

/// Keeps the slots current: without a procedure, the template's value byte and every slot become
/// 0. Otherwise the fans sorted ascending; an index above 9 or a mode suffix not of two bytes
/// gives no key; the key "F", the index and the suffix when its four bytes lie within 32…126; the
/// value byte becomes the procedure's automatic value; the first eight keys fill the slots in
/// order, the rest become 0.
void updateCrashRestore(const std::optional<CrashRestoreProcedure>& procedure, std::span<const int> fans);

/// Installs writeAutomaticOnCrash for SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGABRT and SIGFPE, in
/// that order, each with an empty mask and SA_RESETHAND alone: it runs once, and the signal's
/// default action is back when it runs.
void installCrashHandler();

/// The handler: the message to standard error in one write; when a connection or mode files were
/// prepared, for each non-empty slot in order one write of the automatic value (no answer
/// examined, no retry, no read-back); then the same signal again, which the default action turns
/// into the death an unhandled fault would have been.
void writeAutomaticOnCrash(int signal);

/// The key codes in the slots now (0 for an empty one), for tests.
std::array<std::uint32_t, crashRestoreSlots> crashRestoreKeys() noexcept;

}  // namespace varnel
