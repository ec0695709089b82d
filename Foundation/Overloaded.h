#pragma once

namespace varnel {

/// One visitor made of several callables, for `std::visit`: `Overloaded{[](const A&) {…}, [](B) {…}}`.
template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};

// Spelled out: aggregate deduction is C++20, and clang before 17 does not do it.
template <class... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

}  // namespace varnel
