#include "App/Settings/SettingsDefaults.h"

#include "Foundation/DefaultsDocument.h"

namespace varnel {

SettingsDefaults::SettingsDefaults(Defaults& store, Diagnostics diagnostics, Executor* retries)
    : store_(store), diagnostics_(std::move(diagnostics)) {
    if (retries == nullptr) return;
    // Called on the store's thread that saw the lock come free: the retry runs on `retries`.
    store_.setWritableHandler([retries, self = std::weak_ptr<SettingsDefaults*>(self_)] {
        retries->post([self] {
            if (const std::shared_ptr<SettingsDefaults*> alive = self.lock(); alive && *alive)
                (*alive)->retryWaiting();
        });
    });
}

SettingsDefaults::~SettingsDefaults() {
    store_.setWritableHandler(nullptr);
    *self_ = nullptr;
}

std::optional<DefaultsValue> SettingsDefaults::object(std::string_view key) const {
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = kept_.find(key); found != kept_.end()) return found->second;
    }
    return store_.object(key);
}

bool SettingsDefaults::setObject(std::string_view key, std::optional<DefaultsValue> value) {
    // A value no file can hold is refused as the store would refuse it, and nothing is kept.
    if (value && !defaultsDocumentText(DefaultsDictionary{{std::string(key), *value}})) return false;
    const std::lock_guard lock(mutex_);
    return write(key, std::move(value));
}

bool SettingsDefaults::removeObject(std::string_view key) {
    const std::lock_guard lock(mutex_);
    return write(key, std::nullopt);
}

void SettingsDefaults::registerDefaults(const DefaultsDictionary& defaults) {
    store_.registerDefaults(defaults);
}

DefaultsDictionary SettingsDefaults::dictionaryRepresentation() const {
    DefaultsDictionary values = store_.dictionaryRepresentation();
    const std::lock_guard lock(mutex_);
    for (const auto& [key, value] : kept_) {
        if (value)
            values.insert_or_assign(key, *value);
        else
            values.erase(key);
    }
    return values;
}

std::string SettingsDefaults::lastWriteFailure() const { return store_.lastWriteFailure(); }

bool SettingsDefaults::hasUnsaved() const {
    const std::lock_guard lock(mutex_);
    return !kept_.empty();
}

void SettingsDefaults::saveWaiting() {
    const std::lock_guard lock(mutex_);
    if (kept_.empty()) return;
    saveKept();
    if (kept_.empty()) {
        setFailing(false, {});
        return;
    }
    const std::string cause = store_.lastWriteFailure();
    diagnostics_.warning("settings could not be saved at the end: " + (cause.empty() ? "" : cause + "; ") +
                         std::to_string(kept_.size()) + (kept_.size() == 1 ? " change is" : " changes are") +
                         " lost");
}

void SettingsDefaults::retryWaiting() {
    const std::lock_guard lock(mutex_);
    if (kept_.empty()) return;
    saveKept();
    if (kept_.empty()) setFailing(false, {});
}

bool SettingsDefaults::isUnsaved(std::string_view key) const {
    const std::lock_guard lock(mutex_);
    return kept_.contains(key);
}

bool SettingsDefaults::write(std::string_view key, std::optional<DefaultsValue> value) {
    saveKept();
    if (kept_.empty()) {
        const bool saved = value ? store_.setObject(key, *value) : store_.removeObject(key);
        if (saved) {
            setFailing(false, key);
            return true;
        }
    }
    // Kept until the store takes it; an older kept value of the key gives way.
    kept_.insert_or_assign(std::string(key), std::move(value));
    setFailing(true, key);
    return true;
}

void SettingsDefaults::saveKept() {
    for (auto entry = kept_.begin(); entry != kept_.end();) {
        const auto& [key, value] = *entry;
        const bool saved = value ? store_.setObject(key, *value) : store_.removeObject(key);
        if (!saved) return;
        entry = kept_.erase(entry);
    }
}

void SettingsDefaults::setFailing(bool failing, std::string_view key) {
    // Said again when the cause changes (a lock let go, then a full disk), never per attempt.
    std::string cause = failing ? store_.lastWriteFailure() : std::string();
    if (failing == failing_ && cause == cause_) return;
    const bool wasFailing = failing_;
    failing_ = failing;
    cause_ = cause;
    if (failing) {
        std::string line = "settings could not be saved: ";
        if (!cause.empty()) line += cause + "; ";
        diagnostics_.warning(line + "\"" + std::string(key) +
                             "\" and later changes are kept until the settings file can be written");
    } else if (wasFailing) {
        diagnostics_.info("settings are saved again");
    }
}

}  // namespace varnel
