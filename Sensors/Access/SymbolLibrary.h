#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace varnel {

/// A library whose entry points are found by name at run time, standing in for the platform's
/// dynamic loader. Each entry point is held as a `std::function` of its signature inside a
/// `std::any`, so binding checks the signature as well as the name. An implementation keeps its
/// entry points alive as long as it lives; a bound `std::function` keeps what it captured.
/// One thread at a time.
class SymbolLibrary {
public:
    virtual ~SymbolLibrary() = default;

    /// The entry point named `name`, or nullptr when the library has none.
    virtual const std::any* symbol(std::string_view name) const = 0;
};

/// The entry point `name` of `library` as a function of signature `Signature`; nullopt when the
/// library has no such symbol, or has it with another signature (which the platform would not
/// detect; here it is missing too).
template <class Signature>
std::optional<std::function<Signature>> bindSymbol(const SymbolLibrary& library, std::string_view name) {
    const std::any* entry = library.symbol(name);
    if (entry == nullptr) return std::nullopt;
    const auto* function = std::any_cast<std::function<Signature>>(entry);
    if (function == nullptr || !*function) return std::nullopt;
    return *function;
}

/// An object the platform libraries hand out by reference (a client, a service, an event, a
/// subscription): opaque to the caller, its lifetime that of the last reference. The library that
/// made it knows its real type.
class PlatformObject {
public:
    virtual ~PlatformObject() = default;
};

/// A counted reference to a platform object; empty stands for the platform's null.
using PlatformReference = std::shared_ptr<PlatformObject>;

}  // namespace varnel
