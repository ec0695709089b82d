#pragma once

#include <optional>
#include <string_view>

#include "Foundation/Defaults.h"
#include "Foundation/DefaultsValue.h"

namespace varnel {

/// A key-value store the update state is kept in: the user defaults in the application.
class UpdateValueStore {
public:
    virtual ~UpdateValueStore() = default;

    /// The value stored under `key`, of any kind, or none when the key is absent.
    virtual std::optional<DefaultsValue> object(std::string_view key) const = 0;

    /// Stores `value` under `key`; none removes the key. Not confirmed: a store that cannot keep
    /// the value says so in its own diagnostics, if at all.
    virtual void set(std::optional<DefaultsValue> value, std::string_view key) = 0;
};

/// A `Defaults` store (the standard user defaults, or the in-memory ones of a measurement run) as
/// an update value store. The store must outlive this.
class DefaultsUpdateValueStore final : public UpdateValueStore {
public:
    explicit DefaultsUpdateValueStore(Defaults& defaults) : defaults_(defaults) {}

    std::optional<DefaultsValue> object(std::string_view key) const override { return defaults_.object(key); }
    void set(std::optional<DefaultsValue> value, std::string_view key) override {
        (void)defaults_.setObject(key, std::move(value));
    }

private:
    Defaults& defaults_;
};

}  // namespace varnel
