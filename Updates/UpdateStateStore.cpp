/*
 * Reads and writes the update settings, the launch bookkeeping, the login-item flag and the
 * postponed update through an UpdateValueStore, and each call goes straight to the store. Reads go
 * through object() and a kind check with as<T>(), so an absent key or a value of the wrong kind
 * falls back to a fixed default instead of failing. text() is the shared reader for string keys.
 * Writes go through set(), and passing none removes a key. recordText() pairs a read with a write,
 * so the caller learns the previous launch's value while storing the current one.
 */
#include "Updates/UpdateStateStore.h"

#include <limits>

namespace varnel {

// Yields none both for an absent key and for a value that is not text, such as a number stored
// under a text key; callers cannot tell the two apart.
std::optional<std::string> UpdateStateStore::text(std::string_view key) const {
    const std::optional<DefaultsValue> value = defaults_.object(key);
    if (!value) return std::nullopt;
    if (const auto* found = value->as<std::string>()) return *found;
    return std::nullopt;
}

// Fields are overwritten only when their key holds text; text that names no case becomes notAsked
// or daily through value_or.
UpdateSettings UpdateStateStore::loadSettings() const {
    UpdateSettings settings;
    if (const std::optional<std::string> consent = text(keys_.consent))
        settings.consent = updateConsentFromString(*consent).value_or(UpdateConsent::notAsked);
    if (const std::optional<std::string> frequency = text(keys_.frequency))
        settings.frequency = updateFrequencyFromString(*frequency).value_or(UpdateFrequency::daily);
    const std::optional<DefaultsValue> downloads = defaults_.object(keys_.downloadsAutomatically);
    const bool* flag = downloads ? downloads->as<bool>() : nullptr;
    // An absent or non-boolean value reads as on.
    settings.downloadsAutomatically = flag != nullptr ? *flag : true;
    return settings;
}

void UpdateStateStore::save(const UpdateSettings& settings) {
    defaults_.set(DefaultsValue(toString(settings.consent)), keys_.consent);
    defaults_.set(DefaultsValue(toString(settings.frequency)), keys_.frequency);
    defaults_.set(DefaultsValue(settings.downloadsAutomatically), keys_.downloadsAutomatically);
}

std::int64_t UpdateStateStore::launchCount() const {
    const std::optional<DefaultsValue> value = defaults_.object(keys_.launchCount);
    const std::int64_t* count = value ? value->as<std::int64_t>() : nullptr;
    return count != nullptr ? *count : 0;
}

// The count saturates: when the stored count is already the largest int64, that same value is
// written back and returned instead of overflowing.
std::int64_t UpdateStateStore::countLaunch() {
    const std::int64_t before = launchCount();
    const std::int64_t after = before == std::numeric_limits<std::int64_t>::max() ? before : before + 1;
    defaults_.set(DefaultsValue(after), keys_.launchCount);
    return after;
}

// The read must come before the write, or the previous value is lost. For example, with "1.2"
// stored and current "1.3", the call returns "1.2" and leaves "1.3" stored.
std::optional<std::string> UpdateStateStore::recordText(std::string_view key, std::string_view current) {
    std::optional<std::string> previous = text(key);
    defaults_.set(DefaultsValue(current), key);
    return previous;
}

std::optional<std::string> UpdateStateStore::recordLaunchedVersion(std::string_view current) {
    return recordText(keys_.lastLaunchedVersion, current);
}

std::optional<std::string> UpdateStateStore::recordLaunchedBuild(std::string_view current) {
    return recordText(keys_.lastLaunchedBuild, current);
}

bool UpdateStateStore::loginItemWasEnabled() const {
    const std::optional<DefaultsValue> value = defaults_.object(keys_.loginItemWasEnabled);
    const bool* flag = value ? value->as<bool>() : nullptr;
    // An absent or non-boolean value reads as false.
    return flag != nullptr && *flag;
}

void UpdateStateStore::setLoginItemWasEnabled(bool enabled) {
    defaults_.set(DefaultsValue(enabled), keys_.loginItemWasEnabled);
}

// Both keys must hold the right kinds. A version without a date, or a date key holding text, gives
// none, as if nothing were postponed.
std::optional<UpdateDismissal> UpdateStateStore::dismissal() const {
    std::optional<std::string> version = text(keys_.dismissedVersion);
    if (!version) return std::nullopt;
    const std::optional<DefaultsValue> at = defaults_.object(keys_.dismissedAt);
    const DefaultsDate* date = at ? at->as<DefaultsDate>() : nullptr;
    if (date == nullptr) return std::nullopt;
    return UpdateDismissal{std::move(*version), date->date()};
}

// Clearing removes both keys, so a later dismissal() cannot pair a leftover version with a
// leftover date.
void UpdateStateStore::setDismissal(const std::optional<UpdateDismissal>& dismissal) {
    if (!dismissal) {
        defaults_.set(std::nullopt, keys_.dismissedVersion);
        defaults_.set(std::nullopt, keys_.dismissedAt);
        return;
    }
    defaults_.set(DefaultsValue(dismissal->version), keys_.dismissedVersion);
    defaults_.set(DefaultsValue(DefaultsDate::from(dismissal->at)), keys_.dismissedAt);
}

}  // namespace varnel
