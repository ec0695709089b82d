#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/DefaultsValue.h"

namespace varnel {

/// How a store's `lastWriteFailure` begins when another process holds the lock that a write
/// needs: "another process holds <lock file> …".
inline constexpr std::string_view defaultsLockHeldCause = "another process holds ";

/// A user-defaults store: values of the kinds of `DefaultsValue` under text keys.
///
/// Implementations: `StandardDefaults` (the argument domain over the persistent file over the
/// registered defaults) and `MemoryDefaults` (everything in memory, for measurement runs). A read
/// looks a key up through the store's domains; a write goes to the store's own values only and
/// never to the registered defaults. The typed readers below are one set of rules for every store.
///
/// Every member may be called from any thread.
class Defaults {
public:
    virtual ~Defaults() = default;

    /// The value the key reads as (see the implementation for the order of its domains), or nullopt.
    virtual std::optional<DefaultsValue> object(std::string_view key) const = 0;

    /// Stores `value` under `key`; nullopt removes the key from the store's own values, as
    /// `removeObject` does. Returns whether the store now holds what was asked: false when the
    /// value cannot be kept (see the implementation), and then nothing changed.
    [[nodiscard]] virtual bool setObject(std::string_view key, std::optional<DefaultsValue> value) = 0;

    /// Removes `key` from the store's own values; a registered value of the key shows through
    /// afterwards. Returns false when the removal could not be kept.
    [[nodiscard]] virtual bool removeObject(std::string_view key) = 0;

    /// Merges `defaults` into the registered defaults, which answer for keys the store has no value
    /// of; for a key already registered the new value wins. Registered defaults are never stored.
    virtual void registerDefaults(const DefaultsDictionary& defaults) = 0;

    /// Every key the store answers for, each with the value `object` gives it.
    virtual DefaultsDictionary dictionaryRepresentation() const = 0;

    /// Why the last write that returned false was refused, naming the system's error where there
    /// was one ("ENOSPC (No space left on device)"); empty when the store keeps no reason.
    virtual std::string lastWriteFailure() const { return {}; }

    /// As `setObject`, but never waits: where the store would wait for another process (or another
    /// write of this one) before it can write, it refuses at once and says why in
    /// `lastWriteFailure`. A store that never waits writes as `setObject` does.
    [[nodiscard]] virtual bool setObjectAtOnce(std::string_view key, std::optional<DefaultsValue> value) {
        return setObject(key, std::move(value));
    }

    /// A store whose writes another process can hold up for a while calls `handler`, from any
    /// thread, once a write refused so may succeed; nullptr clears it, and a cleared handler is
    /// never called afterwards. Stores that never refuse so ignore it.
    virtual void setWritableHandler(std::function<void()> handler) { (void)handler; }

    /// Whether the last write of `key` is held in memory only, waiting until the store can save it:
    /// it reads back in this process but not in the next one. False for a store that saves at once.
    virtual bool isUnsaved(std::string_view key) const {
        (void)key;
        return false;
    }

    [[nodiscard]] bool setBool(std::string_view key, bool value) {
        return setObject(key, DefaultsValue(value));
    }
    [[nodiscard]] bool setInteger(std::string_view key, std::int64_t value) {
        return setObject(key, DefaultsValue(value));
    }
    /// Stored as a double; reads back as the same float.
    [[nodiscard]] bool setFloat(std::string_view key, float value) {
        return setObject(key, DefaultsValue(static_cast<double>(value)));
    }
    [[nodiscard]] bool setDouble(std::string_view key, double value) {
        return setObject(key, DefaultsValue(value));
    }
    /// Stores the address; nullopt removes the key.
    [[nodiscard]] bool setURL(std::string_view key, std::optional<DefaultsURL> url);

    /// Stores `date` (to its millisecond); nullopt removes the key.
    [[nodiscard]] bool setDate(std::string_view key,
                               std::optional<std::chrono::system_clock::time_point> date);

    /// The value when it is text, else nullopt (a number is not turned into text).
    std::optional<std::string> string(std::string_view key) const;
    /// The value when it is data, else nullopt.
    std::optional<DefaultsData> data(std::string_view key) const;
    /// The value when it is an array, else nullopt.
    std::optional<DefaultsArray> array(std::string_view key) const;
    /// The value when it is an array of texts only, else nullopt.
    std::optional<std::vector<std::string>> stringArray(std::string_view key) const;
    /// The value when it is a dictionary, else nullopt.
    std::optional<DefaultsDictionary> dictionary(std::string_view key) const;
    /// The value when it is an address, else nullopt (text is not turned into an address).
    std::optional<DefaultsURL> url(std::string_view key) const;
    /// The value when it is a date, else nullopt (neither a number nor text is read as a date).
    std::optional<std::chrono::system_clock::time_point> date(std::string_view key) const;

    /// The value read as a number (`numberValue`), as a whole number: a fraction is truncated
    /// toward zero, a double beyond the 64-bit range saturates at the nearest end, NaN gives 0. 0
    /// when the key reads as no number.
    std::int64_t integerValue(std::string_view key) const;
    /// The value read as a number, in single precision; a double beyond the float range becomes an
    /// infinity of its sign. 0 when the key reads as no number.
    float floatValue(std::string_view key) const;
    /// The value read as a number, as a double. 0 when the key reads as no number.
    double doubleValue(std::string_view key) const;
    /// Whether the value read as a number is other than zero (NaN is). False when the key reads as
    /// no number.
    bool boolValue(std::string_view key) const;

    /// How the number readers see a value: a whole number or a double (a boolean is the whole
    /// number 0 or 1; text is "yes" or "true" in any case, which is 1, or the whole text as a
    /// decimal, `decimalInteger` first, then `decimalNumber`); nullopt for other text and every
    /// other kind.
    using Number = std::variant<std::int64_t, double>;
    static std::optional<Number> numberValue(const DefaultsValue& value);
};

}  // namespace varnel
