#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Updates/ErrorInfo.h"

namespace varnel {

/// The domain of the system's errors (errno codes) on the way to an installed update.
inline constexpr std::string_view systemErrorDomain = "com.ostrand.VarnelZuvuz.system";

/// Stages an update beside the bundle (the executable's folder, e.g. ~/Applications/VarnelZuvuz)
/// and swaps it in. The staging folder lies in the bundle's parent, so both are on one file
/// system and the swap is one `renameat2(RENAME_EXCHANGE)`; where the file system refuses that,
/// two renames with a roll-back. A crash at any point leaves one whole bundle, old or new, and
/// `removeLeftovers()` at the next start tidies what the crash left.
class BundleInstaller {
public:
    /// The bundle at `bundle` (absolute), whose `Info.json` names `identifier`.
    BundleInstaller(std::filesystem::path bundle, std::string identifier);

    /// The steps of `install`, for tests that stop it between them.
    enum class Step : std::uint8_t { exchanged, movedAside, movedIn, removedOld };

    /// Refusals: running as root; the bundle or its parent a symbolic link, not a folder, not the
    /// user's or not writable by the user.
    std::expected<void, ErrorInfo> checkInstallable() const;
    /// A fresh, empty staging folder beside the bundle.
    std::expected<std::filesystem::path, ErrorInfo> makeStaging() const;
    /// The updater's `validationFailed` unless the staged `Info.json` names our identifier and
    /// `build`, and the staged executable is a regular 0755 file whose libraries all resolve.
    std::expected<void, ErrorInfo> validate(const std::filesystem::path& staging,
                                            const std::string& build) const;
    /// Swaps `staging` in, then removes the old tree. `afterStep` runs after each step. On failure
    /// the running bundle is where it was (a bundle moved aside is put back; where even that fails,
    /// `removeLeftovers()` puts it back). Once the new bundle is in, a stale old tree is no failure.
    std::expected<void, ErrorInfo> install(const std::filesystem::path& staging,
                                           const std::function<void(Step)>& afterStep = {}) const;
    /// Puts back a bundle that a crash between two renames left aside, removes an old tree and
    /// staging folders.
    void removeLeftovers() const;

    const std::filesystem::path& bundle() const noexcept { return bundle_; }
    std::filesystem::path executable() const { return bundle_ / "VarnelZuvuz"; }

private:
    std::filesystem::path aside() const;
    std::string stagingPrefix() const;

    std::filesystem::path bundle_;
    std::string identifier_;
};

#ifdef VARNEL_TEST_HOOKS
/// Lets the installer work when the process runs as root, as the tests do (the namespace tests
/// need it); the application never calls it.
void allowInstallingAsRootForTests();
/// Makes the installer act as on a file system that refuses the exchange: two renames.
void refuseExchangeForTests(bool refuse);
/// Makes the operation that ends with `step` fail as the system would (EIO); none: no failure.
void failInstallStepForTests(std::optional<BundleInstaller::Step> step);
/// Makes putting the bundle back after the update could not move in fail (EIO).
void failPuttingBackForTests(bool fail);
#endif

/// The folder of downloads, `$XDG_CACHE_HOME/com.ostrand.VarnelZuvuz/updates` (or under
/// `~/.cache`), made 0700 when missing; empty when there is no home.
std::filesystem::path updateDownloadsFolder();

/// Runs `executable` (an absolute path) in place of this process with `arguments` (the first is
/// the program's name) and an empty signal mask. Returns only on failure, with the reason.
std::string relaunch(const std::filesystem::path& executable, const std::vector<std::string>& arguments);

}  // namespace varnel
