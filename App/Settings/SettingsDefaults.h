#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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
/// A store that another process holds up (its file's lock) says when a refused write may succeed
/// again; what is kept is then written at once on `retries`, not only at the next write or at quit.
///
/// A write returns false only for a value that no store can keep (a double that is not finite,
/// text that is not UTF-8, nesting too deep); such a write changes nothing. Thread-safe.
class SettingsDefaults final : public Defaults {
public:
    /// `store` outlives this object; the two lines go to `diagnostics`; `retries` (the thread that
    /// writes settings) runs the writes of kept values once the store can take them, and outlives
    /// this object.
    explicit SettingsDefaults(Defaults& store, Diagnostics diagnostics = {}, Executor* retries = nullptr);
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
    /// Tries once more to save the writes waiting for the store (at quit: no later write would);
    /// says in one line how many are lost when it cannot.
    void saveWaiting();
    /// Tries once more to save the writes waiting for the store, quietly when it still cannot.
    void retryWaiting();
    /// Whether a write of `key` is waiting for the store.
    bool isUnsaved(std::string_view key) const override;

private:
    // Saves `value` under `key` in the store, or keeps it. Caller holds `mutex_`.
    bool write(std::string_view key, std::optional<DefaultsValue> value);
    // Saves what is kept, in the order of its keys; stops at the first refusal. Caller holds
    // `mutex_`.
    void saveKept();
    void setFailing(bool failing, std::string_view key);

    Defaults& store_;
    Diagnostics diagnostics_;
    mutable std::mutex mutex_;
    /// The values waiting for the store; nullopt is a removal.
    std::map<std::string, std::optional<DefaultsValue>, std::less<>> kept_;
    bool failing_ = false;
    std::string cause_;
    // This object while it lives, for retries that run after it is gone.
    std::shared_ptr<SettingsDefaults*> self_ = std::make_shared<SettingsDefaults*>(this);
};

}  // namespace varnel
