#pragma once

#include <functional>
#include <memory>

#include "Foundation/Executor.h"

namespace varnel {

/// Watches the machine's network for changes of its global state (the default route's interface,
/// its router, that interface's global addresses): the weather asks again after one.
class NetworkChanges {
public:
    virtual ~NetworkChanges() = default;

    /// Starts a watch that calls `onChange` on `main` after each change; it ends, with no call
    /// after, when the result is released. Made, used and released on `main`'s thread.
    virtual std::shared_ptr<void> watch(Executor& main, std::function<void()> onChange) = 0;
};

}  // namespace varnel
