#include "App/Settings/SettingsDefaults.h"

#include <algorithm>

#include "Foundation/DefaultsDocument.h"

namespace varnel {

SettingsDefaults::SettingsDefaults(Defaults& store, Diagnostics diagnostics, Executor* writer)
    : store_(store), diagnostics_(std::move(diagnostics)), writer_(writer) {
    gate_->settings = this;
    if (writer == nullptr) return;
    // Called on the store's thread that saw the lock come free: the writer writes what is kept.
    store_.setWritableHandler([writer, gate = std::weak_ptr<Gate>(gate_)] {
        writer->post([gate] {
            const std::shared_ptr<Gate> alive = gate.lock();
            if (!alive) return;
            const std::lock_guard open(alive->mutex);
            if (alive->settings != nullptr) alive->settings->retryWaiting();
        });
    });
}

SettingsDefaults::~SettingsDefaults() {
    store_.setWritableHandler(nullptr);
    {
        // The writer's work under way ends after its write to the store; none begins after.
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    const std::lock_guard closed(gate_->mutex);
    gate_->settings = nullptr;
}

SettingsDefaults::Kept::iterator SettingsDefaults::findKept(std::string_view key) {
    return std::ranges::find(kept_, key, &Kept::value_type::first);
}

SettingsDefaults::Kept::const_iterator SettingsDefaults::findKept(std::string_view key) const {
    return std::ranges::find(kept_, key, &Kept::value_type::first);
}

std::optional<DefaultsValue> SettingsDefaults::object(std::string_view key) const {
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = findKept(key); found != kept_.end()) return found->second;
    }
    return store_.object(key);
}

bool SettingsDefaults::setObject(std::string_view key, std::optional<DefaultsValue> value) {
    // A value no file can hold is refused as the store would refuse it, and nothing is kept.
    if (value && !defaultsDocumentText(DefaultsDictionary{{std::string(key), *value}})) return false;
    std::unique_lock lock(mutex_);
    return write(lock, key, std::move(value));
}

bool SettingsDefaults::removeObject(std::string_view key) {
    std::unique_lock lock(mutex_);
    return write(lock, key, std::nullopt);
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
    std::unique_lock lock(mutex_);
    // The writer writes no more; a write of its under way ends within the store's patience (at once
    // where the store's waits were ended), and is waited for at most `endPatience`.
    ending_ = true;
    if (!idle_.wait_for(lock, endPatience, [this] { return !writing_; })) {
        // Still in the store (a slow disk, or a store whose waits go on): whether that write is
        // saved is not known yet, so what is lost is counted and said once it ends.
        endPending_ = true;
        return;
    }
    finishEnd(lock);
}

void SettingsDefaults::finishEnd(std::unique_lock<std::mutex>& lock) {
    endPending_ = false;
    ended_ = true;
    if (kept_.empty() && !first_) return;
    // A last try.
    saveKept(lock, false);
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
    std::unique_lock lock(mutex_);
    handedOver_ = false;
    if ((kept_.empty() && !first_) || ending_ || writing_) return;
    saveKept(lock, writer_ != nullptr);
    // What the end's last try cannot save is said then, once: here when the end gave up waiting
    // for this write.
    if (ending_) {
        if (endPending_) finishEnd(lock);
        return;
    }
    if (kept_.empty())
        setFailing(false, {});
    else
        setFailing(true, kept_.front().first);
}

bool SettingsDefaults::isUnsaved(std::string_view key) const {
    const std::lock_guard lock(mutex_);
    return findKept(key) != kept_.end();
}

void SettingsDefaults::doFirst(std::function<bool(bool patient)> first) {
    const std::lock_guard lock(mutex_);
    first_ = std::move(first);
    if (first_ && writer_ != nullptr) handToWriter();
}

bool SettingsDefaults::save(std::string_view key, const std::optional<DefaultsValue>& value, bool patient) {
    if (!patient) return store_.setObjectAtOnce(key, value);
    return value ? store_.setObject(key, *value) : store_.removeObject(key);
}

bool SettingsDefaults::write(std::unique_lock<std::mutex>& lock, std::string_view key,
                             std::optional<DefaultsValue> value) {
    // What is kept goes first, so that no older value is written over this one. With a writer, the
    // store is asked only while the writer is not in it, and only for what it takes at once.
    const bool patient = writer_ == nullptr;
    if (!writing_) saveKept(lock, false);
    if (kept_.empty() && !first_ && !writing_) {
        if (save(key, value, patient)) {
            setFailing(false, key);
            return true;
        }
    }
    // Kept until the store takes it; an older kept value of the key gives way, and the key goes
    // after the others asked since.
    if (const auto found = findKept(key); found != kept_.end()) kept_.erase(found);
    kept_.emplace_back(std::string(key), std::move(value));
    if (ended_) {
        // After the end's last try and its line nothing saves it any more: said on its own.
        const std::string cause = store_.lastWriteFailure();
        diagnostics_.warning(
            "settings could not be saved at the end: " + (cause.empty() ? "" : cause + "; ") +
            "the change of \"" + std::string(key) + "\" is lost");
        return true;
    }
    if (writer_ != nullptr)
        handToWriter();
    else
        setFailing(true, key);
    return true;
}

void SettingsDefaults::handToWriter() {
    if (handedOver_ || ending_) return;
    handedOver_ = true;
    writer_->post([gate = std::weak_ptr<Gate>(gate_)] {
        const std::shared_ptr<Gate> alive = gate.lock();
        if (!alive) return;
        const std::lock_guard open(alive->mutex);
        if (alive->settings != nullptr) alive->settings->retryWaiting();
    });
}

void SettingsDefaults::saveKept(std::unique_lock<std::mutex>& lock, bool patient) {
    const bool waits = patient || writer_ == nullptr;
    if (first_ && !(patient && ending_)) {
        // Taken out while it runs: another thread may not run it meanwhile.
        std::function<bool(bool)> first = std::move(first_);
        first_ = nullptr;
        bool done = false;
        if (patient && writer_ != nullptr) {
            writing_ = true;
            lock.unlock();
            done = first(true);
            lock.lock();
            writing_ = false;
            idle_.notify_all();
        } else {
            done = first(waits);
        }
        if (!done) {
            first_ = std::move(first);
            return;
        }
    }
    while (!kept_.empty() && !(patient && ending_)) {
        const std::string key = kept_.front().first;
        const std::optional<DefaultsValue> value = kept_.front().second;
        bool saved = false;
        if (patient && writer_ != nullptr) {
            // Reads and writes go on meanwhile: what is asked now is kept after this.
            writing_ = true;
            lock.unlock();
            saved = save(key, value, true);
            lock.lock();
            writing_ = false;
            idle_.notify_all();
        } else {
            saved = save(key, value, waits);
        }
        if (!saved) return;
        // A value asked for the key meanwhile stays for its own turn.
        if (const auto found = findKept(key); found != kept_.end() && found->second == value)
            kept_.erase(found);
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
