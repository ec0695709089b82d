/*
 * Installs a downloaded update by swapping a staged folder with the application's bundle, and
 * provides helpers for the downloads folder and for restarting. The expected order is
 * checkInstallable, makeStaging, filling the staging folder, validate, then install;
 * removeLeftovers at start tidies an aside bundle or staging folders. install first tries one
 * atomic renameat2 exchange. Only on EINVAL or ENOSYS does it fall back to moving the bundle aside
 * and the staging folder in. Under VARNEL_TEST_HOOKS, atomic flags set by the ForTests functions
 * make chosen operations fail with errno set.
 */
#include "Updates/Updater/BundleInstaller.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Updates/Updater/UpdaterError.h"

extern char** environ;

namespace varnel {

namespace {

#if defined(__x86_64__)
// The loader that librariesResolve runs in list mode; its path differs per architecture, and any
// other architecture fails to compile.
constexpr const char* dynamicLoader = "/lib64/ld-linux-x86-64.so.2";
#elif defined(__aarch64__)
constexpr const char* dynamicLoader = "/lib/ld-linux-aarch64.so.1";
#else
#error "the dynamic loader of this architecture is not known"
#endif

// Packs an errno code into an ErrorInfo in the system domain. For ENOSPC and "The staging folder"
// the description reads "The staging folder: No space left on device".
ErrorInfo systemError(int code, const std::string& what) {
    ErrorInfo error;
    error.domain = std::string(systemErrorDomain);
    error.code = code;
    error.description = what + ": " + std::strerror(code);
    return error;
}

// Refusals use EPERM in the system domain and carry their reason in the text.
ErrorInfo refusal(const std::string& why) {
    ErrorInfo error;
    error.domain = std::string(systemErrorDomain);
    error.code = EPERM;
    error.description = "The update cannot be installed: " + why + ".";
    return error;
}

ErrorInfo invalid(const std::string& why) {
    return updaterError(UpdaterErrorCode::validationFailed, "The update is not valid: " + why + ".");
}

// lstat is used rather than stat, so a symbolic link is seen as a link and refused rather than
// followed. Ownership is compared with the effective uid, while access() checks writability with
// the real ids.
std::expected<void, ErrorInfo> checkFolder(const std::filesystem::path& folder, const char* name) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0)
        return std::unexpected(systemError(errno, std::string("The ") + name));
    if (S_ISLNK(status.st_mode))
        return std::unexpected(refusal(std::string("the ") + name + " is a symbolic link"));
    if (!S_ISDIR(status.st_mode))
        return std::unexpected(refusal(std::string("the ") + name + " is not a folder"));
    if (status.st_uid != ::geteuid())
        return std::unexpected(refusal(std::string("the ") + name + " is not the user's"));
    if (::access(folder.c_str(), W_OK) != 0)
        return std::unexpected(refusal(std::string("the ") + name + " is not writable"));
    return {};
}

// Whether every library of `executable` resolves, as the dynamic loader's list mode tells.
std::expected<void, std::string> librariesResolve(const std::filesystem::path& executable) {
    // The pipe is close-on-exec, and only its write end reaches the child, duplicated onto stdout;
    // stdin and stderr go to /dev/null.
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) return std::unexpected(std::string("no pipe"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // posix_spawn takes char*, so the arguments are copied into writable strings; argv[0] is the
    // loader's own path.
    std::string loader = dynamicLoader, list = "--list", path = executable.string();
    char* argv[] = {loader.data(), list.data(), path.data(), nullptr};
    // The loader runs with an empty environment, so variables such as LD_LIBRARY_PATH in this
    // process do not change how libraries resolve.
    char* noEnvironment[] = {nullptr};
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, dynamicLoader, &actions, nullptr, argv, noEnvironment);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    std::string text;
    char buffer[4096];
    // The write end is closed just above, so read returns 0 once the child exits. Reads retry on
    // EINTR. Output past 1 MiB is read but not kept, which keeps the child from blocking on a full
    // pipe while the string stays bounded.
    for (ssize_t got; spawned == 0 && (got = ::read(output[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        if (text.size() < (1 << 20)) text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
    // When spawning failed there is no child to wait for.
    if (spawned != 0) return std::unexpected(std::string("the dynamic loader cannot run"));
    int status = 0;
    // Reaps the child, retrying on EINTR. An exit by signal or with a nonzero status means the
    // loader could not treat the file as a program for this system.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::unexpected(std::string("it is not a program of this system"));
    // The loader's listing marks each unresolvable library with "not found".
    if (text.find("not found") != std::string::npos)
        return std::unexpected(std::string("a library it needs is missing"));
    return {};
}

#ifdef VARNEL_TEST_HOOKS
// The flags are atomic, so a test setting them from another thread is not a data race.
std::atomic<bool> rootAllowed{false};
std::atomic<bool> exchangeRefused{false};
// The step whose operation fails, as a number (-1: none).
std::atomic<int> failingStep{-1};
std::atomic<bool> puttingBackFails{false};
#endif

// Whether a test made the operation ending with `step` fail; sets errno then.
bool failsForTests([[maybe_unused]] BundleInstaller::Step step) {
#ifdef VARNEL_TEST_HOOKS
    // Steps compare by their enum number; -1 matches no step.
    if (failingStep == static_cast<int>(step)) {
        errno = EIO;
        return true;
    }
#endif
    return false;
}

// RENAME_EXCHANGE swaps both names in one operation and needs both to exist. Afterwards the
// bundle's name holds the staged tree and the staging name holds the old bundle.
int exchange(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef VARNEL_TEST_HOOKS
    if (exchangeRefused) {
        errno = EINVAL;
        return -1;
    }
#endif
    if (failsForTests(BundleInstaller::Step::exchanged)) return -1;
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
}

int renameFor(BundleInstaller::Step step, const std::filesystem::path& from,
              const std::filesystem::path& to) {
    if (failsForTests(step)) return -1;
    return ::rename(from.c_str(), to.c_str());
}

// Puts the bundle moved aside back where it was.
int putBack(const std::filesystem::path& previous, const std::filesystem::path& bundle) {
#ifdef VARNEL_TEST_HOOKS
    if (puttingBackFails) {
        errno = EIO;
        return -1;
    }
#endif
    return ::rename(previous.c_str(), bundle.c_str());
}

// Running as root is refused unless a test allowed it.
bool runsAsRoot() {
#ifdef VARNEL_TEST_HOOKS
    if (rootAllowed) return false;
#endif
    return ::geteuid() == 0;
}

}  // namespace

#ifdef VARNEL_TEST_HOOKS
void allowInstallingAsRootForTests() { rootAllowed = true; }
void refuseExchangeForTests(bool refuse) { exchangeRefused = refuse; }
void failInstallStepForTests(std::optional<BundleInstaller::Step> step) {
    failingStep = step ? static_cast<int>(*step) : -1;
}
void failPuttingBackForTests(bool fail) { puttingBackFails = fail; }
#endif

// Strips trailing separators: "/opt/apps/VarnelZuvuz/" becomes "/opt/apps/VarnelZuvuz", so
// filename() and parent_path() name the bundle and its folder. A bare root has no relative path
// and ends the loop.
BundleInstaller::BundleInstaller(std::filesystem::path bundle, std::string identifier)
    : bundle_(std::move(bundle)), identifier_(std::move(identifier)) {
    while (bundle_.has_relative_path() && !bundle_.has_filename())
        bundle_ = bundle_.parent_path();
}

namespace {

// Hidden names beside the bundle: "." + its name + `suffix` (appended, not added: GCC 12 sees a
// false overlap in `"." + name + suffix`, bug 105329).
std::string hiddenName(const std::filesystem::path& bundle, std::string_view suffix) {
    std::string name(".");
    name += bundle.filename().string();
    name += suffix;
    return name;
}

}  // namespace

// For bundle "/x/VarnelZuvuz" this gives "/x/.VarnelZuvuz.previous". The name is fixed, so
// removeLeftovers can find it after a crash.
std::filesystem::path BundleInstaller::aside() const {
    return bundle_.parent_path() / hiddenName(bundle_, ".previous");
}

// Every staging folder's name starts with this prefix, which is how removeLeftovers finds them.
std::string BundleInstaller::stagingPrefix() const { return hiddenName(bundle_, ".staging-"); }

std::expected<void, ErrorInfo> BundleInstaller::checkInstallable() const {
    if (runsAsRoot()) return std::unexpected(refusal("the application runs as root"));
    if (auto parent = checkFolder(bundle_.parent_path(), "bundle's folder"); !parent) return parent;
    return checkFolder(bundle_, "bundle");
}

// mkdtemp replaces the trailing XXXXXX in place and creates the folder with mode 0700, so the path
// must be a writable string ending in those six characters.
std::expected<std::filesystem::path, ErrorInfo> BundleInstaller::makeStaging() const {
    std::string path = (bundle_.parent_path() / (stagingPrefix() + "XXXXXX")).string();
    if (::mkdtemp(path.data()) == nullptr) return std::unexpected(systemError(errno, "The staging folder"));
    // The bundle's own folder mode, which the swap carries over.
    ::chmod(path.c_str(), 0755);
    return std::filesystem::path(path);
}

std::expected<void, ErrorInfo> BundleInstaller::validate(const std::filesystem::path& staging,
                                                         const std::string& build) const {
    // The staged Info.json must name this installer's identifier and exactly the build the feed
    // named. A missing key, a non-string value or a mismatch each fail.
    std::ifstream file(staging / "Info.json");
    if (!file) return std::unexpected(invalid("it has no Info.json"));
    std::stringstream contents;
    contents << file.rdbuf();
    // Parsing with exceptions off returns a discarded value for malformed text instead of
    // throwing.
    const auto info = nlohmann::json::parse(contents.str(), nullptr, false);
    if (info.is_discarded() || !info.is_object())
        return std::unexpected(invalid("its Info.json is not readable"));
    const auto identifier = info.find("identifier");
    if (identifier == info.end() || !identifier->is_string() || identifier->get<std::string>() != identifier_)
        return std::unexpected(invalid("it is another application"));
    const auto staged = info.find("build");
    if (staged == info.end() || !staged->is_string() || staged->get<std::string>() != build)
        return std::unexpected(invalid("it is not the build the feed names"));
    struct stat status {};
    const std::filesystem::path executable = staging / "VarnelZuvuz";
    // lstat does not follow a symbolic link at the executable's place. All twelve mode bits,
    // including setuid, setgid and sticky, must equal 0755 exactly.
    if (::lstat(executable.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (status.st_mode & 07777) != 0755)
        return std::unexpected(invalid("it has no program"));
    if (auto resolved = librariesResolve(executable); !resolved)
        return std::unexpected(invalid(resolved.error()));
    return {};
}

std::expected<void, ErrorInfo> BundleInstaller::install(const std::filesystem::path& staging,
                                                        const std::function<void(Step)>& afterStep) const {
    auto step = [&](Step done) {
        // An empty afterStep is skipped.
        if (afterStep) afterStep(done);
    };
    // The check is repeated here, so it holds at swap time whatever changed since makeStaging.
    if (auto installable = checkInstallable(); !installable) return installable;
    // The staged files reach the disk before they become the bundle.
    if (const int folder = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        folder >= 0) {
        ::syncfs(folder);
        ::close(folder);
    }
    // Errors from the cleanup removals are ignored: once the new bundle is in, leftovers do not
    // fail the install.
    std::error_code ignored;
    // On success the staging path holds the old bundle, which remove_all below deletes.
    if (exchange(staging, bundle_) == 0) {
        step(Step::exchanged);
    } else if (errno == EINVAL || errno == ENOSYS) {
        const std::filesystem::path previous = aside();
        // A failure here leaves the bundle in place, so there is nothing to undo.
        if (renameFor(Step::movedAside, bundle_, previous) != 0)
            return std::unexpected(systemError(errno, "The program's folder"));
        step(Step::movedAside);
        if (renameFor(Step::movedIn, staging, bundle_) != 0) {
            // errno is saved first because putBack may overwrite it.
            const int error = errno;
            (void)putBack(previous, bundle_);  // where this fails too, removeLeftovers() does it
            return std::unexpected(systemError(error, "The update"));
        }
        step(Step::movedIn);
        // The old tree goes where the exchange would have put it. The new bundle is in: an old tree
        // that stays aside is removed here or by the next start, and the install stands.
        if (::rename(previous.c_str(), staging.c_str()) != 0) std::filesystem::remove_all(previous, ignored);
    } else {
        return std::unexpected(systemError(errno, "The program's folder"));
    }
    // Deletes the old tree on both paths.
    std::filesystem::remove_all(staging, ignored);
    // removedOld is reported even when deleting the old tree failed.
    step(Step::removedOld);
    return {};
}

void BundleInstaller::removeLeftovers() const {
    std::error_code ignored;
    const std::filesystem::path previous = aside();
    struct stat status {};
    // A missing bundle together with an aside copy means a crash between the two renames, and that
    // copy is moved back. Otherwise any aside copy is an old tree and is deleted.
    if (::lstat(bundle_.c_str(), &status) != 0 && errno == ENOENT && ::lstat(previous.c_str(), &status) == 0)
        ::rename(previous.c_str(), bundle_.c_str());
    else
        std::filesystem::remove_all(previous, ignored);
    const std::string prefix = stagingPrefix();
    // Deletes every entry beside the bundle whose name starts with the staging prefix, whatever
    // install it belonged to. An unreadable folder yields no entries.
    for (const auto& entry : std::filesystem::directory_iterator(bundle_.parent_path(), ignored))
        if (entry.path().filename().string().starts_with(prefix))
            std::filesystem::remove_all(entry.path(), ignored);
}

std::filesystem::path updateDownloadsFolder() {
    std::filesystem::path cache;
    // XDG_CACHE_HOME counts only when absolute; otherwise HOME/.cache is used. With neither, an
    // empty path is returned and nothing is created.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/')
        cache = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        cache = std::filesystem::path(home) / ".cache";
    else
        return {};
    const std::filesystem::path folder = cache / "com.ostrand.VarnelZuvuz" / "updates";
    std::error_code ignored;
    // Creation errors are ignored. chmod then limits the folder to its owner, also when the folder
    // already existed.
    std::filesystem::create_directories(folder, ignored);
    ::chmod(folder.c_str(), 0700);
    return folder;
}

std::string relaunch(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
    if (!executable.is_absolute()) return "the program's path is not absolute";
    // With no arguments, the program's path becomes argv[0].
    std::vector<std::string> copies =
        arguments.empty() ? std::vector<std::string>{executable.string()} : arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The new image inherits the signal mask, so it is cleared before execv; a signal blocked here
    // would otherwise stay blocked in the relaunched program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(executable.c_str(), argv.data());
    // execv returns only on failure, with errno set.
    return std::string("the program cannot run: ") + std::strerror(errno);
}

}  // namespace varnel
