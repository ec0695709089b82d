#pragma once

#include <functional>
#include <string>
#include <vector>

namespace varnel {

/// A two-way binding to one module's stored card order (the empty list is the default order): `get`
/// reads it (observably, when the source is observable), `set` writes it. Main thread.
struct CardOrderBinding {
    std::function<std::vector<std::string>()> get;
    std::function<void(std::vector<std::string>)> set;
};

}  // namespace varnel
