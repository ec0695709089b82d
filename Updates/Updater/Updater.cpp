/*
 * Runs the update cycle: fetching and checking the signed feed, choosing an offer, asking the
 * delegate and user driver, downloading and unpacking into a staging folder, then installing.
 * Network and disk work run on the `transfers_` serial queue through `transfer`, and each result
 * is posted back to the `main_` executor. There it is delivered only while the shared `alive_`
 * flag holds. `session_` marks a running cycle and `finish` ends it. `generation_` lets a
 * cancelled check drop its late feed answer, and `staged_` holds the unpacked update until it is
 * installed. `start` must succeed before any check begins.
 */
#include "Updates/Updater/Updater.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <utility>

#include "Foundation/SerialQueue.h"
#include "Updates/Updater/BundleInstaller.h"
#include "Updates/Updater/TarReader.h"
#include "Updates/Updater/UpdateHTTPClient.h"
#include "Updates/Updater/UpdaterError.h"

namespace varnel {

namespace {

// A file mapped for reading; empty when it could not be.
class MappedFile {
public:
    // Maps the whole file read-only. When fstat fails, the file is empty or the mapping fails,
    // `bytes_` stays empty, so callers compare its size with the size they expect.
    explicit MappedFile(int fd) {
        struct stat status {};
        if (::fstat(fd, &status) != 0 || status.st_size <= 0) return;
        void* address =
            ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (address == MAP_FAILED) return;
        bytes_ = {static_cast<const std::uint8_t*>(address), static_cast<std::size_t>(status.st_size)};
    }
    ~MappedFile() {
        if (!bytes_.empty()) ::munmap(const_cast<std::uint8_t*>(bytes_.data()), bytes_.size());
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    std::span<const std::uint8_t> bytes_;
};

// The reason is stored as its enum's number in text, e.g. onLatestVersion as "1". The latest
// version and build are added only when the feed had an item.
ErrorInfo noUpdateError(const FeedChoice& choice) {
    ErrorInfo error = updaterError(UpdaterErrorCode::noUpdate, "No newer update is available.");
    error.userInfo[std::string(noUpdateReasonKey)] = std::to_string(static_cast<int>(choice.reason));
    if (choice.latest) {
        error.userInfo[std::string(latestVersionKey)] = choice.latest->displayVersion;
        error.userInfo[std::string(latestBuildKey)] = choice.latest->version;
    }
    return error;
}

// Downloads, verifies, unpacks and validates `item` into a staging folder beside the bundle.
std::expected<std::filesystem::path, ErrorInfo> downloadAndStage(
    const UpdateHTTPClient& client, const BundleInstaller& installer, const Ed25519Key& key,
    const FeedItem& item, const std::filesystem::path& downloads,
    const std::function<void(std::uint64_t)>& received) {
    // Checked first, so nothing is downloaded for a bundle that cannot be replaced.
    if (auto installable = installer.checkInstallable(); !installable)
        return std::unexpected(installable.error());
    if (downloads.empty())
        return std::unexpected(
            updaterError(UpdaterErrorCode::downloadFailed, "There is no folder for downloads."));
    // `mkostemp` replaces the X's in place with a unique name and creates the file exclusively,
    // which is why `name` is a mutable string. O_CLOEXEC keeps the descriptor from a relaunched
    // process.
    std::string name = (downloads / "update-XXXXXX").string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(updaterError(UpdaterErrorCode::downloadFailed, "The update cannot be saved."));
    // Closes and unlinks the download on every return, success included. Declared before
    // `archive`, so the mapping is released first.
    struct Cleanup {
        int fd;
        std::string name;
        ~Cleanup() {
            ::close(fd);
            ::unlink(name.c_str());
        }
    } cleanup{fd, name};

    // One byte more than announced is read, so that a longer archive shows.
    const auto downloaded = client.download(item.url, fd, static_cast<std::uint64_t>(item.length) + 1,
                                            UpdaterErrorCode::downloadFailed, received);
    if (!downloaded) return std::unexpected(downloaded.error());
    // The size must match exactly. For a length of 1000 the limit is 1001: a 1001-byte archive
    // arrives whole and is refused here, a longer one fails in the client as too large, and a
    // 999-byte one is refused here as short.
    if (*downloaded != static_cast<std::uint64_t>(item.length))
        return std::unexpected(updaterError(UpdaterErrorCode::validationFailed,
                                            "The update's size differs from the feed's (" +
                                                std::to_string(*downloaded) + " bytes instead of " +
                                                std::to_string(item.length) + ")."));
    // The bytes checked and unpacked are the ones on disk. An empty mapping fails the size check
    // below.
    const MappedFile archive(fd);
    if (archive.bytes().size() != static_cast<std::size_t>(item.length))
        return std::unexpected(updaterError(UpdaterErrorCode::downloadFailed, "The update cannot be read."));
    // The signature covers the whole archive and is checked before anything is unpacked.
    if (!key.verifies(archive.bytes(), item.signature))
        return std::unexpected(
            updaterError(UpdaterErrorCode::badSignature, "The update's signature is not valid."));

    auto staging = installer.makeStaging();
    if (!staging) return std::unexpected(staging.error());
    // Each failure after this point removes the staging folder, so no partly unpacked bundle
    // stays.
    auto discard = [&](ErrorInfo error) {
        std::error_code ignored;
        std::filesystem::remove_all(*staging, ignored);
        return std::unexpected(std::move(error));
    };
    // O_NOFOLLOW refuses a symbolic link in place of the folder; the opened descriptor is what the
    // sink is given.
    const int folder = ::open(staging->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return discard(
            updaterError(UpdaterErrorCode::extractionFailed, "The staging folder cannot be opened."));
    FolderTarSink sink(folder);
    const auto unpacked = readGzipTar(archive.bytes(), sink);
    ::close(folder);
    if (!unpacked)
        return discard(updaterError(UpdaterErrorCode::extractionFailed,
                                    "The update cannot be unpacked: " + unpacked.error() + "."));
    // The unpacked bundle is checked against the item's version before its path is returned.
    if (auto valid = installer.validate(*staging, item.version); !valid) return discard(valid.error());
    return *staging;
}

}  // namespace

Updater::Updater(UpdaterHost host, Executor& main, Defaults& hostDefaults, UpdaterDelegate& delegate,
                 UpdaterUserDriver& userDriver, std::filesystem::path downloads,
                 std::optional<std::filesystem::path> caFile)
    : host_(std::move(host)),
      main_(main),
      defaults_(hostDefaults),
      delegate_(delegate),
      userDriver_(userDriver),
      downloads_(std::move(downloads)),
      caFile_(std::move(caFile)),
      installer_(std::make_unique<BundleInstaller>(host_.bundle, host_.identifier)) {}

// The flags are set before the queue is joined. A report already posted to `main_` is then
// dropped, and a running transfer aborts through its progress callback instead of the join waiting
// for a whole download.
Updater::~Updater() {
    *alive_ = false;
    *stopping_ = true;
    transfers_.reset();  // joins the queue; what it had not begun is dropped
}

// A second call does nothing. Leftovers and files in the downloads folder come from an earlier
// run. The queue is made last, so a failed start leaves `started_` false and every check refused.
std::expected<void, ErrorInfo> Updater::start() {
    if (started_) return {};
    if (!host_.feedURL.starts_with("https://"))
        return std::unexpected(
            updaterError(UpdaterErrorCode::insecureFeed, "The update feed is not on a secure address."));
    key_ = Ed25519Key::fromBase64(host_.publicKey);
    if (!key_)
        return std::unexpected(
            updaterError(UpdaterErrorCode::invalidUpdate, "The update signing key is not valid."));
    installer_->removeLeftovers();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(downloads_, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    transfers_ = std::make_unique<SerialQueue>("updates.xfer");
    started_ = true;
    return {};
}

// One cycle at a time.
bool Updater::canCheckForUpdates() const { return started_ && !session_; }

void Updater::checkForUpdatesInBackground() { beginCycle(UpdateCheckKind::background); }

void Updater::checkForUpdates() { beginCycle(UpdateCheckKind::userInitiated); }

template <class Work, class Report>
void Updater::transfer(Work work, Report report) {
    // The work runs on the transfer queue; the report runs on `main_` only while `alive` still
    // holds. The copied shared flag outlives the Updater.
    transfers_->post([this, alive = alive_, work = std::move(work), report = std::move(report)]() mutable {
        auto result = work();
        main_.post(
            [alive = std::move(alive), report = std::move(report), result = std::move(result)]() mutable {
                if (*alive) report(std::move(result));
            });
    });
}

void Updater::beginCycle(UpdateCheckKind kind) {
    // A delegate refusal ends the cycle at once with the refusal as its error.
    if (!canCheckForUpdates()) return;
    if (auto refusal = delegate_.mayPerformUpdateCheck(kind)) {
        delegate_.didFinishUpdateCycle(kind, &*refusal);
        return;
    }
    session_ = kind;
    awaitingFeed_ = true;
    // Each request gets its own client, sharing `stopping_` so the destructor can stop it.
    UpdateHTTPClient client(host_.version, host_.language, caFile_, stopping_);
    transfer(
        [client = std::move(client), url = host_.feedURL, key = *key_,
         identifier = host_.identifier]() -> std::expected<UpdateFeed, ErrorInfo> {
            auto answer = client.get(url, UpdateFeed::maximumBytes, UpdaterErrorCode::feedFailed);
            if (!answer) return std::unexpected(std::move(answer.error()));
            return UpdateFeed::decode(*answer, key, identifier);
        },
        [this, generation = generation_](std::expected<UpdateFeed, ErrorInfo> result) {
            if (generation == generation_) feedArrived(std::move(result));
        });
    // After the request is on its way, so that a cancel from inside the call drops its answer.
    if (kind == UpdateCheckKind::userInitiated)
        userDriver_.showUserInitiatedUpdateCheck([this, alive = alive_, generation = generation_] {
            if (*alive && generation == generation_) cancelUserInitiatedCheck();
        });
}

// Only a user-initiated check still waiting for its feed can be cancelled; it ends with no error.
void Updater::cancelUserInitiatedCheck() {
    if (session_ != UpdateCheckKind::userInitiated || !awaitingFeed_) return;
    ++generation_;
    awaitingFeed_ = false;
    userDriver_.dismissUserInitiatedUpdateCheck();
    finish(nullptr);
}

// A stored value of any other type counts as none.
std::optional<std::int64_t> Updater::newestFeedSequence() const {
    const auto stored = defaults_.object(updaterNewestFeedSequenceKey);
    if (!stored) return std::nullopt;
    if (const auto* number = stored->as<std::int64_t>()) return *number;
    return std::nullopt;
}

void Updater::feedArrived(std::expected<UpdateFeed, ErrorInfo> result) {
    // Written whatever came of the request, so that a failing server is not asked again at once.
    bool saved = recordCheckDate();
    awaitingFeed_ = false;
    if (session_ == UpdateCheckKind::userInitiated) userDriver_.dismissUserInitiatedUpdateCheck();
    if (!result) return fail(result.error(), false);
    // A signed feed older than one taken before is a replay: whoever sits on the way could hold this
    // application on an old release with it.
    const std::optional<std::int64_t> newest = newestFeedSequence();
    if (auto outdated = refusedAsOutdated(result->freshness, newest, std::chrono::system_clock::now(),
                                          session_ != UpdateCheckKind::userInitiated))
        return fail(*outdated, false);
    // The stored sequence only grows: with 7 stored, a feed of 7 writes nothing and a feed of 8
    // stores 8. `saved` also carries the check date's result, so failing to save that refuses a
    // stamped feed too.
    if (result->freshness && (!newest || result->freshness->sequence > *newest)) {
        saved = defaults_.setInteger(updaterNewestFeedSequenceKey, result->freshness->sequence) && saved;
    }
    // A sequence that only this process remembers protects nothing after a restart: an older feed
    // replayed then would be taken. While the settings cannot be saved, no signed feed is acted on.
    if (result->freshness && (!saved || defaults_.isUnsaved(updaterNewestFeedSequenceKey))) {
        // The store's reason (the file and the errno) goes with the refusal, for the user's text.
        auto cause = std::make_shared<ErrorInfo>();
        cause->domain = std::string(settingsErrorDomain);
        cause->description = defaults_.lastWriteFailure();
        if (cause->description.empty()) cause->description = "the settings file could not be written";
        // The text is made before the call: its arguments may be evaluated in any order, and the
        // cause is moved into one of them.
        std::string description = "The update feed's sequence cannot be saved (" + cause->description +
                                  "), so an older feed could be taken after a restart: no update is "
                                  "taken until the settings can be saved.";
        return fail(updaterError(UpdaterErrorCode::outdatedFeed, std::move(description), std::move(cause)),
                    false);
    }
    const FeedChoice choice = chooseUpdate(*result, host_.build);
    if (!choice.offer) {
        const ErrorInfo error = noUpdateError(choice);
        // A user-initiated check shows the result, and the cycle ends when that is dismissed; a
        // background check ends at once.
        if (session_ == UpdateCheckKind::userInitiated)
            userDriver_.showUpdateNotFound(error, [this, alive = alive_, error] {
                if (*alive) finish(&error);
            });
        else
            finish(&error);
        return;
    }
    delegate_.didFindValidUpdate(choice.offer->info());
    offer(*choice.offer);
}

void Updater::offer(const FeedItem& item) {
    const bool userInitiated = session_ == UpdateCheckKind::userInitiated;
    // A background check that may download automatically stages without asking, to install on
    // quit.
    if (!userInitiated && automaticallyDownloads_) return stage(item, false);
    const UserUpdateState state{UserUpdateState::Stage::notDownloaded, userInitiated};
    // A user-initiated check is always shown; a scheduled one is shown only when the delegate
    // agrees.
    const bool handle = userInitiated || delegate_.shouldHandleShowingScheduledUpdate(
                                             item.info(), userDriver_.hasImmediateFocus());
    delegate_.willHandleShowingUpdate(handle, item.info(), state);
    if (!handle) return finish(nullptr);
    shownItem_ = item;
    userDriver_.showUpdateFound(item.info(), state, [this, alive = alive_, item](UpdateChoice choice) {
        // A reply after the cycle has ended is ignored.
        if (!*alive || !session_) return;
        shownItem_.reset();
        if (choice == UpdateChoice::install)
            stage(item, true);
        else
            finish(nullptr);
    });
}

// Reported only while an offer is on screen.
void Updater::userDidAttend() {
    if (shownItem_) delegate_.didReceiveUserAttention(shownItem_->info());
}

void Updater::stage(const FeedItem& item, bool thenInstall) {
    UpdateHTTPClient client(host_.version, host_.language, caFile_, stopping_);
    // The user waits for a download they chose: its progress reaches the user driver, once per
    // thousandth of the whole at most.
    std::function<void(std::uint64_t)> progress;
    if (thenInstall) {
        const auto expected = static_cast<std::uint64_t>(item.length);
        userDriver_.showDownloadProgress(0, expected);
        // The callback runs on the transfer queue, so it posts to `main_`. With 2000000 bytes
        // expected, the step is 2001: smaller advances are skipped, but the final total always
        // shows.
        progress = [this, alive = alive_, expected,
                    shown = std::uint64_t{0}](std::uint64_t received) mutable {
            const std::uint64_t step = expected / 1000 + 1;
            if (received < expected && received - shown < step) return;
            shown = received;
            main_.post([this, alive, received, expected] {
                if (*alive) userDriver_.showDownloadProgress(std::min(received, expected), expected);
            });
        };
    }
    // The installer and key are copied into the work, so it touches no member of the Updater off
    // the main executor.
    transfer([client = std::move(client), installer = *installer_, key = *key_, item, downloads = downloads_,
              progress = std::move(
                  progress)] { return downloadAndStage(client, installer, key, item, downloads, progress); },
             [this, item, thenInstall](std::expected<std::filesystem::path, ErrorInfo> result) {
                 staged(item, std::move(result), thenInstall);
             });
}

void Updater::staged(const FeedItem& item, std::expected<std::filesystem::path, ErrorInfo> result,
                     bool thenInstall) {
    if (thenInstall) userDriver_.dismissDownloadProgress();
    if (!result) return fail(result.error(), true);
    // Any earlier staged update is removed, so one staging folder stays at most.
    if (staged_) {
        std::error_code ignored;
        std::filesystem::remove_all(staged_->second, ignored);
    }
    staged_.emplace(item, std::move(*result));
    // The cycle ends before installing, since the install quits the application.
    if (thenInstall) {
        finish(nullptr);
        installNow();
        return;
    }
    // The staged update stays for an install on quit; the delegate can call back to install it
    // now.
    delegate_.willInstallUpdateOnQuit(item.info(), [this, alive = alive_] {
        if (*alive) installNow();
    });
    finish(nullptr);
}

void Updater::installNow() {
    if (!staged_) return;
    // Runs once the application has shut down. A failed install is recorded and the version that
    // ran is started again in its place, which shows the failure; only when that cannot start either
    // does the application end.
    auto then = [installer = *installer_, item = staged_->first, staging = staged_->second,
                 arguments = host_.arguments, start = host_.relaunch, &defaults = defaults_] {
        auto run = [&](const std::filesystem::path& executable) {
            return start ? start(executable, arguments) : relaunch(executable, arguments);
        };
        auto failed = [&](std::string reason) {
            [[maybe_unused]] const bool recorded = recordFailedInstall(
                defaults, FailedInstall{item.version, item.displayVersion, std::move(reason)});
        };
        if (const auto installed = installer.install(staging); !installed) {
            failed(installed.error().description);
            installer.removeLeftovers();  // a bundle a failed step left aside goes back
            (void)run(installer.executable());
            return;
        }
        // The new build is in; the old one is gone. When the new one cannot start, its next start
        // by hand finds it installed and the record naming it is dropped.
        if (std::string reason = run(installer.executable()); !reason.empty())
            failed("The new version cannot start: " + reason + ".");
    };
    staged_.reset();
    // Without a host hook, the install runs at once.
    if (host_.quitThen)
        host_.quitThen(std::move(then));
    else
        then();
}

// Installs synchronously, without a relaunch. A failure is recorded and leftovers go back.
// `staged_` is cleared either way, and the result is whether the install succeeded.
bool Updater::installStagedUpdate() {
    if (!staged_) return false;
    const auto installed = installer_->install(staged_->second);
    if (!installed) {
        [[maybe_unused]] const bool recorded = recordFailedInstall(
            defaults_, FailedInstall{staged_->first.version, staged_->first.displayVersion,
                                     installed.error().description});
        installer_->removeLeftovers();
    }
    staged_.reset();
    return installed.has_value();
}

std::optional<std::filesystem::path> Updater::stagedUpdate() const {
    if (!staged_) return std::nullopt;
    return staged_->second;
}

void Updater::fail(const ErrorInfo& error, bool duringUpdate) {
    // Errors are shown when the user asked or when an update was underway, and the cycle ends when
    // the user dismisses them. Other errors go straight to the delegate.
    if (session_ == UpdateCheckKind::userInitiated || duringUpdate) {
        userDriver_.showUpdaterError(error, [this, alive = alive_, error] {
            if (*alive) finish(&error);
        });
        return;
    }
    finish(&error);
}

void Updater::finish(const ErrorInfo* error) {
    // Once `session_` is cleared, a second call does nothing, so several callbacks may each call
    // this. It is cleared before the delegate is told, so the delegate can begin a new check.
    if (!session_) return;
    const UpdateCheckKind kind = *session_;
    session_.reset();
    shownItem_.reset();
    delegate_.didFinishUpdateCycle(kind, error);
    delegate_.willFinishUpdateSession();
}

bool Updater::recordCheckDate() {
    // True only when the date was stored and also written out.
    return defaults_.setObject(updaterLastCheckTimeKey,
                               DefaultsDate::from(std::chrono::system_clock::now())) &&
           !defaults_.isUnsaved(updaterLastCheckTimeKey);
}

std::optional<std::string> Updater::clearFeedURLFromUserDefaults() {
    // Accepts a text or URL value. The key is removed whatever its type, and any other type gives
    // none.
    const auto stored = defaults_.object(updaterFeedURLKey);
    if (!stored) return std::nullopt;
    std::optional<std::string> address;
    if (const auto* text = stored->as<std::string>()) address = *text;
    if (const auto* url = stored->as<DefaultsURL>()) address = url->text;
    [[maybe_unused]] const bool removed = defaults_.removeObject(updaterFeedURLKey);
    return address;
}

// The static form reads any defaults store; this one reads the Updater's own.
std::optional<Date> Updater::lastUpdateCheckDate() const { return lastUpdateCheckDate(defaults_); }

std::optional<Date> Updater::lastUpdateCheckDate(const Defaults& hostDefaults) {
    return updaterLastCheckDate(hostDefaults);
}

}  // namespace varnel
