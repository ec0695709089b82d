#pragma once

#include <concepts>
#include <type_traits>
#include <utility>

#include "Foundation/ObservationRegistry.h"

namespace varnel {

/// The default equality of an observed property: the type's own `==` (IEEE for floating point,
/// so NaN never equals anything; "none equals only none" for optionals; element by element for
/// containers), and never equal for a type without `==` (closures, for instance). A container
/// whose elements lack `==` still declares one, so such a property must name `NeverEqual`.
struct ObservedEquality {
    template <class T>
    bool operator()(const T& stored, const T& incoming) const {
        if constexpr (std::equality_comparable<T>)
            return stored == incoming;
        else
            return false;
    }
};

/// Equality for properties that announce every write even though their type has `==`: maps of
/// histories, loaded series, objects shared by reference.
struct NeverEqual {
    template <class T>
    constexpr bool operator()(const T&, const T&) const noexcept {
        return false;
    }
};

/// One stored, observed property of a main-thread object (the rules are in
/// ObservationRegistry.h). `Equality` is a default-constructible function object
/// `bool(const T& stored, const T& incoming)`; a model passes its own for shown-value equality.
///
/// Not copyable or movable: observations point at the property, so it lives inside its owner.
///
/// Example, an observable main-thread object; one operation is one batch, and a follow-up
/// callback runs after the batch's notifications:
///
///     class Thermometer {
///     public:
///         const std::optional<double>& reading() const { return reading_.get(); }  // observed read
///         const std::vector<double>& recent() const { return recent_.get(); }
///         int samples() const { return samples_.get(); }
///         std::function<void()> onReading;  // not observed
///
///         void record(double value) {
///             bool changed = false;
///             {
///                 MutationBatch batch;
///                 changed = reading_.set(value);  // silent when equal
///                 recent_.modify([&](std::vector<double>& r) { r.push_back(value); });  // always
///                 samples_.set(samples_.peek() + 1);
///             }  // observers are called here, once each
///             if (changed && onReading) onReading();
///         }
///
///     private:
///         Observed<std::optional<double>> reading_;
///         Observed<std::vector<double>, NeverEqual> recent_;
///         Observed<int> samples_{0};
///     };
template <class T, class Equality = ObservedEquality>
class Observed : private observation_detail::ObservedCore {
public:
    using Value = T;

    Observed() requires std::is_default_constructible_v<T> : value_() {}
    explicit Observed(T initial) : value_(std::move(initial)) {}

    /// The stored value; registers the read with every open tracking scope.
    const T& get() const {
        ObservationRegistry::current().noteRead(*this);
        return value_;
    }

    /// The stored value without registering the read: for the owner's own bookkeeping.
    const T& peek() const noexcept { return value_; }

    /// Stores `value`. When it equals the stored value by `Equality` it is stored silently (the
    /// newer value is kept all the same) and the result is false; otherwise it is stored, the
    /// change is announced and the result is true. Outside a mutation the observations are called
    /// before `set` returns.
    bool set(const T& value) { return store(value); }
    /// As above, moving `value` in.
    bool set(T&& value) { return store(std::move(value)); }

    /// Edits the value in place with `edit(T&)` and announces a change whatever the edit did.
    /// The edit runs inside a mutation: writes it makes to other properties are delivered in the
    /// same batch, after this property's change (which counts as made when the edit starts).
    /// Returns what `edit` returns.
    template <class Edit>
    decltype(auto) modify(Edit&& edit) {
        MutationBatch batch;
        if (links != nullptr) ObservationRegistry::current().didChange(*this);
        return std::forward<Edit>(edit)(value_);
    }

private:
    // Copy-assigning into the stored value lets containers reuse their capacity, so a store that
    // replaces a sample with one of the same shape allocates nothing.
    template <class U>
    bool store(U&& value) {
        if (Equality{}(value_, value)) {
            value_ = std::forward<U>(value);
            return false;
        }
        value_ = std::forward<U>(value);
        if (links != nullptr) ObservationRegistry::current().didChange(*this);
        return true;
    }

    T value_;
};

}  // namespace varnel
