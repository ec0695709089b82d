#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Defaults.h"
#include "Foundation/Diagnostics.h"
#include "Foundation/Executor.h"

namespace varnel {

/// The defaults every part of the application writes through, over the store that saves them
/// (the standard defaults file, or memory in tests). A write the store cannot save (a read-only
/// or full folder) is not dropped: it is kept here, reads answer with it, and every later write
/// saves what is kept first, so the next successful save holds every change made meanwhile.
/// One diagnostic line when saving starts failing, naming the store's reason ("settings could not
/// be saved: writing …: ENOSPC (No space left on device); …"), again when the reason changes, and
/// one when it works again, never a line per attempt.
///
/// With a `writer` (a thread of its own), no write waits for the store: a write the store cannot
/// take at once (another process holds its file's lock, or writes its own turn) is kept and
/// handed to the writer, which waits for the store as long as the store waits, and writes what is
/// kept in the order it was asked, each key with its last value. A store that another process
/// holds up says when a refused write may succeed again; the writer then writes what is kept at
/// once, not only at the next write or at quit. Without a writer, writes wait for the store where
/// they are made.
///
/// A write returns false only for a value that no store can keep (a double that is not finite,
/// text that is not UTF-8, nesting too deep); such a write changes nothing. Thread-safe.
class SettingsDefaults final : public Defaults {
public:
    /// `store` outlives this object; the two lines go to `diagnostics`; `writer` (the thread that
    /// waits for the store) outlives this object.
    explicit SettingsDefaults(Defaults& store, Diagnostics diagnostics = {}, Executor* writer = nullptr);
    ~SettingsDefaults() override;
    SettingsDefaults(const SettingsDefaults&) = delete;
    SettingsDefaults& operator=(const SettingsDefaults&) = delete;

    std::optional<DefaultsValue> object(std::string_view key) const override;
    [[nodiscard]] bool setObject(std::string_view key, std::optional<DefaultsValue> value) override;
    [[nodiscard]] bool removeObject(std::string_view key) override;
    void registerDefaults(const DefaultsDictionary& defaults) override;
    DefaultsDictionary dictionaryRepresentation() const override;
    /// The store's reason for its last refused write.
    std::string lastWriteFailure() const override;

    /// Whether writes are waiting for the store.
    bool hasUnsaved() const;
    /// At quit (no later write would): lets a write under way on the writer end, waiting at most
    /// `endPatience` for it, stops the writer, tries once more to save the writes waiting for the
    /// store, and says in one line how many are lost when it cannot. When the writer's write is
    /// still under way after `endPatience`, the last try and the line come once it ends (from the
    /// writer), so that the count holds. A write the store refuses after that is said lost in a
    /// line of its own.
    void saveWaiting();
    /// How long `saveWaiting` waits for the writer's write under way.
    static constexpr std::chrono::milliseconds endPatience{2000};
    /// Saves the writes waiting for the store, in order; on a refusal keeps the rest and says so
    /// (once per cause). The writer's work; without a writer, any thread's.
    void retryWaiting();
    /// Whether a write of `key` is waiting for the store.
    bool isUnsaved(std::string_view key) const override;
    /// Work the store must do before any write is saved (a damaged file set aside, which a write
    /// would set aside unreported): until `first` answers true, every write is kept as one the store
    /// refused. `first(patient)` is tried as a kept write is, `patient` saying whether it may wait
    /// for the store: at once with each write, and on the writer, where it may wait, now and each
    /// time the store says it may succeed. It answers false when it could not be done yet.
    void doFirst(std::function<bool(bool patient)> first);

private:
    using Kept = std::vector<std::pair<std::string, std::optional<DefaultsValue>>>;

    // Saves `value` under `key` in the store, or keeps it. Caller holds `mutex_` through `lock`.
    bool write(std::unique_lock<std::mutex>& lock, std::string_view key, std::optional<DefaultsValue> value);
    // A write to the store: one that waits as the store waits, or one that never waits.
    bool save(std::string_view key, const std::optional<DefaultsValue>& value, bool patient);
    // Saves what is kept, in order; stops at the first refusal. Caller holds `mutex_` through
    // `lock`, which is let go while the store writes when `patient` (the writer's writes).
    void saveKept(std::unique_lock<std::mutex>& lock, bool patient);
    // Hands what is kept to the writer, once until it takes it. Caller holds `mutex_`.
    void handToWriter();
    Kept::iterator findKept(std::string_view key);
    Kept::const_iterator findKept(std::string_view key) const;
    void setFailing(bool failing, std::string_view key);
    // The end's last try and its line, once the writer is out of the store. Caller holds `mutex_`
    // through `lock`.
    void finishEnd(std::unique_lock<std::mutex>& lock);

    Defaults& store_;
    Diagnostics diagnostics_;
    Executor* writer_;
    mutable std::mutex mutex_;
    /// The values waiting for the store, in the order they were last asked; nullopt is a removal.
    Kept kept_;
    /// What `doFirst` asked, until it is done.
    std::function<bool(bool)> first_;
    bool failing_ = false;
    std::string cause_;
    // The writer has work posted that it has not begun; it is writing to the store (`mutex_` let
    // go meanwhile, `idle_` told when it ends); the program is ending, and the writer writes no more.
    bool handedOver_ = false;
    bool writing_ = false;
    bool ending_ = false;
    // The end gave up waiting for the writer's write under way: the writer makes the last try and
    // says what is lost when that write ends. Then the end is over (`ended_`), and a write refused
    // later is said lost on its own.
    bool endPending_ = false;
    bool ended_ = false;
    std::condition_variable idle_;
    // This object while it lives, for the writer's work, which runs holding `mutex` (so that the
    // object does not go while it runs).
    struct Gate {
        std::mutex mutex;
        SettingsDefaults* settings = nullptr;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

}  // namespace varnel
