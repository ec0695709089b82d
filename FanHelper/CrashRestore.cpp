/*
 * Keeps a static description of how to put fans back to automatic, and a fatal-signal handler that
 * applies it. A prepare function picks the back end: an SMC connection with a prebuilt write
 * template, or up to eight mode files opened in advance. updateCrashRestore then fills the slots
 * with the key codes of the fans to restore.
 */
#include "FanHelper/CrashRestore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <vector>

#include "FanHelper/SMCClient.h"
#include "Sensors/Access/SMCCallStructure.h"

namespace varnel {

namespace {

/// A mode file kept open for the handler.
struct ModeFileSlot {
    // The mode key code this file restores, matched against the slot codes in the handler.
    std::uint32_t key = 0;
    int fd = -1;
    char text[16] = {};
    std::size_t length = 0;
};

struct CrashRestoreState {
    std::atomic<SMCTransport*> transport{nullptr};
    std::atomic<std::uint32_t> connection{0};
    /// The write request without its key and value byte.
    SMCCallStructure::Bytes request{};
    std::atomic<std::uint32_t> automaticValue{0};
    std::atomic<std::uint32_t> keys[crashRestoreSlots] = {};
    ModeFileSlot files[crashRestoreSlots];
    std::atomic<std::size_t> fileCount{0};
};

// The handler must not take locks, so the build fails where these atomics are not lock-free.
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(std::atomic<SMCTransport*>::is_always_lock_free);

CrashRestoreState state;

void emptySlots() noexcept {
    for (std::atomic<std::uint32_t>& slot : state.keys)
        slot.store(0);
}

void closeModeFiles() noexcept {
    // The count drops to 0 before any descriptor is closed, so the handler sees no files while
    // they are being reset.
    const std::size_t count = state.fileCount.exchange(0);
    for (std::size_t i = 0; i < count; ++i) {
        if (state.files[i].fd >= 0) ::close(state.files[i].fd);
        state.files[i] = ModeFileSlot{};
    }
}

}  // namespace

void prepareCrashRestore(const SMCClient& client, std::uint8_t automaticValue) {
    prepareCrashRestore(client.transport(), client.connection(), automaticValue);
}

void prepareCrashRestore(SMCTransport& transport, std::uint32_t connection, std::uint8_t automaticValue) {
    closeModeFiles();
    SMCCallStructure request;
    request.setKeyInfoSize(1);
    request.setCommand(SMCCommand::writeBytes);
    state.request = request.raw();
    state.automaticValue.store(automaticValue);
    emptySlots();
    // Stored after the template is built, so a handler that sees the transport finds the template
    // ready.
    state.transport.store(&transport);
    state.connection.store(connection);
}

std::size_t prepareCrashRestore(std::span<const FanModeFile> files) {
    // Clearing these first leaves the handler with the files alone, just as the SMC prepare closes
    // the files. For each slot only one back end acts.
    state.connection.store(0);
    state.transport.store(nullptr);
    closeModeFiles();
    emptySlots();
    std::size_t count = 0;
    for (const FanModeFile& file : files) {
        if (count == crashRestoreSlots) break;
        ModeFileSlot& slot = state.files[count];
        // A text of exactly 16 bytes fits, since the length is kept and no terminator is needed. A
        // skipped file does not use up a slot index.
        if (file.automaticText.size() > sizeof slot.text) continue;
        const int fd = ::open(file.path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) continue;
        slot.key = file.modeKey.code;
        slot.fd = fd;
        std::memcpy(slot.text, file.automaticText.data(), file.automaticText.size());
        slot.length = file.automaticText.size();
        ++count;
    }
    // Published only after the slots are filled, so the handler never reads a half-written file
    // slot.
    state.fileCount.store(count);
    return count;
}

void updateCrashRestore(const std::optional<CrashRestoreProcedure>& procedure, std::span<const int> fans) {
    if (!procedure) {
        state.automaticValue.store(0);
        emptySlots();
        return;
    }
    // Sorting gives the lowest indices the eight slots. For example, fans {11, 3, 1} sort to {1,
    // 3, 11}; 11 yields no key, so the slots hold the keys for 1 and 3, then zeros.
    std::vector<int> sorted(fans.begin(), fans.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::uint32_t> codes;
    for (const int fan : sorted) {
        // fanKey refuses an index above 9, a suffix not of two bytes and unprintable bytes.
        if (const std::optional<SMCKey> key = fanKey(fan, procedure->modeSuffix)) codes.push_back(key->code);
    }
    state.automaticValue.store(procedure->automaticValue);
    for (std::size_t i = 0; i < crashRestoreSlots; ++i)
        state.keys[i].store(i < codes.size() ? codes[i] : 0);
}

void installCrashHandler() {
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGABRT, SIGFPE}) {
        struct sigaction action {};
        action.sa_handler = &writeAutomaticOnCrash;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}

void writeAutomaticOnCrash(int signal) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, crashMessage.data(), crashMessage.size());

    SMCTransport* const transport = state.transport.load();
    const std::uint32_t connection = state.connection.load();
    const std::size_t fileCount = state.fileCount.load();
    for (const std::atomic<std::uint32_t>& slot : state.keys) {
        const std::uint32_t key = slot.load();
        if (key == 0) continue;
        if (transport != nullptr && connection != 0) {
            // A stack copy of the template; only the key and the first value byte are filled in,
            // so nothing is allocated.
            SMCCallStructure request(state.request);
            request.setKey(SMCKey(key));
            request.raw()[SMCCallStructure::bytesOffset] =
                static_cast<std::uint8_t>(state.automaticValue.load());
            SMCCallStructure answer;
            transport->callStructure(connection, smcStructureSelector, request.raw(), answer.raw());
        }
        for (std::size_t i = 0; i < fileCount; ++i) {
            const ModeFileSlot& file = state.files[i];
            if (file.key != key) continue;
            [[maybe_unused]] const ssize_t done = ::pwrite(file.fd, file.text, file.length, 0);
        }
    }
    ::raise(signal);
}

// Each slot is loaded on its own, so a concurrent update can give a mix of old and new codes.
std::array<std::uint32_t, crashRestoreSlots> crashRestoreKeys() noexcept {
    std::array<std::uint32_t, crashRestoreSlots> keys{};
    for (std::size_t i = 0; i < crashRestoreSlots; ++i)
        keys[i] = state.keys[i].load();
    return keys;
}

}  // namespace varnel
