#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <variant>
#include "Foundation/Hash.h"

namespace varnel {

/// The shown state of the machine's public address: looking it up is turned off (the default), a
/// lookup is under way, the address text, or the lookup failed. Equal by case, and for `value` by
/// the text; hashed the same way.
class PublicAddressState {
public:
    struct Disabled {
        friend bool operator==(const Disabled&, const Disabled&) = default;
    };
    struct Loading {
        friend bool operator==(const Loading&, const Loading&) = default;
    };
    struct Value {
        std::string address{};
        friend bool operator==(const Value&, const Value&) = default;
    };
    struct Failed {
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    using Case = std::variant<Disabled, Loading, Value, Failed>;

    PublicAddressState() = default;
    PublicAddressState(Disabled value) : case_(value) {}
    PublicAddressState(Loading value) : case_(value) {}
    PublicAddressState(Value value) : case_(std::move(value)) {}
    PublicAddressState(Failed value) : case_(value) {}

    static PublicAddressState disabled() { return Disabled{}; }
    static PublicAddressState loading() { return Loading{}; }
    static PublicAddressState value(std::string address) { return Value{std::move(address)}; }
    static PublicAddressState failed() { return Failed{}; }

    const Case& state() const noexcept { return case_; }
    /// The address text in the `value` case, else nullptr.
    const std::string* address() const noexcept {
        const Value* v = std::get_if<Value>(&case_);
        return v ? &v->address : nullptr;
    }

    friend bool operator==(const PublicAddressState&, const PublicAddressState&) = default;

private:
    Case case_;
};

}  // namespace varnel

template <>
struct std::hash<varnel::PublicAddressState> {
    std::size_t operator()(const varnel::PublicAddressState& state) const noexcept {
        const std::string* address = state.address();
        return varnel::hashValues(state.state().index(), address ? *address : std::string());
    }
};
